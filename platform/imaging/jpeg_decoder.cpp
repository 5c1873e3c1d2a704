// JPEG through libjpeg-turbo, read from the open file in chunks as the decoder asks for them, so
// that a photo's file is never held whole, and decoded at a reduced scale where the screen shows
// less: the inverse DCT then makes 1 to 7 pixels of each 8 x 8 block instead of 64, which is
// both faster and a better first step of the shrinking than dropping pixels would be (at 1/8 a
// pixel is its block's mean). The scaler averages areas for the rest.
//
// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// decodeFrame, whose frame holds only plain C objects, so no C++ destructor is skipped. The same
// jump refuses a stream that libjpeg would patch up and decode with a warning: data that ends
// early (libjpeg pads it with zeros, which shows as grey) or is corrupt (a bad code or a lost
// restart marker), and so is a progressive stream cut at the end of a scan, whose coefficients
// are left unfinished. Stray bytes before a marker are damage too once the first scan has begun:
// there they are the rest of a damaged scan whose codes ran out of blocks before its data ran
// out, and the blocks decoded from it are garbled. Warnings that leave the picture whole are
// not refusals: stray bytes among the headers (camera files often carry a few), an unknown JFIF
// revision or Adobe transform, a bad ICC profile (colour profiles are not used), an odd
// progression.
//
// Memory: a frame decoded scan by scan needs little beyond its output; a progressive frame (or
// a sequential one in several scans) keeps every DCT coefficient of the frame until its last
// scan, 128 bytes for each 8 x 8 block of each component, whatever the output scale (about 3
// bytes a pixel with the usual 4:2:0 chroma). Both are checked against their limits from the
// header, before libjpeg allocates for the frame.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

#include "ce_files.h"
#include "decoders.h"

namespace platform::imaging {
namespace {

constexpr DWORD kChunkBytes = 64 * 1024;
// The coefficients of a 64-megapixel photo with 4:2:0 chroma: such a photo opens whether it is
// stored baseline or progressive.
constexpr long long kMaxCoefficientBytes = 192LL * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    bool scanBegun = false;  // the headers up to the first scan have been read
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

bool meansDamage(int warning) {
    switch (warning) {
        case JWRN_JPEG_EOF:        // the file ends inside the picture
        case JWRN_HIT_MARKER:      // a marker inside the entropy-coded data: it ends early
        case JWRN_HUFF_BAD_CODE:   // corrupt entropy-coded data
        case JWRN_ARITH_BAD_CODE:  // the same, arithmetic coding
        case JWRN_MUST_RESYNC:     // a restart marker lost or out of order
            return true;
        default:
            return false;
    }
}

void onMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    const bool scanBegun = reinterpret_cast<ErrorManager*>(info->err)->scanBegun;
    if (meansDamage(info->err->msg_code) ||
        (info->err->msg_code == JWRN_EXTRANEOUS_DATA && scanBegun))
        onError(info);
}

struct FileSource {
    jpeg_source_mgr base;
    HANDLE file;
    JOCTET* buffer;  // kChunkBytes
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    DWORD read = 0;
    if (!ReadFile(source->file, source->buffer, kChunkBytes, &read, nullptr) || read == 0) {
        // libjpeg's convention for a file that ends too soon, a warning (a refusal here) and
        // an end-of-image marker in place of the missing data.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        read = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = read;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

// The whole-frame coefficient array as libjpeg sizes it: each component's blocks, padded to its
// sampling factors, 64 coefficients of 2 bytes each.
long long coefficientBytes(const jpeg_decompress_struct& info) {
    long long blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        auto padded = [](long long count, long long factor) {
            return (count + factor - 1) / factor * factor;
        };
        blocks += padded(c.width_in_blocks, c.h_samp_factor) *
                  padded(c.height_in_blocks, c.v_samp_factor);
    }
    return blocks * DCTSIZE2 * static_cast<long long>(sizeof(JCOEF));
}

// A width x height picture fitted into `room`, keeping its aspect ratio and never enlarged; each
// side at least 1.
SIZE fitted(long long width, long long height, SIZE room) {
    const long long across = std::max<long long>(room.cx, 1);
    const long long down = std::max<long long>(room.cy, 1);
    if (width <= across && height <= down)
        return {static_cast<LONG>(width), static_cast<LONG>(height)};
    if (width * down > height * across)
        return {static_cast<LONG>(across),
                static_cast<LONG>(std::max(1LL, height * across / width))};
    return {static_cast<LONG>(std::max(1LL, width * down / height)), static_cast<LONG>(down)};
}

// A side at scale n/8, rounded up as libjpeg rounds it.
long long scaled(long long side, unsigned n) { return (side * n + 7) / 8; }

// Whether a progressive frame's scans brought every coefficient to its last bit (libjpeg keeps,
// per component and coefficient, the last scan's Al: 0 when complete, -1 when never coded). A
// file cut at the end of a scan and closed with an end-of-image marker decodes without a
// warning, blurred or grey, and fails this.
bool everyCoefficientComplete(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode) return true;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0) return false;
    return true;
}

