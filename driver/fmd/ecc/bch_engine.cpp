// The BCH engine, in the order of the mathematics: tables, encode, syndromes, locator
// (Berlekamp), roots, correction.
//
// Speed without changing any result:
// - encode consumes one register width of data per step through "slice" tables (the remainder
//   of a byte followed by k zero bytes), the classic wide-table form of a reflected shift register;
//   where the processor has carry-less multiply, whole 128-byte blocks are folded and reduced
//   by carry-less products instead (bch_carryless.h; built for x86-64 only, so the device's
//   ARM926 always takes the tables);
// - the syndromes are taken from the difference between the stored and the recomputed parity: it
//   is the received word modulo g(x), and g(alpha^j) = 0 for j = 1-8, so it has the syndromes of
//   the whole codeword while having only a few bytes; the even syndromes are squares of the odd;
// - the roots of a locator of degree 2 to 4 come from a linear system over GF(2) instead of a
//   Chien search: x^4 + p x^2 + q x is linear in x, every quartic and cubic is brought to that
//   form, and each candidate is checked against the locator before it is accepted.
#include "fmd/ecc/bch_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fmd/ecc/bch_carryless.h"

namespace {

template <class T>
bool allocateTable(T*& table, int entries) {
    if (table == nullptr) table = static_cast<T*>(LocalAlloc(LPTR, sizeof(T) * entries));
    return table != nullptr;
}

template <class T>
void freeTable(T*& table) {
    if (table != nullptr) LocalFree(table);
    table = nullptr;
}

template <class Register>
Register loadBigEndian(const BYTE* bytes) {
    Register value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof value == 8) {
            value = __builtin_bswap64(value);
        } else {
            value = __builtin_bswap32(value);
        }
    }
    return value;
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------

template <class Params>
void BchEngine<Params>::init() {
    if (!allocateTables()) {
        NKDbgPrintfW(TEXT("Out of memory.\r\n"));
        return;
    }
    buildField();
    buildEncoder();
    buildSyndromeTable();
}

template <class Params>
bool BchEngine<Params>::allocateTables() {
    return allocateTable(power_, kFieldSize + 1) && allocateTable(log_, kFieldSize + 1) &&
           allocateTable(encoder_, 256) && allocateTable(syndrome_, 256 * kSyndromes) &&
           allocateTable(wideEncoder_, 256 * (kSliceBytes - 1));
}

template <class Params>
void BchEngine<Params>::release() {
    freeTable(power_);
    freeTable(log_);
    freeTable(encoder_);
    freeTable(syndrome_);
    freeTable(wideEncoder_);
}

template <class Params>
bool BchEngine<Params>::ready() const {
    return power_ != nullptr && log_ != nullptr && encoder_ != nullptr && syndrome_ != nullptr &&
           wideEncoder_ != nullptr;
}

template <class Params>
void BchEngine<Params>::buildField() {
    constexpr int m = kFieldBits;
    constexpr int topBit = 1 << (m - 1);
    for (int i = 0; i < m; ++i) power_[i] = static_cast<std::int16_t>(1 << i);
    power_[m] = static_cast<std::int16_t>(Params::primitivePolynomial & kFieldSize);
    for (int i = m + 1; i < kFieldSize; ++i) {
        const int previous = power_[i - 1];
        power_[i] = static_cast<std::int16_t>(
            (previous & topBit) != 0 ? power_[m] ^ ((previous ^ topBit) << 1) : previous << 1);
    }
    for (int i = 0; i < kFieldSize; ++i) log_[power_[i]] = static_cast<std::int16_t>(i);
    log_[0] = -1;
}

template <class Params>
void BchEngine<Params>::buildEncoder() {
    for (int b = 0; b < 256; ++b) {
        Register value = static_cast<Register>(b);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) != 0 ? (value >> 1) ^ Params::reflectedGenerator : value >> 1;
        }
        encoder_[b] = value;
    }
    for (int zeros = 1; zeros < kSliceBytes; ++zeros) {
        const Register* shorter = encoderSlice(zeros - 1);
        Register* slice = wideEncoder_ + 256 * (zeros - 1);
        for (int b = 0; b < 256; ++b) {
            slice[b] = (shorter[b] >> 8) ^ encoder_[shorter[b] & 0xFF];
        }
    }
}

