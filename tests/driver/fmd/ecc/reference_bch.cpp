/*
 * Computes BCH parity and corrects up to four flipped bits per codeword, with logarithm tables for
 * the field arithmetic. The constructor builds the tables in order of need: powers, then
 * logarithms, then the byte tables for encoding and syndromes. Decoding encodes the data again and
 * returns early if the parity agrees; otherwise it passes syndromes to berlekamp, the resulting
 * locator to chienSearch, and flips the positions found. Codeword positions run through the parity
 * first and then the data, each byte from its top bit down.
 */
#include "driver/fmd/ecc/reference_bch.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCorrectable = 4;
// Correcting t errors takes 2t syndromes.
constexpr int kSyndromes = 8;

}  // namespace

ReferenceBch::ReferenceBch(int fieldBits, unsigned primitivePolynomial,
                           std::uint64_t reflectedGenerator, int parityBits)
    : m_(fieldBits),
      n_((1 << fieldBits) - 1),
      d_(parityBits),
      reflectedGenerator_(reflectedGenerator),
      power_(1 << fieldBits),
      log_(1 << fieldBits),
      syndrome_(256) {
    // The first powers are single bits. Masking the polynomial drops its top term and leaves
    // alpha^m, so 0x171 gives 0x71; every later power is the one before it shifted left, with
    // alpha^m added when the top bit falls out.
    for (int i = 0; i < m_; ++i) power_[i] = 1 << i;
    power_[m_] = static_cast<int>(primitivePolynomial) & n_;
    for (int i = m_ + 1; i < n_; ++i) {
        const int top = 1 << (m_ - 1);
        power_[i] = (power_[i - 1] & top) != 0 ? power_[m_] ^ ((power_[i - 1] ^ top) << 1)
                                               : power_[i - 1] << 1;
    }
    for (int i = 0; i < n_; ++i) log_[power_[i]] = i;
    log_[0] = -1;

    for (int b = 0; b < 256; ++b) {
        std::uint64_t v = static_cast<std::uint64_t>(b);
        for (int k = 0; k < 8; ++k) v = (v & 1) != 0 ? (v >> 1) ^ reflectedGenerator_ : v >> 1;
        encoder_[b] = v;
    }

    // Bit 7 of a byte has the lowest position, so 0x40 contributes alpha^j and stores the
    // logarithm j. Byte 0 gives a sum of zero and the entry -1, which is no usable exponent;
    // decode therefore skips zero bytes.
    for (int b = 0; b < 256; ++b) {
        for (int j = 1; j <= kSyndromes; ++j) {
            int s = 0;
            for (int k = 0; k < 8; ++k) {
                if ((b >> (7 - k)) & 1) s ^= power_[k * j];
            }
            syndrome_[b][j] = log_[s];
        }
    }
}

int ReferenceBch::multiply(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    return power_[(log_[a] + log_[b]) % n_];
}

