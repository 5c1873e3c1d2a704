// Writing 5-6-5 pixels as an 8-bit RGB PNG file, each pixel widened by widen565 of
// platform/screen.h: screenshots and pictures read from the flash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "../ce_types.h"

namespace platform {

// `pixels` holds width x height values, rows top first. False when the file cannot be written.
CE_EXPORT bool writePng565(const std::filesystem::path& file, int width, int height,
                           std::span<const std::uint16_t> pixels);

}  // namespace platform
