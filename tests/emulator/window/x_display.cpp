// Processes by fork and exec (no shell), Xvfb's chosen display read from the descriptor it
// writes to, and X requests through Xlib.
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace window_test {
namespace {

using Clock = std::chrono::steady_clock;

// Makes the null-ended pointer array that execvp expects. Its entries point into the strings of
// `command`, so the result is usable only while `command` lives.
std::vector<char*> argvOf(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for `pid` up to `timeout`; kills it when it is still running then.
std::optional<int> waitFor(int pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        int status = 0;
        const int done = waitpid(pid, &status, WNOHANG);
        // A normal end gives the program's own status, an end by signal 128 plus the signal
        // number, as shells report it: SIGTERM (15) becomes 143.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return std::nullopt;
        // The deadline is tested after waitpid, so a timeout of 0 still collects a process that
        // has already ended and kills one that has not.
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait ends soon; it reaps the process,
            // which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        // For "/usr/bin:/bin" the colon is at 8, so the first slice is "/usr/bin" and `start`
        // becomes 9. The next find returns npos, which min cuts to the length 13; the slice is
        // "/bin" and `start` becomes 14, which ends the loop.
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        const std::string file = rest.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Takes one colour field out of a pixel and stretches it to 0..255. With the five-bit mask 0xF800,
// a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131. An empty mask returns early, as
// it would lead to a division by zero.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long max = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(value * 255 / max);
}

}  // namespace

std::optional<RgbPixels> readPng(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // The format must be chosen before PNG_IMAGE_SIZE is used, because the size depends on it:
    // three bytes per pixel here.
    image.format = PNG_FORMAT_RGB;
    RgbPixels out{static_cast<int>(image.width), static_cast<int>(image.height),
                  std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// Each target pixel copies the source pixel at its own coordinates divided by `scale`, rounded
// down. With scale 3, target (5, 2) reads source (1, 0).
RgbPixels scaled(const RgbPixels& picture, int scale) {
    RgbPixels out{picture.width * scale, picture.height * scale, {}};
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(
                &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3],
                &picture.rgb[(static_cast<std::size_t>(y / scale) * picture.width + x / scale) * 3],
                3);
    return out;
}

Child::Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const std::string& errorFile) {
    pid_ = fork();
    if (pid_ == 0) {
        // putenv keeps the pointer instead of copying the text. That works here because the
        // strings live in the child's copy of memory until exec, and the parent's environment
        // stays as it was.
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error >= 0) {
            dup2(error, 1);
            dup2(error, 2);
        }
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        execvp(command[0].c_str(), argvOf(command).data());
        // Reached only when exec failed. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, and the parent sees status 127.
        _exit(127);
    }
}

// Ends a process that nobody waited for: the zero timeout collects it if it is done and kills it
// otherwise, so it does not outlive this object.
Child::~Child() {
    if (!status_ && pid_ > 0) wait(std::chrono::milliseconds(0));
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (!status_ && pid_ > 0) {
        status_ = waitFor(pid_, timeout);
        // No status means that waitFor killed the process or could not wait for it. Dropping the
        // pid keeps later calls from signalling a number the system may have given to another
        // process.
        if (!status_) pid_ = -1;
    }
    return status_;
}

bool Child::running() {
    if (status_ || pid_ <= 0) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    // This waitpid has reaped the process, so its status must be kept here; a later wait() returns
    // it from status_ and could not get it from the system again.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return false;
}

// xdotool counts as part of the server because waitForWindow and windowName run it.
bool XServer::installed() { return onPath("Xvfb") && onPath("xdotool"); }

bool XServer::windowManagerInstalled() { return onPath("openbox"); }

// Needs the Xlib connection made by the constructor. When it returns false after the fork, the
// process id is still held and stop() ends the process.
bool XServer::startWindowManager() {
    auto* x = static_cast<Display*>(connection_);
    if (!x || !windowManagerInstalled()) return false;
    const std::string displaySetting = "DISPLAY=" + display();
    windowManager_ = fork();
    if (windowManager_ == 0) {
        putenv(const_cast<char*>(displaySetting.c_str()));
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A window manager that runs announces itself on the root window.
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            count > 0;
        // Xlib allocates the property data anew in each round, so it is released before the result
        // is used.
        if (data) XFree(data);
        if (found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Leaves pid_ at -1 when the tools are absent or Xvfb reports no display, so running() tells the
// caller whether there is a server.
XServer::XServer() {
    if (!installed()) return;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(pipeEnds[0]);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        const std::string fd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its write end. While it stayed open, the read loop below would get
    // no end of file if Xvfb quit without writing, and would block.
    close(pipeEnds[1]);
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeEnds[0]);
    // End of file came before any digit, so there is no display to connect to; the process is
    // reaped, or killed if it still runs.
    if (number.empty()) {
        waitFor(pid_, std::chrono::milliseconds(0));
        pid_ = -1;
        return;
    }
    number_ = std::stoi(number);
    connection_ = XOpenDisplay(display().c_str());
}

XServer::~XServer() { stop(); }

// Ends things in the reverse order of their start. The connection is closed before the server,
// because Xlib by default exits the whole program when it finds a connection broken. Each field is
// reset, so a second call, such as the destructor's, does nothing.
void XServer::stop() {
    if (windowManager_ > 0) {
        kill(windowManager_, SIGTERM);
        waitFor(windowManager_, std::chrono::seconds(5));
        windowManager_ = -1;
    }
    if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
    connection_ = nullptr;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitFor(pid_, std::chrono::seconds(5));
    }
    pid_ = -1;
}

std::optional<std::string> XServer::run(const std::vector<std::string>& command,
                                        std::chrono::milliseconds timeout) const {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    const std::string displaySetting = "DISPLAY=" + display();
    const int pid = fork();
    if (pid == 0) {
        putenv(const_cast<char*>(displaySetting.c_str()));
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 1);
        execvp(command[0].c_str(), argvOf(command).data());
        _exit(127);
    }
    close(pipeEnds[1]);
    // Without this, a command that stays silent would hold the loop in read and the deadline would
    // not be checked. The loop also has to read while the command runs, since a full pipe would
    // stall its writes.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    std::string output;
    const auto deadline = Clock::now() + timeout;
    std::optional<int> status;
    while (!status) {
        char buffer[256];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
            ssize_t rest = 0;
            // Output written between the read above and the process's end is still in the pipe, so
            // it is drained before the loop ends.
            while ((rest = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
                output.append(buffer, static_cast<std::size_t>(rest));
        } else if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        } else if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    close(pipeEnds[0]);
    // A kill at the deadline leaves `status` empty, and an end by signal sets 128; both count as
    // failure, and partial output is dropped.
    if (!status || *status != 0) return std::nullopt;
    return output;
}

std::optional<unsigned long> XServer::waitForWindow(const std::string& prefix,
                                                    std::chrono::milliseconds timeout) const {
    // xdotool takes the name as a regular expression. The caret ties it to the start of the title,
    // and `prefix` is not escaped, hence the limit on its characters.
    const auto found =
        run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + prefix}, timeout);
    if (!found || found->empty()) return std::nullopt;
    // xdotool prints one window id per line; stoul stops at the first newline, so
    // "4194307\n4194310\n" gives 4194307.
    return std::stoul(*found);
}

