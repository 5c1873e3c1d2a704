// PNG output through libpng: 8 bits a channel, no alpha, no interlacing. The picture is written
// to a temporary file beside the target and renamed onto it once complete, so a reader watching
// for the file (a test, a viewer) never sees half a PNG, and a failed write leaves nothing.
#include "platform/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/screen.h"

namespace platform {

namespace {

bool writeRows(FILE* out, int width, int height, std::span<const std::uint16_t> pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const HostRgb c = widen565(pixels[static_cast<std::size_t>(y) * width + x]);
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng565(const std::filesystem::path& file, int width, int height,
                 std::span<const std::uint16_t> pixels) {
    if (width < 1 || height < 1 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    const bool written = writeRows(out, width, height, pixels);
    const bool closed = std::fclose(out) == 0;
    std::error_code error;
    if (written && closed) {
        // mkstemp makes the file readable by its owner only; a picture is an ordinary file.
        std::filesystem::permissions(
            temporary,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read,
            error);
        if (!error) std::filesystem::rename(temporary, file, error);
        if (!error) return true;
    }
    unlink(temporary.c_str());
    return false;
}

}  // namespace platform
