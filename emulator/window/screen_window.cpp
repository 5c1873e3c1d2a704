// Drawing into the window's own surface: the changed rectangle's pixels are mapped to the
// surface's format once each and written as squares, then only that part of the window is
// pushed to the display.
#include "window/screen_window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/screen.h"
#include "window/window_fit.h"

namespace emulator {
namespace {

// Stores one pixel value already in the surface's format. memcpy puts no alignment demand on `at`.
// Sizes other than 4 and 2 go byte by byte in the host's order: 3 bytes use shifts 0, 8, 16 on a
// little-endian host and 16, 8, 0 on a big-endian one.
void put(Uint8* at, Uint32 value, int bytes) {
    switch (bytes) {
        case 4: {
            std::memcpy(at, &value, 4);
            break;
        }
        case 2: {
            const auto narrow = static_cast<Uint16>(value);
            std::memcpy(at, &narrow, 2);
            break;
        }
        default:
            for (int i = 0; i < bytes; ++i)
                at[i] = static_cast<Uint8>(
                    value >> (SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (bytes - 1 - i)));
    }
}

}  // namespace

// The size of shown_ is fixed here at width x height, and show() and draw() rely on it. left_ and
// top_ start at 0 because the window is asked for at exactly the scaled size.
ScreenWindow::ScreenWindow(const std::string& title, int width, int height, int scale)
    : window_(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               width * scale, height * scale,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE)),
      width_(width),
      height_(height),
      scale_(scale),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // Below scale 1 the picture would no longer fit, so the minimum is one window pixel per device
    // pixel.
    SDL_SetWindowMinimumSize(window_, width, height);
}

// The placement is stored before the surface is fetched, so devicePoint() follows the new size
// even when there is no surface to draw on.
void ScreenWindow::resized(int windowWidth, int windowHeight) {
    const ScreenPlacement placement = placementIn(windowWidth, windowHeight, width_, height_);
    scale_ = placement.scale;
    left_ = placement.left;
    top_ = placement.top;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    // The picture may have moved or shrunk; without this fill its old pixels would stay in the
    // margins, which draw() never touches.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    redrawAll();
}

ScreenWindow::~ScreenWindow() { SDL_DestroyWindow(window_); }

void ScreenWindow::show(const std::vector<std::uint16_t>& frame) {
    // A frame of another size is dropped, since the loops below index both buffers by width_ and
    // height_.
    if (frame.size() != shown_.size()) return;
    // shown_ begins as all zeros, so a comparison would take black pixels of the first frame as
    // already drawn; that frame is drawn whole instead.
    if (!drawnOnce_) {
        shown_ = frame;
        drawnOnce_ = true;
        redrawAll();
        return;
    }
    // The bounds start inside out and grow around each differing pixel, with right and bottom
    // exclusive. Changes at (3, 5) and (10, 2) give left 3, top 2, right 11, bottom 6.
    int left = width_, top = height_, right = 0, bottom = 0;
    for (int y = 0; y < height_; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        for (int x = 0; x < width_; ++x) {
            if (frame[row + static_cast<std::size_t>(x)] ==
                shown_[row + static_cast<std::size_t>(x)])
                continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    // With no differing pixel left is still width_ and right still 0.
    if (left >= right) return;
    // draw() reads its pixels from shown_, so the new frame has to be stored first.
    shown_ = frame;
    draw(left, top, right, bottom);
}

void ScreenWindow::redrawAll() {
    draw(0, 0, width_, height_);
    SDL_UpdateWindowSurface(window_);  // the black around the picture as well
}

void ScreenWindow::draw(int left, int top, int right, int bottom) {
    // Fetched anew on each call, because SDL invalidates the surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const int bytes = surface->format->BytesPerPixel;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const platform::HostRgb c = platform::widen565(
                shown_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)]);
            const Uint32 value = SDL_MapRGB(surface->format, c.r, c.g, c.b);
            for (int dy = 0; dy < scale_; ++dy) {
                const int windowY = top_ + y * scale_ + dy;
                // Scale never goes below 1, so a window smaller than the screen cuts the picture
                // off here and at the right edge.
                if (windowY >= surface->h) break;
                Uint8* row = static_cast<Uint8*>(surface->pixels) +
                             static_cast<std::ptrdiff_t>(windowY) * surface->pitch;
                for (int dx = 0; dx < scale_; ++dx) {
                    const int windowX = left_ + x * scale_ + dx;
                    if (windowX >= surface->w) break;
                    put(row + static_cast<std::ptrdiff_t>(windowX) * bytes, value, bytes);
                }
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The same rectangle in window pixels: with scale 2 and left_ 10, device columns 3 to 11 start
    // at 16 and are 16 wide.
    const SDL_Rect area{left_ + left * scale_, top_ + top * scale_, (right - left) * scale_,
                        (bottom - top) * scale_};
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

// Inverts the placement used by draw(): with scale 2 and left_ 10, window x 15 is offset 5 and
// device column 2, while x 9 gives -1 and clamps to 0.
SDL_Point ScreenWindow::devicePoint(int windowX, int windowY) const {
    // Floor division, so that a point left of or above the picture clamps to its edge.
    auto devicePixel = [&](int at, int origin, int size) {
        const int offset = at - origin;
        const int pixel = offset >= 0 ? offset / scale_ : -1;
        return std::clamp(pixel, 0, size - 1);
    };
    return SDL_Point{devicePixel(windowX, left_, width_), devicePixel(windowY, top_, height_)};
}

}  // namespace emulator
