// The host window that shows the device's screen: each device pixel drawn as a scale x scale
// square (nearest neighbour, so pixels stay sharp), 5-6-5 widened by platform::widen565. It
// keeps the frame it last drew and redraws only the rectangle around the pixels that changed,
// straight into the window's surface (SDL's software framebuffer), with no GPU and no redraw
// while nothing changes. The user may resize it: the screen is then drawn at the largest
// whole scale that fits, centred on black (window_fit.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

class ScreenWindow {
  public:
    // Throws std::runtime_error with SDL's reason when the window cannot be made.
    ScreenWindow(const std::string& title, int width, int height, int scale);
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // Draws what differs from the last frame; `frame` holds width x height 5-6-5 pixels.
    void show(const std::vector<std::uint16_t>& frame);
    // Draws the last frame again, whole (the window's surface was lost or uncovered).
    void redrawAll();
    // The window now has this size (pixels): the screen is placed anew and drawn again.
    void resized(int windowWidth, int windowHeight);

    SDL_Window* sdlWindow() const { return window_; }
    // A point of the window in device screen pixels, clamped to the screen.
    SDL_Point devicePoint(int windowX, int windowY) const;

  private:
    void draw(int left, int top, int right, int bottom);

    SDL_Window* window_;
    int width_;
    int height_;
    int scale_;
    int left_ = 0;
    int top_ = 0;
    std::vector<std::uint16_t> shown_;
    bool drawnOnce_ = false;
};

}  // namespace emulator