void ReferenceBch::encode(const BYTE* data, int dataBytes, BYTE* parity) const {
    std::uint64_t reg = 0;
    for (int i = dataBytes - 1; i >= 0; --i) reg = encoder_[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    for (int i = 0; i < parityBytes(); ++i) {
        // The highest register bits go out first. With 52 parity bits the seventh byte has shift
        // -4, so its four bits sit at the top and the low four are zero.
        const int shift = d_ - 8 * (i + 1);
        parity[i] = static_cast<BYTE>(shift >= 0 ? reg >> shift : reg << -shift);
    }
}

// Expects syndromes from S[1] on and returns the locator's degree. The locator is written only
// when the degree is at most 4.
int ReferenceBch::berlekamp(const int* S, int* locator) const {
    constexpr int kRows = kSyndromes + 2;  // mu = -1 .. 8
    constexpr int kLength = 24;
    int sigma[kRows][kLength] = {};
    int l[kRows] = {};
    int d[kRows] = {};
    int gap[kRows] = {};  // mu - l
    sigma[0][0] = 1;
    d[0] = 1;
    gap[0] = -1;
    sigma[1][0] = 1;
    d[1] = S[1];
    gap[1] = 0;

    int u = 0;
    do {
        ++u;
        if (d[u] == 0) {
            std::copy(sigma[u], sigma[u] + kLength, sigma[u + 1]);
            l[u + 1] = l[u];
        } else {
            // Picks the earlier row with a nonzero discrepancy and the largest gap, the later row
            // on a tie. Row 0 starts with discrepancy 1, so there is always one to pick.
            int q = -1;
            for (int k = u - 1; k >= 0; --k) {
                if (d[k] != 0 && (q < 0 || gap[k] > gap[q])) q = k;
            }
            const int factor = power_[(log_[d[u]] + n_ - log_[d[q]]) % n_];
            const int shift = u - q;
            std::copy(sigma[u], sigma[u] + kLength, sigma[u + 1]);
            for (int i = 0; i + shift < kLength; ++i) {
                sigma[u + 1][i + shift] ^= multiply(factor, sigma[q][i]);
            }
            l[u + 1] = std::max(l[u], l[q] + shift);
        }
        gap[u + 1] = u - l[u + 1];
        if (u < kSyndromes) {
            // In a binary code S[2k] is the square of S[k], so these discrepancies vanish and need
            // no calculation.
            if (u % 2 == 1) {
                d[u + 1] = 0;
            } else {
                d[u + 1] = S[u + 1];
                for (int i = 1; i <= l[u + 1]; ++i)
                    d[u + 1] ^= multiply(sigma[u + 1][i], S[u + 1 - i]);
            }
        }
    } while (u < kSyndromes && l[u + 1] <= kCorrectable);

    const int degree = l[u + 1];
    if (degree <= kCorrectable) std::copy(sigma[u + 1], sigma[u + 1] + degree + 1, locator);
    return degree;
}

std::vector<int> ReferenceBch::chienSearch(const int* locator, int degree, int codewordBits) const {
    // Skips the positions cut off by shortening. After the first step, term i has been multiplied
    // by alpha^(i(c + 1)), which is alpha^(-ip) for p = codewordBits - 1. A register of -1 marks a
    // zero coefficient.
    const int c = n_ - codewordBits;
    std::vector<int> reg(degree + 1, -1);
    for (int i = 1; i <= degree; ++i) {
        if (locator[i] != 0) reg[i] = (log_[locator[i]] + i * c) % n_;
    }
    std::vector<int> found;
    for (int p = codewordBits - 1; p >= 0 && static_cast<int>(found.size()) < degree; --p) {
        int sum = 1;
        for (int i = 1; i <= degree; ++i) {
            if (reg[i] < 0) continue;
            reg[i] = (reg[i] + i) % n_;
            sum ^= power_[reg[i]];
        }
        if (sum == 0) found.push_back(p);
    }
    return found;
}

int ReferenceBch::decode(BYTE* data, int dataBytes, BYTE* parity, int* errors) const {
    if (errors != nullptr) *errors = 0;
    const int bytes = parityBytes();
    // Clears the unused low bits, with mask 0xF0 for 52 parity bits, as encode leaves them zero
    // and the comparison covers whole bytes. This changes the caller's parity even if decoding
    // fails later.
    if (d_ % 8 != 0) parity[bytes - 1] &= static_cast<BYTE>(0xFF << (8 * bytes - d_));
    BYTE recomputed[8];
    encode(data, dataBytes, recomputed);
    if (std::memcmp(recomputed, parity, bytes) == 0) return 1;

    int S[kSyndromes + 1] = {};
    auto addByte = [&](BYTE b, int p0) {
        for (int j = 1; j <= kSyndromes; ++j) S[j] ^= power_[(syndrome_[b][j] + p0 * j) % n_];
    };
    for (int i = 0; i < bytes; ++i) {
        if (parity[i] != 0) addByte(parity[i], 8 * i);
    }
    for (int i = 0; i < dataBytes; ++i) {
        if (data[i] != 0) addByte(data[i], d_ + 8 * i);
    }
    if (std::all_of(S + 1, S + kSyndromes + 1, [](int s) { return s == 0; })) return 1;

    int locator[kCorrectable + 1] = {};
    const int degree = berlekamp(S, locator);
    if (degree > kCorrectable) {
        if (errors != nullptr) *errors = degree;
        return 0;
    }
    const std::vector<int> positions = chienSearch(locator, degree, 8 * dataBytes + d_);
    if (errors != nullptr) *errors = degree;
    // Fewer roots than the degree means the errors cannot be located. Nothing is flipped, but the
    // error count still holds the degree.
    if (static_cast<int>(positions.size()) < degree) return 0;
    for (int p : positions) {
        if (p < d_) {
            parity[p >> 3] ^= static_cast<BYTE>(0x80 >> (p & 7));
        } else {
            // With 52 parity bits, position 55 is data bit 3, mask 0x10 in byte 0.
            data[(p - d_) >> 3] ^= static_cast<BYTE>(0x80 >> ((p - d_) & 7));
        }
    }
    return 1;
}

// Built on the first call and shared by all later ones; the codec is constant, so callers cannot
// disturb each other.
const ReferenceBch& referenceBch13() {
    static const ReferenceBch codec(13, 0x25AF, 0x000974798D860000, 52);
    return codec;
}

const ReferenceBch& referenceBch8() {
    static const ReferenceBch codec(8, 0x171, 0xF72DA17E, 32);
    return codec;
}
