// Resampling of a decoded picture into a destination rectangle: each axis is shrunk by
// averaging the source pixels a destination pixel covers (a box filter) and enlarged by linear
// interpolation between the two nearest source pixels, so that a picture drawn at its own size
// comes out unchanged. Transparent source pixels weigh nothing in the mix; the result is blended
// over the destination by its coverage.
#pragma once

#include <cstdint>

#include "ce_gdi.h"
#include "decoders.h"

namespace platform::imaging {

// The picture scaled to width x height, of which the part from column fromX, row fromY, with
// `columns` x `rows` pixels, is drawn.
struct ScaledView {
    int width;
    int height;
    int fromX;
    int fromY;
    int columns;
    int rows;
};
// Draws `view` into `target`: 32-bit pixels 0x00RRGGBB, rows top first, `targetStride` bytes
// apart, each blended over what `target` holds.
void drawScaled(const Picture& picture, const ScaledView& view, std::uint8_t* target,
                std::size_t targetStride);

}  // namespace platform::imaging
