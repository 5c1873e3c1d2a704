/*
 * Turns a command line into options and carries out one update with them: it checks the host
 * picture, opens a device session, puts the picture on the storage card, lets takeUpdateSteps
 * drive the program and reports as text or JSON. Two callbacks set before the steps cover runs
 * that stop midway, a halt of the session and the program ending itself. Both report from the
 * boxes recorded so far, since the steps' result does not exist yet. Counters and flash time come
 * from the one Board instance of this process.
 */
#include "commands/update_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "commands/picture_argument.h"
#include "commands/subcommand_entry.h"
#include "device/device_folder_setup.h"
#include "device/device_files.h"
#include "device/device_session.h"
#include "device/interrupts.h"
#include "device/setup_failure.h"
#include "program/scripted_run.h"
#include "output/flash_time_report.h"
#include "output/host_files.h"
#include "output/json_writer.h"
#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/message_boxes.h"
#include "platform/text.h"
#include "program/program_run.h"
#include "program/program_driver.h"
#include "program/update_steps.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// The program converts a picture that is not ready into a surface of 240 x 320 pixels on every
// screen, placed for the real one: on another size part or all of a converted picture is stored
// black.
void warnOfTheConversionSurface(const ScreenSize& screen, std::ostream& errors) {
    // A default ScreenSize is the one screen the surface fits, so nothing is said for it.
    if (screen == ScreenSize{}) return;
    errors << "tindral: warning: the program converts a picture into a 240 x 320 surface whatever "
              "the screen; on this "
           << screen.width << " x " << screen.height
           << " screen a converted picture is stored black where its place lies outside that "
              "surface\n";
}

// Every box the program has shown so far, answered or open.
UpdateSteps shownSoFar() {
    // Reads the process-wide record of boxes, so the callbacks can use it while takeUpdateSteps
    // has not returned. Only the messages are filled in; the other members keep their defaults.
    UpdateSteps shown;
    for (const platform::MessageBoxRecord& box : platform::MessageBoxes::shown())
        shown.messages.push_back({platform::toUtf8(box.caption), platform::toUtf8(box.text)});
    return shown;
}

void printMessages(const std::vector<ShownMessage>& messages, std::ostream& out) {
    for (const ShownMessage& message : messages) {
        std::string text;
        for (std::size_t i = 0; i < message.text.size(); ++i) {
            // A line break inside a box text becomes a new line indented by two spaces, so
            // continuation lines stand apart from captions: "a\r\nb" prints as "a", then "  b". At
            // the last character compare sees one character only, so a trailing lone "\r" is
            // copied as it is.
            if (message.text.compare(i, 2, "\r\n") == 0) {
                text += "\n  ";
                ++i;
            } else {
                text += message.text[i];
            }
        }
        out << message.caption << ": " << text << '\n';
    }
}

void writeCounters(JsonWriter& json) {
    // One copy of the counters is taken first, so that the seven numbers written belong to the
    // same moment.
    const platform::hw::Counters counters = platform::hw::Board::instance().counters();
    json.key("counters").beginObject();
    json.key("register_accesses").value(std::uint64_t{counters.registerAccesses});
    json.key("status_polls").value(std::uint64_t{counters.statusPolls});
    json.key("pages_read").value(std::uint64_t{counters.pagesRead});
    json.key("programs_started").value(std::uint64_t{counters.programsStarted});
    json.key("pages_programmed").value(std::uint64_t{counters.pagesProgrammed});
    json.key("erases_started").value(std::uint64_t{counters.erasesStarted});
    json.key("blocks_erased").value(std::uint64_t{counters.blocksErased});
    json.endObject();
}

void printJson(int status, const UpdateSteps& result, std::optional<int> exitCode,
               std::ostream& out) {
    JsonWriter json;
    json.beginObject();
    json.key("status").value(status);
    json.key("message_boxes").beginArray();
    for (const ShownMessage& message : result.messages)
        json.beginObject()
            .key("caption")
            .value(message.caption)
            .key("text")
            .value(message.text)
            .endObject();
    json.endArray();
    // The key is written in every report, with null when there is no exit code, so readers need
    // not test for its presence.
    json.key("program_exit_code");
    if (exitCode)
        json.value(*exitCode);
    else
        json.null();
    writeCounters(json);
    writeFlashTime(json, platform::hw::Board::instance().nandTime());
    json.endObject();
    // Flushed at once, so a reader on a pipe gets the whole object without waiting for the process
    // to end.
    out << json.text() << '\n' << std::flush;
}

}  // namespace