template <class Params>
void BchEngine<Params>::buildSyndromeTable() {
    for (int b = 0; b < 256; ++b) {
        for (int j = 1; j <= kSyndromes; ++j) {
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                if ((b & (0x80 >> k)) != 0) sum ^= power_[k * j];
            }
            syndrome_[kSyndromes * b + j - 1] = log_[sum];
        }
    }
}

// ---- Field arithmetic --------------------------------------------------------------------------

// Reduces 0 <= exponent < 2^(2m) - 1 modulo 2^m - 1.
template <class Params>
int BchEngine<Params>::modFieldSize(int exponent) const {
    exponent = (exponent & kFieldSize) + (exponent >> kFieldBits);
    return exponent >= kFieldSize ? exponent - kFieldSize : exponent;
}

template <class Params>
int BchEngine<Params>::multiply(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    return power_[modFieldSize(log_[a] + log_[b])];
}

template <class Params>
int BchEngine<Params>::divide(int a, int b) const {
    if (a == 0) return 0;
    return power_[modFieldSize(log_[a] + kFieldSize - log_[b])];
}

template <class Params>
int BchEngine<Params>::inverse(int a) const {
    return power_[modFieldSize(kFieldSize - log_[a])];
}

// Squaring is a bijection of the field; the order 2^m - 1 is odd, so halving a logarithm works
// modulo it.
template <class Params>
int BchEngine<Params>::squareRoot(int a) const {
    if (a == 0) return 0;
    const int logarithm = log_[a];
    return power_[(logarithm % 2 == 0 ? logarithm : logarithm + kFieldSize) / 2];
}

// coefficient * alpha^exponent.
template <class Params>
int BchEngine<Params>::scaledPower(int coefficient, int exponent) const {
    if (coefficient == 0) return 0;
    return power_[modFieldSize(log_[coefficient] + exponent)];
}

// ---- Encode ------------------------------------------------------------------------------------

template <class Params>
const typename BchEngine<Params>::Register* BchEngine<Params>::encoderSlice(
    int zeroBytesAfter) const {
    return zeroBytesAfter == 0 ? encoder_ : wideEncoder_ + 256 * (zeroBytesAfter - 1);
}

