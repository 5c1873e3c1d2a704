/*
 * Draws the visible part of a scaled picture in two stages. The weights of each axis are worked
 * out once, for the visible columns and rows only, and each destination pixel then sums the source
 * pixels that its row and column weights select. Scale comes from the full view size, not the
 * visible part, so clipping does not shift or stretch the picture.
 */
#include "image_scaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::imaging {
namespace {

struct Tap {
    int source;
    float weight;
};

// For each destination index in [from, from + count) of an axis scaled from `sourceSize` to
// `targetSize`, the source indices and weights (summing to 1) that make it.
std::vector<std::vector<Tap>> axisTaps(int sourceSize, int targetSize, int from, int count) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(count));
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < count; ++i) {
        const int d = from + i;
        std::vector<Tap>& out = taps[static_cast<std::size_t>(i)];
        if (sourceSize > targetSize) {
            // The destination pixel's span in source pixels. From 5 to 2 pixels the scale is 2.5,
            // so pixel 0 spans 0 to 2.5 and takes pixels 0, 1 and 2 with weights 0.4, 0.4 and 0.2.
            const double begin = d * scale;
            const double end = (d + 1) * scale;
            const int first = static_cast<int>(std::floor(begin));
            const int last = std::min(static_cast<int>(std::ceil(end)), sourceSize);
            for (int s = first; s < last; ++s) {
                const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
                if (covered > 0) out.push_back({s, static_cast<float>(covered / scale)});
            }
        } else {
            // Pixel centres are lined up, hence the halves. From 2 to 4 pixels, d = 1 gives 0.25:
            // 0.75 of pixel 0 and 0.25 of pixel 1. The clamp makes the outer pixels repeat the
            // edge.
            const double centre = std::clamp((d + 0.5) * scale - 0.5, 0.0, sourceSize - 1.0);
            const int low = static_cast<int>(centre);
            const auto fraction = static_cast<float>(centre - low);
            out.push_back({low, 1.0f - fraction});
            // At the last source pixel the fraction is 0, so low + 1 stays inside the picture.
            if (fraction > 0) out.push_back({low + 1, fraction});
        }
    }
    return taps;
}

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

void drawScaled(const Picture& picture, const ScaledView& view, std::uint8_t* target,
                std::size_t targetStride) {
    const auto columns = axisTaps(picture.width, view.width, view.fromX, view.columns);
    const auto rows = axisTaps(picture.height, view.height, view.fromY, view.rows);
    for (int y = 0; y < view.rows; ++y) {
        std::uint8_t* out = target + static_cast<std::size_t>(y) * targetStride;
        for (int x = 0; x < view.columns; ++x, out += 4) {
            float red = 0, green = 0, blue = 0, coverage = 0;
            for (const Tap& row : rows[static_cast<std::size_t>(y)]) {
                for (const Tap& column : columns[static_cast<std::size_t>(x)]) {
                    const std::uint8_t* p = picture.pixel(column.source, row.source);
                    // Colours are weighted by alpha as they are summed, so the sums are already
                    // premultiplied and are not multiplied by coverage again below.
                    const float weight = row.weight * column.weight * (p[3] / 255.0f);
                    red += p[0] * weight;
                    green += p[1] * weight;
                    blue += p[2] * weight;
                    coverage += weight;
                }
            }
            if (coverage <= 0) continue;
            // Float weights can add up to slightly more than 1; the cap stops the share kept from
            // going negative.
            const float keep = 1.0f - std::min(coverage, 1.0f);
            // 0x00RRGGBB little-endian: blue, green, red, unused.
            out[0] = toByte(blue + out[0] * keep);
            out[1] = toByte(green + out[1] * keep);
            out[2] = toByte(red + out[2] * keep);
        }
    }
}

}  // namespace platform::imaging