std::optional<std::string> XServer::windowName(unsigned long window) const {
    auto name = run({"xdotool", "getwindowname", std::to_string(window)}, std::chrono::seconds(10));
    if (name && !name->empty() && name->back() == '\n') name->pop_back();
    return name;
}

std::optional<std::string> XServer::utf8Property(unsigned long window,
                                                 const std::string& name) const {
    auto* x = static_cast<Display*>(connection_);
    if (!x) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes are read. A property of
    // another type still returns Success, with its real type and no data, which is why the type is
    // compared below.
    if (XGetWindowProperty(x, window, XInternAtom(x, name.c_str(), False), 0, 4096, False, utf8,
                           &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> value;
    if (data && type == utf8 && format == 8)
        value = std::string(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return value;
}

std::string XServer::waitForTitle(unsigned long window, const std::string& part,
                                  std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    std::string last;
    while (true) {
        last = utf8Property(window, "_NET_WM_NAME").value_or("");
        // The title is read before the clock is checked, so even a zero timeout gives one reading.
        // A missing property counts as an empty title.
        if (last.find(part) != std::string::npos || Clock::now() >= deadline) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<RgbPixels> XServer::capture(unsigned long window) const {
    auto* x = static_cast<Display*>(connection_);
    if (!x) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes)) return std::nullopt;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    RgbPixels out{attributes.width, attributes.height, {}};
    out.rgb.reserve(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The masks tell where the server keeps each colour. With a red mask of 0xff0000,
            // pixel 0x336699 yields 0x33 first, then 0x66 and 0x99 from the other two.
            out.rgb.push_back(channel(pixel, image->red_mask));
            out.rgb.push_back(channel(pixel, image->green_mask));
            out.rgb.push_back(channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return out;
}

RgbPixels XServer::waitForPixels(unsigned long window, const RgbPixels& expected,
                                 std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    RgbPixels last;
    while (true) {
        // A failed capture keeps the previous picture; if none ever succeeds, the result is an
        // empty 0 x 0 picture.
        if (auto shot = capture(window)) last = std::move(*shot);
        if (last == expected || Clock::now() >= deadline) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool XServer::askToClose(unsigned long window) const {
    auto* x = static_cast<Display*>(connection_);
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. True means only that the request was sent, not that the window closed.
    const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
    // Xlib buffers requests; without the flush the event could wait here until a later call.
    XFlush(x);
    return sent;
}

}  // namespace window_test
