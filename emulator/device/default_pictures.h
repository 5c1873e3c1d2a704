// The pictures a new device folder gets: the program's two button skins and a sample picture.
// Both skins show the same face (background and the three labelled buttons at the places of the
// program's button table); "Up.bmp" draws the buttons released, "Down.bmp" pressed, and the two
// are identical outside the button rectangles. Skin colours are exact in 5-6-5, so the skins
// look the same on the device's 16-bit screen as in the files.
#pragma once

#include <array>
#include <string_view>

#include "output/rgb_image.h"

namespace emulator {

struct SkinButton {
    PixelRect rect;
    std::string_view label;
};

// Browse, preview and update, in the order of the program's button table.
constexpr std::array<SkinButton, 3> kSkinButtons{{
    {{157, 157, 227, 191}, "browse"},
    {{21, 221, 116, 279}, "preview"},
    {{121, 221, 221, 279}, "update"},
}};

enum class ButtonLook { released, pressed };

// The nearest colour that a 5-6-5 pixel holds exactly.
Rgb exact565(Rgb colour);

RgbImage drawSkin(int width, int height, ButtonLook look);
// A colourful picture of the given size (hue across, brightness down, with a ring) for trying
// the program's picture commands.
RgbImage drawSamplePicture(int width, int height);

}  // namespace emulator
