// A real X server for the window tests and the idle benchmark: Xvfb started on a display number
// it picks itself (-displayfd, so parallel tests never collide) and stopped again, child
// processes run on it, and the pixels of a window read back from the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width x height x 3, rows top first
    bool operator==(const RgbPixels&) const = default;
};

// A PNG file as 8-bit RGB; nullopt when it cannot be read.
std::optional<RgbPixels> readPng(const std::string& file);
// Each pixel as a scale x scale square.
RgbPixels scaled(const RgbPixels& picture, int scale);

// A process started with the given environment additions; its standard output and error go to
// a file.
class Child {
  public:
    Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
          const std::string& errorFile);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The exit status once the process ended within `timeout`; it is killed otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // True while the process runs.
    bool running();
    int pid() const { return pid_; }

  private:
    int pid_;
    std::optional<int> status_;
};

class XServer {
  public:
    XServer();  // starts Xvfb when it is installed
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    static bool installed();
    static bool windowManagerInstalled();  // openbox
    // Starts openbox on the server and waits until it manages windows; false when it did not.
    bool startWindowManager();
    bool running() const { return pid_ > 0; }
    // Ends the server, as when the desktop session ends under the window.
    void stop();
    std::string display() const { return ":" + std::to_string(number_); }

    // Runs a command on this display and returns its standard output; nullopt when it failed
    // or did not end within `timeout`.
    std::optional<std::string> run(const std::vector<std::string>& command,
                                   std::chrono::milliseconds timeout) const;
    // The first visible window whose name starts with `prefix` (letters, digits and blanks),
    // waiting up to `timeout` for it.
    std::optional<unsigned long> waitForWindow(const std::string& prefix,
                                               std::chrono::milliseconds timeout) const;
    // The window's name as the window manager would show it (UTF-8).
    std::optional<std::string> windowName(unsigned long window) const;
    // The window's property `name` of type UTF8_STRING; nullopt when it has none such.
    std::optional<std::string> utf8Property(unsigned long window, const std::string& name) const;
    // Waits up to `timeout` for the window's _NET_WM_NAME to contain `part`; the last one read.
    std::string waitForTitle(unsigned long window, const std::string& part,
                             std::chrono::milliseconds timeout) const;
    std::optional<RgbPixels> capture(unsigned long window) const;
    // Waits up to `timeout` for the window to show `expected`; the last capture otherwise.
    RgbPixels waitForPixels(unsigned long window, const RgbPixels& expected,
                            std::chrono::milliseconds timeout) const;
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    bool askToClose(unsigned long window) const;

  private:
    int pid_ = -1;
    int windowManager_ = -1;
    int number_ = -1;
    void* connection_ = nullptr;  // Display*
};

}  // namespace window_test
