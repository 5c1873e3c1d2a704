// Drawing of the default pictures: the skins (header band, the panel behind the path field and
// bevelled buttons with centred labels) and the sample picture (a white ring over hues that run
// across its width and darken downwards).
#include "device/default_pictures.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "output/label_font.h"

namespace emulator {
namespace {

constexpr int kLabelScale = 2;
constexpr int kBevel = 2;
constexpr int kHeaderHeight = 40;

struct ButtonColours {
    Rgb face;
    Rgb topLeft;
    Rgb bottomRight;
    Rgb ink;
    // Pixels the label moves right and down, so that it follows a pressed face.
    int labelShift;
};

// Released has a light top left edge and a dark bottom right one, which looks raised. Pressed
// turns this round and looks sunken.
ButtonColours coloursFor(ButtonLook look) {
    if (look == ButtonLook::released)
        return {exact565({208, 216, 232}), exact565({255, 255, 255}), exact565({64, 72, 96}),
                exact565({16, 32, 72}), 0};
    return {exact565({48, 80, 144}), exact565({24, 36, 64}), exact565({160, 176, 208}),
            exact565({255, 255, 255}), 1};
}

void drawButton(RgbImage& image, const SkinButton& button, ButtonLook look) {
    const ButtonColours colours = coloursFor(look);
    const PixelRect& r = button.rect;
    // Three fills, each covering part of the last, leave the two edges visible, so their order
    // matters. The browse button, 157,157 to 227,191, gets its face from 159,159 to 225,189.
    image.fill(r, colours.bottomRight);
    image.fill({r.left, r.top, r.right - kBevel, r.bottom - kBevel}, colours.topLeft);
    image.fill({r.left + kBevel, r.top + kBevel, r.right - kBevel, r.bottom - kBevel},
               colours.face);

    const int textWidth = labelWidth(button.label, kLabelScale);
    const int textHeight = labelHeight(kLabelScale);
    // A longer label or a larger scale must still fit inside the bevel; builds with NDEBUG do not
    // check this.
    assert(textWidth <= r.width() - 2 * kBevel && textHeight <= r.height() - 2 * kBevel);
    const int shift = colours.labelShift;
    drawLabel(image, r.left + (r.width() - textWidth) / 2 + shift,
              r.top + (r.height() - textHeight) / 2 + shift, button.label, kLabelScale,
              colours.ink);
}

std::uint8_t channel(double value) {
    // Rounds, then clamps: 0.5 gives 127.5 and so 128. The limits are long because std::clamp
    // needs one type and lround returns long.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// Hue in [0, 1), saturation and value in [0, 1].
Rgb fromHsv(double hue, double saturation, double value) {
    // Splits the hue circle into six sectors, with f the place within one. p is the lowest
    // channel, q falls and t rises across the sector. Hue 0.25 at full saturation and value gives
    // h 1.5, sector 1, f 0.5 and the colour 128, 255, 0.
    const double h = hue * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0:
            return {channel(value), channel(t), channel(p)};
        case 1:
            return {channel(q), channel(value), channel(p)};
        case 2:
            return {channel(p), channel(value), channel(t)};
        case 3:
            return {channel(p), channel(q), channel(value)};
        case 4:
            return {channel(t), channel(p), channel(value)};
        default:
            return {channel(value), channel(p), channel(q)};
    }
}

}  // namespace

// Drops the bits a 5-6-5 pixel cannot hold and refills them with the channel's own top bits, so 0
// stays 0 and 255 stays 255. {208, 216, 232} becomes {214, 219, 239}. A second pass changes
// nothing.
Rgb exact565(Rgb colour) {
    const auto five = [](std::uint8_t v) {
        const int bits = v >> 3;
        return static_cast<std::uint8_t>((bits << 3) | (bits >> 2));
    };
    const int green = colour.g >> 2;
    return {five(colour.r), static_cast<std::uint8_t>((green << 2) | (green >> 4)), five(colour.b)};
}

RgbImage drawSkin(int width, int height, ButtonLook look) {
    RgbImage image(width, height, exact565({16, 32, 72}));
    image.fill({0, 0, width, kHeaderHeight}, exact565({40, 88, 160}));
    image.fill({0, kHeaderHeight, width, kHeaderHeight + 2}, exact565({248, 200, 64}));
    // The panel behind the picture path field and the browse button.
    image.fill({12, 150, std::min(width - 8, 235), 198}, exact565({32, 56, 104}));
    // Drawn last because the browse button lies on the panel. Only this step depends on the look,
    // which keeps the two skins identical elsewhere.
    for (const SkinButton& button : kSkinButtons) drawButton(image, button, look);
    return image;
}

RgbImage drawSamplePicture(int width, int height) {
    RgbImage image(width, height);
    const double centreX = width / 2.0;
    const double centreY = height / 2.0;
    // At 240 x 320 the radius is 72 and the band reaches 5.76 pixels to each side of it. The
    // minimum of 2 keeps the ring visible in small pictures.
    const double ring = std::min(width, height) * 0.3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double distance = std::hypot(x - centreX, y - centreY);
            if (std::abs(distance - ring) < std::max(2.0, ring * 0.08)) {
                image.set(x, y, {255, 255, 255});
                continue;
            }
            // x stays below width, so the hue stays below 1. The casts prevent integer division,
            // which would give 0 throughout.
            const double hue = static_cast<double>(x) / width;
            // Falls from 1.0 in the top row towards 0.4, so the bottom is dark but not black.
            const double value = 1.0 - 0.6 * static_cast<double>(y) / height;
            image.set(x, y, fromHsv(hue, distance < ring ? 0.5 : 1.0, value));
        }
    }
    return image;
}

}  // namespace emulator