// Feeds the data from its last byte down to byte 0 through the shift register, starting from
// `reg`. A whole register width is taken at once: its bytes, XORed into the register, each meet
// the slice for the number of bytes that follow them within the step.
template <class Params>
typename BchEngine<Params>::Register BchEngine<Params>::tableRemainder(Register reg,
                                                                       const BYTE* data,
                                                                       int dataBytes) const {
    int next = dataBytes;
    for (; next >= kSliceBytes; next -= kSliceBytes) {
        reg ^= loadBigEndian<Register>(data + next - kSliceBytes);
        Register stepped = 0;
        for (int k = 0; k < kSliceBytes; ++k) {
            stepped ^= encoderSlice(kSliceBytes - 1 - k)[(reg >> (8 * k)) & 0xFF];
        }
        reg = stepped;
    }
    while (next > 0) {
        --next;
        reg = encoder_[(reg ^ data[next]) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

// The whole blocks at the high end of the data give the register carry-less; the bytes below
// them follow through the table.
template <class Params>
typename BchEngine<Params>::Register BchEngine<Params>::carryLessRemainder(const BYTE* data,
                                                                           int dataBytes) const {
    if constexpr (bch_carryless::kBuilt) {
        static constexpr bch_carryless::FoldKeys kKeys =
            bch_carryless::foldKeys(Params::generator, kParityBits);
        const int blocks = dataBytes / bch_carryless::kBlockBytes;
        if (blocks == 0) return tableRemainder(0, data, dataBytes);
        const int below = dataBytes - blocks * bch_carryless::kBlockBytes;
        const auto reg =
            static_cast<Register>(bch_carryless::remainder(data + below, blocks, kKeys));
        return tableRemainder(reg, data, below);
    } else {
        return tableRemainder(0, data, dataBytes);
    }
}

template <class Params>
typename BchEngine<Params>::Register BchEngine<Params>::remainder(Encoder encoder, const BYTE* data,
                                                                  int dataBytes) const {
    return encoder == Encoder::CarryLess ? carryLessRemainder(data, dataBytes)
                                         : tableRemainder(0, data, dataBytes);
}

// Register bit parityBits - 1 - j holds the coefficient of x^j: most significant bits first.
template <class Params>
void BchEngine<Params>::storeParity(Register remainder, BYTE* parity) {
    for (int i = 0; i < kParityBytes; ++i) {
        const int shift = kParityBits - 8 * (i + 1);
        parity[i] = static_cast<BYTE>(shift >= 0 ? remainder >> shift : remainder << -shift);
    }
}

template <class Params>
bool BchEngine<Params>::hasEncoder(Encoder encoder) {
    if (encoder == Encoder::Table) return true;
    if constexpr (bch_carryless::kBuilt) {
        static const bool carryLess = bch_carryless::available();
        return carryLess;
    } else {
        return false;
    }
}

template <class Params>
typename BchEngine<Params>::Encoder BchEngine<Params>::preferredEncoder() {
    return hasEncoder(Encoder::CarryLess) ? Encoder::CarryLess : Encoder::Table;
}

template <class Params>
void BchEngine<Params>::encode(const BYTE* data, int dataBytes, BYTE* parity) const {
    encodeWith(preferredEncoder(), data, dataBytes, parity);
}

template <class Params>
void BchEngine<Params>::encodeWith(Encoder encoder, const BYTE* data, int dataBytes,
                                   BYTE* parity) const {
    if (!ready() || !validLength(dataBytes) || !hasEncoder(encoder)) return;
    storeParity(remainder(encoder, data, dataBytes), parity);
}

// ---- Syndromes ---------------------------------------------------------------------------------

// syndrome[j], j = 1-8, of the parity difference (byte i at base position 8i), polynomial form.
template <class Params>
void BchEngine<Params>::syndromes(const BYTE* parityDifference, int* syndrome) const {
    for (int j = 1; j <= kSyndromes; ++j) syndrome[j] = 0;
    for (int i = 0; i < kParityBytes; ++i) {
        if (parityDifference[i] == 0) continue;
        const std::int16_t* row = syndrome_ + kSyndromes * parityDifference[i];
        for (int j = 1; j < kSyndromes; j += 2) {
            syndrome[j] ^= power_[modFieldSize(row[j - 1] + 8 * i * j)];
        }
    }
    for (int j = 2; j <= kSyndromes; j += 2) {
        syndrome[j] = multiply(syndrome[j / 2], syndrome[j / 2]);
    }
}

// ---- Locator -----------------------------------------------------------------------------------

// Berlekamp's iterative algorithm with the binary-code shortcut: the discrepancy after an odd
// number of syndromes is always zero, so only S1, S3, S5 and S7 are examined and every step
// advances the shift of the saved polynomial by two. Returns the locator's degree L (its
// register length) and, when L <= 4, its coefficients in locator[0..L]. Stops as soon as L would
// exceed 4 and returns that degree.
template <class Params>
int BchEngine<Params>::berlekamp(const int* syndrome, int* locator) const {
    int current[kLocatorLength] = {1};
    int saved[kLocatorLength] = {1};
    int degree = 0;
    int savedDegree = 0;
    int savedDiscrepancy = 1;
    int shift = 1;
    for (int step = 0; step < kSyndromes; step += 2) {
        int discrepancy = syndrome[step + 1];
        for (int i = 1; i <= degree; ++i) {
            discrepancy ^= multiply(current[i], syndrome[step + 1 - i]);
        }
        if (discrepancy == 0) {
            shift += 2;
            continue;
        }
        const int scale = divide(discrepancy, savedDiscrepancy);
        const bool lengthens = 2 * degree <= step;
        const int newDegree = lengthens ? step + 1 - degree : degree;
        if (newDegree > kCorrectable) return newDegree;

        int previous[kLocatorLength];
        std::copy(current, current + kLocatorLength, previous);
        for (int i = 0; i <= savedDegree; ++i) current[i + shift] ^= multiply(scale, saved[i]);
        if (lengthens) {
            std::copy(previous, previous + kLocatorLength, saved);
            savedDegree = degree;
            savedDiscrepancy = discrepancy;
            degree = newDegree;
            shift = 2;
        } else {
            shift += 2;
        }
    }
    std::copy(current, current + degree + 1, locator);
    return degree;
}

// ---- Roots -------------------------------------------------------------------------------------

// All x with c4 x^4 + c2 x^2 + c1 x = value. The left side is linear over GF(2), so x is found
// by Gaussian elimination on the images of the basis elements alpha^k (whose polynomial form is
// bit k). A nonzero linearised polynomial of degree at most 4 has at most 4 roots, so the kernel
// has dimension 2 at most and there are at most 4 solutions.
template <class Params>
int BchEngine<Params>::solveLinearized(int c4, int c2, int c1, int value, int* solutions) const {
    unsigned pivotImage[kFieldBits];
    unsigned pivotPreimage[kFieldBits];
    unsigned pivots = 0;
    unsigned kernel[kFieldBits];
    int kernelSize = 0;
    auto reduce = [&](unsigned& image, unsigned& preimage) {
        while (image != 0) {
            const int top = std::bit_width(image) - 1;
            if (((pivots >> top) & 1) == 0) return;
            image ^= pivotImage[top];
            preimage ^= pivotPreimage[top];
        }
    };
    for (int k = 0; k < kFieldBits; ++k) {
        unsigned image = static_cast<unsigned>(scaledPower(c4, 4 * k) ^ scaledPower(c2, 2 * k) ^
                                               scaledPower(c1, k));
        unsigned preimage = 1u << k;
        reduce(image, preimage);
        if (image == 0) {
            kernel[kernelSize++] = preimage;
        } else {
            const int top = std::bit_width(image) - 1;
            pivotImage[top] = image;
            pivotPreimage[top] = preimage;
            pivots |= 1u << top;
        }
    }
    unsigned image = static_cast<unsigned>(value);
    unsigned particular = 0;
    reduce(image, particular);
    if (image != 0) return 0;
    const int count = 1 << kernelSize;
    for (int combination = 0; combination < count; ++combination) {
        unsigned solution = particular;
        for (int i = 0; i < kernelSize; ++i) {
            if (((combination >> i) & 1) != 0) solution ^= kernel[i];
        }
        solutions[combination] = static_cast<int>(solution);
    }
    return count;
}

// x^4 + a x^3 + b x^2 + c x + e (the locator reversed). With a = 0 it is linearised already.
// Otherwise x = z + s with a s^2 = c removes the z term, leaving z^4 + a z^3 + (a s + b) z^2 + K
// with K = the polynomial at s; if K != 0, w = 1/z gives w^4 + ((a s + b)/K) w^2 + (a/K) w =
// 1/K. K = 0 makes s a double root, and the other roots solve z^2 + a z = a s + b.
template <class Params>
int BchEngine<Params>::quarticCandidates(const int* locator, int* candidates) const {
    const int a = locator[1];
    const int b = locator[2];
    const int c = locator[3];
    const int e = locator[4];
    if (a == 0) return solveLinearized(1, b, c, e, candidates);

    const int s = squareRoot(divide(c, a));
    const int k = evaluateReversed(locator, 4, s);
    const int quadratic = multiply(a, s) ^ b;
    if (k != 0) {
        const int inverseK = inverse(k);
        const int count = solveLinearized(1, multiply(quadratic, inverseK), multiply(a, inverseK),
                                          inverseK, candidates);
        for (int i = 0; i < count; ++i) candidates[i] = inverse(candidates[i]) ^ s;
        return count;
    }
    candidates[0] = s;
    const int count = solveLinearized(0, 1, a, quadratic, candidates + 1);
    for (int i = 1; i <= count; ++i) candidates[i] ^= s;
    return count + 1;
}

// A superset of the roots of the reversed locator x^L + locator[1] x^(L-1) + ... + locator[L],
// whose roots are the error locations alpha^p. At most 4 entries.
template <class Params>
int BchEngine<Params>::rootCandidates(const int* locator, int degree, int* candidates) const {
    switch (degree) {
        case 1:
            candidates[0] = locator[1];
            return 1;
        case 2:
            return solveLinearized(0, 1, locator[1], locator[2], candidates);
        case 3: {
            // (x + a)(x^3 + a x^2 + b x + c) = x^4 + (a^2 + b) x^2 + (a b + c) x + a c.
            const int a = locator[1];
            const int b = locator[2];
            const int c = locator[3];
            return solveLinearized(1, multiply(a, a) ^ b, multiply(a, b) ^ c, multiply(a, c),
                                   candidates);
        }
        case 4:
            return quarticCandidates(locator, candidates);
        default:
            return 0;
    }
}

// The reversed locator at x.
template <class Params>
int BchEngine<Params>::evaluateReversed(const int* locator, int degree, int x) const {
    if (x == 0) return degree == 0 ? 1 : locator[degree];
    const int logX = log_[x];
    int sum = power_[modFieldSize(degree * logX)];
    for (int i = 1; i <= degree; ++i) sum ^= scaledPower(locator[i], (degree - i) * logX);
    return sum;
}

template <class Params>
int BchEngine<Params>::locateRoots(const int* locator, int degree, int codewordBits,
                                   int* positions) const {
    int trueDegree = degree;
    while (trueDegree > 0 && locator[trueDegree] == 0) --trueDegree;
    int candidates[kCorrectable];
    const int count = rootCandidates(locator, trueDegree, candidates);
    int found = 0;
    for (int i = 0; i < count && found < degree; ++i) {
        const int x = candidates[i];
        if (x == 0 || evaluateReversed(locator, trueDegree, x) != 0) continue;
        const int position = log_[x];
        if (position >= codewordBits) continue;
        if (std::find(positions, positions + found, position) != positions + found) continue;
        // Highest position first, the order in which the Chien search meets them.
        int at = found++;
        for (; at > 0 && positions[at - 1] < position; --at) positions[at] = positions[at - 1];
        positions[at] = position;
    }
    return found;
}

template <class Params>
int BchEngine<Params>::findErrors(const int* locator, int degree, int dataBytes,
                                  int* positions) const {
    if (!ready() || degree < 0 || degree > kCorrectable || !validLength(dataBytes)) return -1;
    return locateRoots(locator, degree, 8 * dataBytes + kParityBits, positions);
}

// ---- Correction --------------------------------------------------------------------------------

template <class Params>
void BchEngine<Params>::flipCodewordBit(BYTE* data, BYTE* parity, int position) {
    if (position < kParityBits) {
        parity[position >> 3] ^= static_cast<BYTE>(0x80 >> (position & 7));
    } else {
        const int bit = position - kParityBits;
        data[bit >> 3] ^= static_cast<BYTE>(0x80 >> (bit & 7));
    }
}

template <class Params>
int BchEngine<Params>::decode(BYTE* data, int dataBytes, BYTE* parity, int* errors) const {
    if (errors != nullptr) *errors = 0;
    if (!ready() || !validLength(dataBytes)) return 0;

    constexpr int unusedBits = 8 * kParityBytes - kParityBits;
    parity[kParityBytes - 1] &= static_cast<BYTE>(0xFF << unusedBits);
    BYTE recomputed[kParityBytes];
    storeParity(remainder(preferredEncoder(), data, dataBytes), recomputed);
    BYTE difference[kParityBytes];
    bool clean = true;
    for (int i = 0; i < kParityBytes; ++i) {
        difference[i] = parity[i] ^ recomputed[i];
        clean = clean && difference[i] == 0;
    }
    if (clean) return 1;

    int syndrome[kSyndromes + 1];
    syndromes(difference, syndrome);
    int locator[kCorrectable + 1];
    const int degree = berlekamp(syndrome, locator);
    if (errors != nullptr) *errors = degree;
    if (degree > kCorrectable) return 0;

    int positions[kCorrectable];
    if (locateRoots(locator, degree, 8 * dataBytes + kParityBits, positions) != degree) return 0;
    for (int i = 0; i < degree; ++i) flipCodewordBit(data, parity, positions[i]);
    return 1;
}

template class BchEngine<Bch13Params>;
template class BchEngine<Bch8Params>;