// Cyan, magenta, yellow and black ink to light, in place. Adobe's programs, the writers that
// mark their files with an Adobe segment, store the inks inverted (255 = no ink).
void inksToRgba(std::uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        int light[4];
        for (int i = 0; i < 4; ++i) light[i] = inverted ? row[i] : 255 - row[i];
        for (int i = 0; i < 3; ++i)
            row[i] = static_cast<std::uint8_t>((light[i] * light[3] + 127) / 255);
        row[3] = 255;
    }
}

bool decodeFrame(FileSource& source, SIZE screen, Picture& picture) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source.base;
    jpeg_read_header(&info, TRUE);
    errors.scanBegun = true;
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
    info.scale_num = jpegScale(info.image_width, info.image_height, screen);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    if ((jpeg_has_multiple_scans(&info) && coefficientBytes(info) > kMaxCoefficientBytes) ||
        !picture.allocate(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    picture.fileWidth = static_cast<int>(info.image_width);
    picture.fileHeight = static_cast<int>(info.image_height);
    // Here a frame in several scans has been read whole.
    jpeg_start_decompress(&info);
    if (!everyCoefficientComplete(info) || info.output_components != 4 ||
        info.output_width != static_cast<JDIMENSION>(picture.width) ||
        info.output_height != static_cast<JDIMENSION>(picture.height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixel(0, static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (inks) inksToRgba(row, info.output_width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// A pixel decoded at a reduced scale is already a blur of the 8/n file pixels it stands for (at
// 1/8 it is their mean), and the scaler's area average blurs it again: with about two decoded
// pixels to a shown one the picture comes out visibly softer than one averaged from the full
// decode, with four a little, and from four and a half on it is as sharp. A 4000 x 3000 photo
// shown at 240 x 180 is then decoded at 3/8, a 5184 x 3888 one at 2/8 and a 9248 x 6936 one at
// 1/8. Where the sharp scale is over the pixel limits (a 20 or 24-megapixel photo on a
// 1024 x 768 screen asks for 8/8 or 7/8), the largest scale within them still shows the picture,
// a little softer.
unsigned jpegScale(long long width, long long height, SIZE screen) {
    const SIZE room{screen.cx, screen.cy - screen.cy / 24 - 20};
    const SIZE shown = fitted(width, height, room);
    unsigned n = 1;
    while (n < 8 &&
           (2 * scaled(width, n) < 9LL * shown.cx || 2 * scaled(height, n) < 9LL * shown.cy))
        ++n;
    while (n > 1 && !Picture::withinLimits(scaled(width, n), scaled(height, n))) --n;
    return n;
}

bool isJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Picture> decodeJpeg(HANDLE file, SIZE screen) {
    std::vector<JOCTET> buffer(kChunkBytes);
    FileSource source{};
    source.base.init_source = initSource;
    source.base.fill_input_buffer = fillInput;
    source.base.skip_input_data = skipInput;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = termSource;
    source.file = file;
    source.buffer = buffer.data();
    Picture picture;
    if (!decodeFrame(source, screen, picture)) return std::nullopt;
    return picture;
}

}  // namespace platform::imaging
