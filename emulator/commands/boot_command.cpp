/*
 * Turns the command line into options, opens a device session, reads the flash and builds a 16-bit
 * BMP in memory from the result. That file goes on the session's storage card, and its device path
 * is typed into the running program, whose preview is then saved as the PNG. Everything up to the
 * placed file runs inside one set-up step whose failure ends the command before the program
 * starts. The session has to outlive each program start, since the program reads the picture
 * through it.
 */
#include "commands/boot_command.h"

#include <iostream>
#include <optional>
#include <vector>

#include "commands/subcommand_entry.h"
#include "device/device_files.h"
#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "device/setup_failure.h"
#include "device/flash_reader.h"
#include "device/interrupts.h"
#include "output/flash_time_report.h"
#include "output/host_files.h"
#include "platform/screen.h"
#include "program/program_driver.h"
#include "program/program_run.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// The session part is filled by the option reader shared with the other commands; output stays
// empty until a name that is not empty is given.
struct BootOptions {
    EmulatorOptions session;
    std::string output;
};

std::string usageText() {
    return "Usage: tindral boot --device DIR [options] OUT.png\n"
           "Saves the screen the device shows while it boots: the picture the flash holds, shown\n"
           "by the program's own preview window, on a copy-on-write view of the device (the\n"
           "folder is not changed; it must exist unless --create is given). A flash without a\n"
           "readable picture gives the screen of a device without one.\n"
           "\n"
           "  -h, --help             this text\n"
           "\n" +
           sessionOptionsHelp() +
           "\n"
           "Exit status: 0 the screen was saved; 1 the device cannot be set up; 2 bad command\n"
           "line; 4 the program did not show its preview.\n";
}

// A ready picture file of the stored picture: the 54-byte header the program reads, with 16
// bits a pixel and no compression, then the pixels as stored, top row first.
std::vector<std::uint8_t> readyFile(int width, int height,
                                    const std::vector<std::uint16_t>& pixels) {
    // Two bytes a pixel: 384,000 pixels give 768,000 bytes here and a file size of 768,054 in the
    // header.
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(pixels.size() * 2);
    std::vector<std::uint8_t> bytes(54, 0);
    // Stores a value low byte first, as the BMP header wants it whatever the host's byte order:
    // 768,054 is 0x000BB836 and goes out as 36 B8 0B 00. Fields that are not put stay zero from
    // the vector's fill, among them the compression field at offset 30.
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54 + pixelBytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 16, 2);
    put(34, pixelBytes, 4);
    for (std::uint16_t pixel : pixels) {
        bytes.push_back(static_cast<std::uint8_t>(pixel));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> bootPicture(const FlashReport& report) {
    // The optional is tested before it is dereferenced, and the message below asks the same
    // questions in the same order, so it names the first one that failed.
    if (report.picture && report.picture->plausible() && report.picture->readable)
        return readyFile(report.picture->width, report.picture->height, report.picture->pixels);
    std::cerr << "tindral: the flash holds no readable picture ("
              << (!report.picture                ? report.areaProblem
                  : !report.picture->plausible() ? std::string("its header is not plausible")
                                                 : std::string("a sector of it does not read"))
              << "); the screen is what a device without one shows\n";
    // No pixels leaves the bare 54-byte header, with width, height and pixel size all zero.
    return readyFile(0, 0, {});
}

BootOptions parse(std::span<const std::string> arguments, bool& help) {
    BootOptions options;
    bool outputGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        if (!reader.nextIsOption()) {
            if (outputGiven)
                throw UsageError("one OUT.png; '" + reader.positional() + "' is too many");
            options.output = reader.positional();
            // An empty name does not count as given: a later name is still accepted, and without
            // one the check after the loop refuses the command line.
            outputGiven = !options.output.empty();
            continue;
        }
        const std::string_view option = reader.option();
        if (option == "-h" || option == "--help") {
            reader.noValue(option);
            help = true;
        } else if (!readSessionOption(reader, option, kAllSessionOptions, options.session)) {
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Both checks are skipped for help, so that --help works without a file name or a usable
    // device.
    if (!help && !outputGiven) throw UsageError("boot needs the OUT.png file");
    if (!help) checkSessionOptions(options.session);
    return options;
}

int run(BootOptions options) {
    // Set before the session is made from these options, and whatever the command line said.
    options.session.snapshot = true;
    // Optional, so that set-up can create it inside the lambda while it lives on through the
    // program's starts, and so that it can be ended by hand before a hard exit.
    std::optional<DeviceSession> session;
    std::string devicePath;
    platform::hw::SimTime readTime = 0;
    const auto setUp = [&] {
        // The session comes first: the flash is read through the device it sets up, and the file
        // is placed on its storage card.
        session.emplace(options.session, SessionKind::program, std::cerr);
        const FlashReport report = readFlash();
        readTime = report.readTime;
        const std::vector<std::uint8_t> file = bootPicture(report);
        devicePath = placeOnStorageCard(*session, "boot picture.bmp", [&](const fs::path& host) {
            writeWholeFile(host, Placement::newName, [&](int fd, const fs::path& name) {
                writeAll(fd, file.data(), file.size(), name);
            });
        });
    };
    if (const auto failed = failureOf(setUp, std::cerr)) return *failed;

    // A device whose last update was cut still holds the driver file, and the program's first
    // start ends with "Release file failed" (deleting it); the user starts it again.
    for (int start = 1;; ++start) {
        // Each start gets a fresh run and driver. The driver is declared second because it works
        // on the run, so it is destroyed first.
        ProgramRun program;
        ProgramDriver driver(program, session->timeoutMs(), std::cerr);
        const bool started = driver.passStartUp(false);
        // Each step needs the one before it, and the chain stops at the first that fails; the
        // picture's path must be typed before preview is pressed.
        const bool shown = started && driver.typePicturePath(devicePath) &&
                           driver.press(MainButton::preview) && driver.childDialogShown();
        // Saved while the preview is still up, before Escape is sent. Nothing is written when no
        // preview was shown.
        const bool saved = shown && platform::Screen::savePng(options.output);
        if (shown) driver.pressEscape();
        driver.close();
        if (!program.ended()) {
            std::cerr << "tindral: the program does not end; stopping it\n";
            // _Exit runs no destructors, so the session is ended here by hand and the error stream
            // flushed.
            session.reset();
            std::cerr.flush();
            std::_Exit(shown && saved ? kExitOk : kExitUpdateFailed);
        }
        // Just the first start may be repeated, and only if the program ended by itself; a second
        // failure falls through to the message below.
        if (!started && program.ended() && start == 1) continue;
        if (!shown) {
            std::cerr << "tindral: the program did not show its preview: " << driver.problem()
                      << '\n';
            return kExitUpdateFailed;
        }
        if (!saved) {
            std::cerr << "tindral: cannot write " << options.output << '\n';
            return kExitDeviceSetupFailed;
        }
        printReadTime(readTime, std::cout);
        return kExitOk;
    }
}

}  // namespace

// The options live out here because one lambda fills them and the other runs on them.
int bootCommand(std::span<const std::string> arguments) {
    BootOptions options;
    return enterSubcommand({"boot", usageText,
                            [&](std::span<const std::string> given) {
                                bool help = false;
                                options = parse(given, help);
                                return help;
                            },
                            [&] {
                                catchInterrupts();
                                return run(options);
                            }},
                           arguments);
}

}  // namespace emulator
