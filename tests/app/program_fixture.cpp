/*
 * Carries a test through the life of an emulated device: the options are set, the device is
 * brought up, the program is launched, script steps drive it, and TearDown ends it and clears the
 * process-wide device state for the next test. Steps end with a wait for idle, so the test thread
 * looks at windows and pixels only when the program has settled. The pixel checks draw the
 * expected skin and compare it with the screen in 16-bit colour.
 */
#include "program_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "afxwin.h"
#include "device/device_folder_setup.h"
#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "program/script.h"

namespace apptest {

namespace fs = std::filesystem;

namespace {

constexpr int kPathFieldId = 1000;
// Client coordinates with exclusive right and bottom, 130 x 20 pixels. The field covers the skin
// here, so the pixel comparison leaves it out.
constexpr emulator::PixelRect kPathFieldRect{20, 165, 150, 185};

}  // namespace

// Sorted, because directory iteration has no fixed order and listings are compared as a whole.
// Only names and sizes appear, so a change of content at equal size does not show.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string size =
            entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir";
        lines.push_back(fs::relative(entry.path(), folder).string() + " " + size);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, std::string_view content) {
    std::ofstream(file, std::ios::binary) << content;
}

// Keeps the top 5, 6 and 5 bits: (255, 128, 8) becomes 0xF800 | 0x0400 | 1 = 0xFC01.
std::uint16_t to565(emulator::Rgb colour) {
    return static_cast<std::uint16_t>((colour.r >> 3) << 11 | (colour.g >> 2) << 5 | colour.b >> 3);
}

ProgramFixture::ProgramFixture() { options.deviceFolder = folder_.path() / "device"; }

void ProgramFixture::TearDown() {
    // `program_` is null when the test never launched the program.
    if (program_ && !program_->ended()) {
        EXPECT_TRUE(runner_->closeProgram()) << "the program did not end";
    }
    // The runner was built on *program_, so it goes first.
    runner_.reset();
    program_.reset();
    platform::hw::Board::instance().reset(platform::hw::kChipEcDa);
    platform::DeviceFolder::setRoot({});
}

void ProgramFixture::prepareDevice() {
    emulator::prepareDeviceFolder(options.deviceFolder, platform::toUtf16(options.programPath),
                                  options.screen);
}

void ProgramFixture::bringUp() { processIds = emulator::bringUpDevice(options); }

void ProgramFixture::launch() {
    program_ = std::make_unique<emulator::ProgramRun>();
    runner_ = std::make_unique<emulator::ScriptRunner>(*program_, runnerSettings);
    steps("");
}

void ProgramFixture::start() {
    bringUp();
    launch();
}

void ProgramFixture::steps(std::string_view script) {
    const std::vector<emulator::ScriptStep> parsed = emulator::parseScript(script);
    for (const emulator::ScriptStep& step : parsed) runner_->runStep(step);
    // The added wait carries the line number of the last step, or 0 for an empty script; launch()
    // uses that empty script just to wait.
    runner_->runStep({parsed.empty() ? 0 : parsed.back().line, emulator::WaitIdleStep{}});
}

int ProgramFixture::finish(std::string_view script) {
    runner_->run(emulator::parseScript(script));
    // The script must have ended the program, since the exit code is read without a check for its
    // presence.
    return *program_->exitCode();
}

fs::path ProgramFixture::hostPath(std::u16string_view devicePath) const {
    const platform::HostPath resolved = platform::DeviceFolder::resolve(devicePath);
    // A path that does not resolve fails the test but does not stop it; the caller still gets
    // `path`.
    EXPECT_TRUE(resolved.ok()) << platform::toUtf8(devicePath);
    return resolved.path;
}

fs::path ProgramFixture::programDirectory() const {
    return hostPath(emulator::programDirectory(platform::toUtf16(options.programPath)));
}

HWND ProgramFixture::mainWindow() const {
    const CWnd* main = AfxGetMainWnd();
    return main == nullptr ? nullptr : main->m_hWnd;
}

HWND ProgramFixture::pathField() const { return GetDlgItem(mainWindow(), kPathFieldId); }

std::u16string ProgramFixture::pathFieldText() const {
    WCHAR text[300] = {};
    GetWindowTextW(pathField(), text, 300);
    return text;
}

POINT ProgramFixture::onScreen(int clientX, int clientY) const {
    POINT point{clientX, clientY};
    ClientToScreen(mainWindow(), &point);
    return point;
}

std::string ProgramFixture::at(int clientX, int clientY) const {
    const POINT point = onScreen(clientX, clientY);
    return std::to_string(point.x) + " " + std::to_string(point.y);
}

int ProgramFixture::pixelsDifferingFrom(const emulator::RgbImage& skin,
                                        const emulator::PixelRect& area) const {
    const std::vector<std::uint16_t> screen = platform::Screen::pixels();
    const int width = platform::Screen::width();
    const int height = platform::Screen::height();
    const POINT origin = onScreen(0, 0);
    int differing = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const int screenX = origin.x + x;
            const int screenY = origin.y + y;
            if (kPathFieldRect.contains(x, y) || screenX >= width || screenY >= height ||
                x >= skin.width() || y >= skin.height())
                continue;
            // The skin's colours are reduced like the screen's before comparing, so the match can
            // be exact.
            if (screen[static_cast<std::size_t>(screenY * width + screenX)] != to565(skin.at(x, y)))
                ++differing;
        }
    }
    return differing;
}

void ProgramFixture::expectButtonsDrawn(int pressedButton) const {
    const int width = options.screen.width;
    const int height = options.screen.height;
    emulator::RgbImage expected = emulator::drawSkin(width, height, emulator::ButtonLook::released);
    if (pressedButton >= 0) {
        const auto pressed = emulator::drawSkin(width, height, emulator::ButtonLook::pressed);
        const emulator::PixelRect& r = emulator::kSkinButtons[pressedButton].rect;
        // The button is clipped to the screen size, since its rectangle may reach past a smaller
        // screen.
        for (int y = r.top; y < std::min(r.bottom, height); ++y)
            for (int x = r.left; x < std::min(r.right, width); ++x)
                expected.set(x, y, pressed.at(x, y));
    }
    RECT client{};
    GetClientRect(mainWindow(), &client);
    EXPECT_EQ(pixelsDifferingFrom(expected, {0, 0, client.right, client.bottom}), 0)
        << "pressed button " << pressedButton;
}

}  // namespace apptest
