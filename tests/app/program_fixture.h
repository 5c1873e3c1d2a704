// A fixture that runs the program on a fresh emulated device in a temporary folder, the way the
// `tindral` executable does: the device is brought up from `options`, the program runs on its
// own thread and the test drives it with script lines through the emulator's runner, then looks
// at what the user sees (message boxes, screen pixels) and at the device folder. TearDown
// closes a program that is still running, as a user would, and checks that it ended.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/default_pictures.h"
#include "emulator/temporary_folder.h"
#include "device/emulated_device.h"
#include "options/options.h"
#include "platform/message_boxes.h"
#include "program/program_run.h"
#include "program/script_runner.h"
#include "windows.h"

namespace apptest {

// The refusal of the flash partition, at start-up and when browsing, with its full-width
// characters.
inline const std::u16string kFlashDiskWarning =
    u"The Path of software to run is error\u3002\r\nMake sure the software is not "
    u"under\u201cFlashDisk\u201ddirectory\uff01";

class ProgramFixture : public testing::Test {
  protected:
    ProgramFixture();
    void TearDown() override;

    // Creates the device folder (with its defaults) without starting the program, so that a
    // test can change it first.
    void prepareDevice();
    // Brings the device up from `options` without starting the program.
    void bringUp();
    // Starts the program on the device brought up; returns once it is idle.
    void launch();
    // bringUp() and launch().
    void start();
    // Runs script lines against the running program (which may go on running), then waits
    // until it is idle again.
    void steps(std::string_view script);
    // Runs script lines after which the program must have ended, and returns its exit code.
    int finish(std::string_view script);

    // The host file or folder behind a device path.
    std::filesystem::path hostPath(std::u16string_view devicePath) const;
    std::filesystem::path driverLibrary() const { return hostPath(u"\\Windows\\quorvel.dll"); }
    std::filesystem::path programDirectory() const;

    // The main dialog, its picture path field and the field's text.
    HWND mainWindow() const;
    HWND pathField() const;
    std::u16string pathFieldText() const;
    // A point in the main dialog's client area on the screen.
    POINT onScreen(int clientX, int clientY) const;
    std::string at(int clientX, int clientY) const;  // "X Y" of that point, for script lines

    std::vector<platform::MessageBoxRecord> boxes() const {
        return platform::MessageBoxes::shown();
    }

    // Pixels of the main dialog's client rectangle `area` on the screen that differ from
    // `skin` at the same client place (the path field's rectangle and what lies off the screen
    // are not compared).
    int pixelsDifferingFrom(const emulator::RgbImage& skin, const emulator::PixelRect& area) const;
    // The screen shows the released skin everywhere in the client area, except the pressed
    // skin in the button `pressedButton` (-1: none).
    void expectButtonsDrawn(int pressedButton) const;

    emulator::EmulatorOptions options;
    // How long each step may wait for the program (set before start()).
    emulator::RunnerSettings runnerSettings;
    std::vector<DWORD> processIds;

  private:
    emulator::TemporaryFolder folder_;
    std::unique_ptr<emulator::ProgramRun> program_;
    std::unique_ptr<emulator::ScriptRunner> runner_;
};

// Every file and folder below `folder` with its size, as "relative/path size" lines.
std::vector<std::string> listing(const std::filesystem::path& folder);
// Reads a whole host file.
std::vector<std::uint8_t> readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view content);
std::uint16_t to565(emulator::Rgb colour);

}  // namespace apptest