// Reads options and the picture in any order. Checks that need the whole line, such as a missing
// picture, wait until the loop is done.
UpdateCommandLine parseUpdateCommandLine(std::span<const std::string> arguments) {
    UpdateCommandLine line;
    UpdateOptions& options = line.options;
    bool pictureGiven = false;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        if (!reader.nextIsOption()) {
            takePictureArgument(reader, options.picture, pictureGiven);
            continue;
        }
        const std::string_view option = reader.option();
        if (option == "--help" || option == "-h") {
            reader.noValue(option);
            line.helpRequested = true;
        } else if (option == "--cancel-processes") {
            reader.noValue(option);
            options.cancelProcesses = true;
        } else if (option == "--json") {
            reader.noValue(option);
            options.json = true;
        } else if (!readSessionOption(reader, option, kAllSessionOptions, options.session)) {
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Help comes before the checks below, so "--help" works without a picture. An unknown option
    // still throws, because the loop has read every argument by now.
    if (line.helpRequested) return line;
    // An empty argument counts as given but names no file, so it is refused like a missing one.
    if (!pictureGiven || options.picture.empty())
        throw UsageError("update needs the PICTURE file to put on the device");
    checkSessionOptions(options.session);
    return line;
}

std::string updateUsageText() {
    return "Usage: tindral update --device DIR [options] PICTURE\n"
           "Updates the boot picture with the host file PICTURE (BMP, JPEG, PNG or GIF): the\n"
           "file is put in \\Storage Card, the program is started, the picture's path typed\n"
           "into its path field and the update button tapped; every message box is printed\n"
           "and answered OK. The file is removed from the device afterwards.\n"
           "\n"
           "  --cancel-processes     answer Cancel when the program asks to close processes\n"
           "                         running from \\FlashDisk (default: OK)\n"
           "  --json                 report as one JSON object: status, message_boxes,\n"
           "                         program_exit_code, counters\n"
           "  -h, --help             this text\n"
           "\n" +
           sessionOptionsHelp() +
           "\n"
           "Exit status: 0 the program reported success; 1 the device cannot be set up; 2 bad\n"
           "command line or picture file; 4 the update failed; 5 power was cut.\n";
}

int runUpdate(const UpdateOptions& options, std::ostream& out, std::ostream& errors) {
    // Optional because it is built inside setUp, where a failure can be caught, and because two
    // paths below destroy it before the function ends.
    std::optional<DeviceSession> session;
    std::string devicePath;
    const auto setUp = [&] {
        // The order matters: a bad picture is refused before any session is opened, and the
        // storage card can be filled only once the session exists. Only the file name of the host
        // path is carried over to the device.
        checkHostPicture(options.picture, true);
        session.emplace(options.session, SessionKind::program, errors);
        devicePath =
            placeOnStorageCard(*session, fs::path(options.picture).filename().string(),
                               [&](const fs::path& host) { copyToNewFile(options.picture, host); });
    };
    if (const auto failed = failureOf(setUp, errors)) return *failed;

    warnOfTheConversionSurface(options.session.screen, errors);

    // Power cut or image error: what the program showed until then, then the session's line.
    session->onHalt([&](int status, const std::string&) {
        // A halted run has no exit code to give, so the JSON carries null.
        if (options.json)
            printJson(status, shownSoFar(), std::nullopt, out);
        else
            printMessages(shownSoFar().messages, out);
    });
    // The program ending itself (as it does without its skins, after saying so): what it
    // showed, then its exit code.
    ProgramRun program([&](int code) {
        // Ending early is a failure whatever the code: even exit code 0 gives kExitUpdateFailed,
        // because the steps were not completed.
        if (options.json) {
            printJson(kExitUpdateFailed, shownSoFar(), code, out);
        } else {
            printMessages(shownSoFar().messages, out);
            reportProgramExit(out, code);
            errors << "tindral: the update failed: the program ended itself (exit code " << code
                   << ")\n";
        }
        // Destroys the session by hand, so its cleanup is done before the status is handed back.
        session.reset();
        return kExitUpdateFailed;
    });
    const UpdateSteps result =
        takeUpdateSteps(program, devicePath, options.cancelProcesses, session->timeoutMs(), errors);
    // From here on the program's end is no longer an early one. With the callback left in place,
    // it could print a second report and turn a success into a failure.
    program.forgetSelfExit();

    const std::optional<int> exitCode = program.exitCode();
    // Worked out once, so the status in the JSON and the one returned agree.
    const int status = updateStatus(result.succeeded, result.problem);
    if (options.json) {
        printJson(status, result, exitCode, out);
    } else {
        printMessages(result.messages, out);
        if (exitCode) reportProgramExit(out, *exitCode);
        printFlashTime(platform::hw::Board::instance().nandTime(), out);
        // Verbose text is left out in JSON mode, where the output must stay a single object.
        if (session->options().verbose) session->reportVerbose(out);
    }
    // A step that went wrong outranks what the boxes said. Without one, the last box is taken as
    // the reason, for instance "Release file failed". These lines go to the error stream in JSON
    // mode too.
    if (!result.problem.empty()) {
        errors << "tindral: the update failed: " << result.problem << '\n';
    } else if (!result.succeeded) {
        errors << "tindral: the update failed: "
               << (result.messages.empty() ? std::string("the program reported nothing")
                                           : result.messages.back().text)
               << '\n';
    }
    // Returning normally would run destructors while the program is still going. std::_Exit runs
    // none and writes out no buffers, so the session is destroyed and std::cout flushed by hand
    // first.
    if (!program.ended()) {
        errors << "tindral: the program does not end; stopping it\n";
        session.reset();
        std::cout.flush();
        std::_Exit(status);
    }
    return status;
}

// (true, "") gives kExitOk; (true, some problem) and (false, "") both give kExitUpdateFailed.
int updateStatus(bool sawSuccess, const std::string& problem) {
    return sawSuccess && problem.empty() ? kExitOk : kExitUpdateFailed;
}

int updateCommand(std::span<const std::string> arguments) {
    // Filled by the parsing callback and read by the running one, so it must outlive both.
    UpdateCommandLine line;
    return enterSubcommand({"update", updateUsageText,
                            [&](std::span<const std::string> given) {
                                line = parseUpdateCommandLine(given);
                                return line.helpRequested;
                            },
                            [&] {
                                // Set up after parsing, when there is a run to interrupt, and
                                // before runUpdate touches the device folder.
                                catchInterrupts();
                                return runUpdate(line.options, std::cout, std::cerr);
                            }},
                           arguments);
}

}  // namespace emulator
