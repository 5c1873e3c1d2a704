// The window manager's shared state: every window, the z-order of top-level windows, the
// registered classes and the message queue of each thread. One mutex guards all of it (and
// the drawing surfaces); window procedures always run with it released. Functions here expect
// the caller to hold the lock.
#pragma once

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce_gdi.h"
#include "region.h"
#include "surface.h"

namespace platform::gui {

// Height of a caption bar and width of a frame in pixels.
inline constexpr int kCaptionHeight = 20;
inline constexpr int kFrameWidth = 1;
// Width of the caption's OK button of WS_EX_CAPTIONOKBTN windows.
inline constexpr int kCaptionOkWidth = 28;
// What the screen shows where no window is.
inline constexpr Rgb kDesktopColor{0x30, 0x50, 0x70};

struct ThreadQueue;

// A message sent from another thread, waiting for its reply.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct WindowTimer {
    HWND window;
    UINT_PTR id;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
};

struct ThreadQueue {
    std::thread::id thread;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    bool waitingForMessages = false;
    bool alive = true;
    std::bitset<256> keysDown;  // as of the keyboard messages taken from `posted`
    std::vector<WindowTimer> timers;
    std::condition_variable wake;
};

struct WindowClass {
    std::u16string name;
    WNDPROC procedure;
    HINSTANCE instance;
    HBRUSH background;
};

// Per-control state of the built-in classes.
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;  // child windows
    HWND owner = nullptr;   // top-level windows
    RECT rect{};            // child: in the parent's client coordinates; top-level: screen
    std::u16string text;
    HFONT font = nullptr;
    HICON icons[2] = {nullptr, nullptr};
    bool topmost = false;
    Region update;  // client coordinates
    bool erasePending = false;
    bool nonClientDirty = false;
    bool captionOkPressed = false;
    std::vector<HWND> children;  // bottom first
    std::shared_ptr<ThreadQueue> queue;
    std::unique_ptr<Surface> surface;  // top-level windows only
    std::shared_ptr<ControlState> control;
    LONG_PTR userData = 0;
    // Dialogs.
    bool isDialog = false;
    DLGPROC dialogProcedure = nullptr;
    LONG_PTR messageResult = 0;
    LONG_PTR dialogUser = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    bool showPending = false;
    SIZE baseUnits{4, 8};       // dialog units: pixels per 4 x units and per 8 y units
    HFONT ownedFont = nullptr;  // the dialog font a template asked for
    bool insidePaint = false;
    Region paintClip;  // client coordinates, while between BeginPaint and EndPaint
};

struct State {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<Window>> windows;
    std::vector<HWND> zOrder;  // top-level windows, bottom first
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
    std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
    HWND focus = nullptr;
    HWND capture = nullptr;       // SetCapture
    HWND stylusTarget = nullptr;  // window that got the stylus press
    HWND captionPress = nullptr;  // window whose caption OK button is held
    int screenWidth = 240;
    int screenHeight = 320;
    std::unique_ptr<Surface> desktop;
    std::uintptr_t nextHandle = 0x10000;
};

State& state();
std::unique_lock<std::mutex> lockState();

Window* find(HWND handle);
// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> currentQueue();
// Wakes the thread behind `queue`.
void notify(ThreadQueue& queue);

bool isTopLevel(const Window& w);
Window* topLevelOf(Window* w);
// Visible, and every ancestor visible.
bool isShown(const Window& w);
std::u16string lowerCase(std::u16string_view text);

// Geometry. The offset of the client area inside the window rectangle, the client size, and
// positions inside the top-level window's surface.
POINT clientOffset(const Window& w);
RECT clientRect(const Window& w);
POINT windowOriginInTopLevel(const Window& w);
POINT clientOriginInTopLevel(const Window& w);
POINT clientOriginOnScreen(const Window& w);
RECT windowRectOnScreen(const Window& w);
// The window's client rectangle within every ancestor's, in the top-level surface's
// coordinates.
Region clientArea(const Window& w);
// Where the window's client area may be drawn: its client area without its visible children.
Region clientClip(const Window& w);
RECT captionOkRect(const Window& w);  // window coordinates; empty without the button

// Z-order of top-level windows.
void placeInZOrder(Window& w, HWND insertAfter);
void removeFromZOrder(HWND handle);

// Invalidates `r` (client coordinates; whole client when null) of `w`.
void invalidate(Window& w, const RECT* r, bool erase);
// Invalidates `w` wholly with its frame and every descendant.
void invalidateTree(Window& w);
// The first window of `queue`'s thread, in z-order and parent-before-child order, that needs
// painting; null when none does.
Window* windowNeedingPaint(const ThreadQueue& queue);
// Draws the frame and caption of every window of the thread whose frame is dirty.
void drawNonClientAreas(const ThreadQueue& queue);

// The active window: the topmost shown, enabled top-level window; null when none.
Window* activeWindow();

// Creates a window; dialogs (`dialogProcedure` set or `isDialog`) get no WM_CREATE.
HWND createWindow(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, int id, HINSTANCE instance,
                  LPVOID createParam, bool isDialog, DLGPROC dialogProcedure);

// Removes a window and its descendants from the tables without messages.
void forget(HWND handle);

// Built-in classes register themselves on first use of the window manager.
void registerBuiltInClasses(State& s);

// Calls the window's procedure; the lock must not be held. 0 for a window that is gone.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Milliseconds since the window manager started, for MSG::time.
DWORD messageTime();

}  // namespace platform::gui
