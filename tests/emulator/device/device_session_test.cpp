// The device session every subcommand sets up: the image and its chip record, the lock, the
// refusals (links, folders that are files, images of another size), and the platform state it
// leaves (screen, program path, processes).
#include "device/device_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "device/flash_reader.h"
#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/module.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "emulator/temporary_folder.h"
#include "output/host_files.h"
#include "tlhelp32.h"
#include "windows.h"
#include "support/same_bytes.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;
using testsupport::sameBytes;

// Holds options for a small new device, which the tests alter before they build a session. The
// lock lasts as long as the session, so many tests build one in its own braces and go on after it
// has ended. The Board is a process-wide instance that outlives the session, which lets them read
// pages afterwards.
class DeviceSessionTest : public testing::Test {
  protected:
    DeviceSessionTest() {
        options.deviceFolder = folder_.path() / "device";
        options.createDevice = true;
        options.chip = hw::kChipEcF1;  // the smallest image
        options.chipGiven = true;
        options.quiet = true;
    }
    void TearDown() override {
        hw::Board::instance().reset(hw::kChipEcDa);  // lets go of the image file
        platform::DeviceFolder::setRoot({});
    }
    fs::path image() const { return options.deviceFolder / kNandImageName; }
    fs::path record() const { return options.deviceFolder / kChipRecordName; }

    // The message of the DeviceSetupError that setting up a session throws.
    std::string refusal(SessionKind kind = SessionKind::program) {
        // The session lives only inside this block, so one that is accepted against expectation
        // has ended before the failure is recorded.
        try {
            DeviceSession session(options, kind, errors);
        } catch (const DeviceSetupError& error) {
            return error.what();
        }
        // This records a failure without stopping the test. The empty text returned then makes the
        // caller's search for a message fail as well.
        ADD_FAILURE() << "the session was set up";
        return {};
    }

    EmulatorOptions options;
    // Collects what a session reports while it runs; the text of a refusal comes from the
    // exception instead.
    std::ostringstream errors;
    TemporaryFolder folder_;
};

struct NewImage {
    const char* name;
    ImageLayout layout;
    bool bootLoaderWritten;  // page 0 holds the boot loader's first page, marked read-only
};

// GoogleTest finds this by argument type and prints the row's name instead of its raw bytes.
void PrintTo(const NewImage& row, std::ostream* out) { *out << row.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NewImageTest : public DeviceSessionTest, public testing::WithParamInterface<NewImage> {};

TEST_P(NewImageTest, IsSizedForTheChipRecordedAndHoldsItsLayout) {
    options.layout = GetParam().layout;
    { DeviceSession session(options, SessionKind::program, errors); }
    // The size is counted in raw pages, so the bytes that follow each page's data are part of the
    // file.
    EXPECT_EQ(fs::file_size(image()), hw::kChipEcF1.pages() * hw::kRawPageBytes);
    EXPECT_STREQ(hw::Board::instance().chip().name, "EC F1");
    const hw::RawPage first = hw::Board::instance().readPage(0);
    EXPECT_EQ(first != hw::erasedPage(), GetParam().bootLoaderWritten);
    // The mark is the second byte after the page's data: 0xFC when the boot loader was written,
    // 0xFF when the page is still erased.
    EXPECT_EQ(first[hw::kPageDataBytes + 1], GetParam().bootLoaderWritten ? 0xFC : 0xFF);
    // Two samples that must be erased in both layouts: the first page of block 17 and the last
    // page of the chip.
    for (std::size_t page : {17 * hw::kPagesPerBlock, hw::kChipEcF1.pages() - 1})
        EXPECT_TRUE(sameBytes(hw::erasedPage(), hw::Board::instance().readPage(page))) << page;
    // The file is read directly and not through readChipRecord(), which pins down its form on
    // disk.
    std::ifstream recorded(record());
    std::string line;
    std::getline(recorded, line);
    EXPECT_EQ(line, "EC F1");
    // No name with ".new-" in it may outlast the set-up, whether for the image or for the record.
    for (const auto& entry : fs::directory_iterator(options.deviceFolder))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos)
            << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Layouts, NewImageTest,
                         testing::Values(NewImage{"Shared", ImageLayout::shared, true},
                                         NewImage{"Empty", ImageLayout::empty, false}),
                         [](const testing::TestParamInfo<NewImage>& info) {
                             return info.param.name;
                         });

TEST_F(DeviceSessionTest, ExistingImageIsUsedAsItIsWithTheRecordedChip) {
    { DeviceSession session(options, SessionKind::program, errors); }
    // The first and the last byte of the raw page are changed, so a page stored or read back short
    // would be noticed at either end.
    hw::RawPage page = hw::erasedPage();
    page[0] = 0x12;
    page[hw::kRawPageBytes - 1] = 0x34;
    hw::Board::instance().writePage(5, page);
    // The board lets go of the image here, so page 5 has to come back from the file below.
    // createDevice is still set for the second session, yet the image is not made anew.
    hw::Board::instance().reset(hw::kChipEcDa);

    options.chipGiven = false;
    DeviceSession session(options, SessionKind::program, errors);
    EXPECT_STREQ(session.chip().name, "EC F1");
    EXPECT_TRUE(sameBytes(page, hw::Board::instance().readPage(5)));
}

TEST_F(DeviceSessionTest, ChipOtherThanTheRecordedOneIsRefusedNamingBoth) {
    { DeviceSession session(options, SessionKind::program, errors); }
    // chipGiven is still true from the fixture, so this chip is a demand that conflicts with the
    // record.
    options.chip = hw::kChip2cAa90;
    const std::string message = refusal();
    EXPECT_NE(message.find("\"EC F1\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"2C AA 90\""), std::string::npos) << message;
}

TEST_F(DeviceSessionTest, ImageWithoutRecordTakesTheChipGivenOrEcDa) {
    fs::create_directories(options.deviceFolder);
    { std::ofstream(image(), std::ios::binary).close(); }
    // Growing an empty file gives the full size at once, filled with zeros instead of erased
    // bytes. The session accepts it, because the size is what has to match the chip.
    fs::resize_file(image(), hw::kChipEcDa.pages() * hw::kRawPageBytes);
    options.chip = hw::kChipEcDa;
    options.chipGiven = false;
    { DeviceSession session(options, SessionKind::program, errors); }
    // The name is a C string, so one side is made a std::string to compare the text and not the
    // pointers.
    EXPECT_EQ(readChipRecord(options.deviceFolder)->name, std::string("EC DA"));

    // The session above wrote a record. Left in place, it would cause the next one, which asks for
    // another chip, to be refused. The image stays, so its size has to suit both chips.
    fs::remove(record());
    options.chip = hw::kChip2cAa90;
    options.chipGiven = true;
    { DeviceSession session(options, SessionKind::program, errors); }
    EXPECT_EQ(readChipRecord(options.deviceFolder)->name, std::string("2C AA 90"));
}

TEST_F(DeviceSessionTest, RecordThatNamesNoChipIsRefused) {
    fs::create_directories(options.deviceFolder);
    std::ofstream(record()) << "EC DB\n";
    EXPECT_NE(refusal().find("names no known chip ('EC DB'"), std::string::npos);
    // An unreadable record is not overruled by the chip given in the options, and the refusal
    // comes before an image is made.
    EXPECT_FALSE(fs::exists(image()));
}

TEST_F(DeviceSessionTest, ImageOfAnotherSizeIsRefusedAndKept) {
    fs::create_directories(options.deviceFolder);
    std::ofstream(image()) << "too short";
    const std::string message = refusal();
    EXPECT_NE(message.find(image().string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(hw::kChipEcF1.pages() * hw::kRawPageBytes)),
              std::string::npos)
        << message;
    // The nine characters of "too short" are still there: the file is neither grown nor replaced,
    // and no record is written for it.
    EXPECT_EQ(fs::file_size(image()), 9u);
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(DeviceSessionTest, SymbolicLinkImageIsRefusedNotFollowed) {
    { DeviceSession session(options, SessionKind::program, errors); }
    // The board drops the image before it is moved. Its chip now also serves as a marker: the last
    // check finds EC DA still set, so a refused session has not touched the board.
    hw::Board::instance().reset(hw::kChipEcDa);
    const fs::path elsewhere = folder_.path() / "elsewhere.bin";
    fs::rename(image(), elsewhere);
    // The link leads to a complete image and the record is still valid, which leaves the link
    // itself as the reason to refuse.
    fs::create_symlink(elsewhere, image());
    for (SessionKind kind : {SessionKind::program, SessionKind::readOnly})
        EXPECT_NE(refusal(kind).find("is a symbolic link"), std::string::npos);
    EXPECT_EQ(hw::Board::instance().chip().name, std::string("EC DA"));
}

TEST_F(DeviceSessionTest, FolderThatIsAFileIsRefused) {
    std::ofstream(options.deviceFolder) << "a file";
    EXPECT_NE(refusal().find("is not a folder"), std::string::npos);
    EXPECT_NE(refusal(SessionKind::readOnly).find("is not a folder"), std::string::npos);
}

// A mistyped --device must not become a new blank device: without --create every kind of
// session refuses, names the folder and says how to make one, and makes nothing.
TEST_F(DeviceSessionTest, WithoutCreateOnlyAnExistingDeviceIsUsed) {
    options.createDevice = false;
    struct Kind {
        SessionKind kind;
        bool snapshot;
    };
    // Each kind goes through two stages: first the folder is absent, then it exists but is empty.
    // The messages differ, and neither stage may create anything.
    for (const Kind kind : {Kind{SessionKind::program, false}, Kind{SessionKind::program, true},
                            Kind{SessionKind::readOnly, false}}) {
        options.snapshot = kind.snapshot;
        fs::remove_all(options.deviceFolder);
        const std::string missing = refusal(kind.kind);
        EXPECT_NE(missing.find("there is no device folder " + options.deviceFolder.string()),
                  std::string::npos)
            << missing;
        EXPECT_NE(missing.find("make one with --create"), std::string::npos) << missing;
        EXPECT_FALSE(fs::exists(options.deviceFolder));
        fs::create_directories(options.deviceFolder);
        EXPECT_NE(refusal(kind.kind).find("has no NAND image"), std::string::npos);
        // An empty folder shows that the refusal left no lock file, record or system folder
        // behind.
        EXPECT_TRUE(fs::is_empty(options.deviceFolder));
    }
}

TEST_F(DeviceSessionTest, CreateMakesTheDeviceAndSaysWhatItMade) {
    // Two levels are missing here, so the parent has to be created as well.
    const fs::path folder = options.deviceFolder / "deeper";
    options.deviceFolder = folder;
    options.layout = ImageLayout::empty;
    { DeviceSession session(options, SessionKind::readOnly, errors); }
    // The notice appears although the fixture sets quiet, and a read-only session may make a
    // device too when createDevice is set.
    EXPECT_EQ(errors.str(), "tindral: made the device folder " + folder.string() +
                                ": chip \"EC F1\", 138412032 bytes of flash, erased\n");
    EXPECT_EQ(fs::file_size(folder / kNandImageName), 138412032u);
    // Emptied so that the next check sees only what the second session writes.
    errors.str({});
    { DeviceSession again(options, SessionKind::program, errors); }
    EXPECT_EQ(errors.str(), "") << "an existing device is not made again";
}

// The stand-in refuses writes to a file without owner write permission for root too; a run that
// writes the flash treats nand.bin the same, and one with a second hard link (which may lie
// outside the folder) as well. Readers and snapshots leave the image alone and may use it.
TEST_F(DeviceSessionTest, AnImageTheRunMustNotWriteIsRefusedForWritingRunsOnly) {
    { DeviceSession made(options, SessionKind::program, errors); }
    // In the loop below, test.refusal is the expected part of the message, while refusal() is the
    // fixture's method.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* refusal;
    };
    const fs::path otherName = options.deviceFolder.parent_path() / "elsewhere.bin";
    const Case cases[] = {
        {"read-only",
         [&] {
             fs::permissions(
                 image(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                 fs::perm_options::remove);
         },
         "is read-only"},
        {"hard link", [&] { fs::create_hard_link(image(), otherName); }, "has 2 hard links"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.prepare();
        // Taken after the preparation, so the comparison further down covers just the refused run,
        // the snapshot and the reader.
        const auto before = fs::last_write_time(image());
        EXPECT_NE(refusal().find(test.refusal), std::string::npos);
        options.snapshot = true;
        { DeviceSession snapshot(options, SessionKind::program, errors); }
        { DeviceSession reader(options, SessionKind::readOnly, errors); }
        options.snapshot = false;
        EXPECT_EQ(fs::last_write_time(image()), before);
        // Both cases are undone each time, and either step does nothing where it does not apply.
        // Without this the image would still be read-only when the hard link case starts.
        fs::permissions(image(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove(otherName);
    }
}

// A $TMPDIR that names no folder is an error of the set-up with a message, not an exception
// that ends the process.
TEST_F(DeviceSessionTest, SnapshotWithoutATemporaryFolderIsRefusedWithItsName) {
    { DeviceSession made(options, SessionKind::program, errors); }
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv() may invalidate the text that getenv() returned; afterwards the
    // pointer is only compared with null.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", (options.deviceFolder / "no such folder").c_str(), 1);
    options.snapshot = true;
    const std::string refused = refusal();
    // An unset variable differs from an empty one, so it is removed again if it was not there
    // before.
    if (saved != nullptr)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_NE(refused.find("no such folder: No such file or directory (TMPDIR)"), std::string::npos)
        << refused;
}

TEST_F(DeviceSessionTest, OneRunAtATimeButReadersShare) {
    // The optional allows the first session to be ended in the middle of the test, which frees the
    // lock for the readers.
    std::optional<DeviceSession> run;
    run.emplace(options, SessionKind::program, errors);
    // Both sessions belong to the same process, so the lock has to keep them apart there too, not
    // only between processes.
    EXPECT_NE(refusal().find("is in use by another tindral"), std::string::npos);
    EXPECT_NE(refusal(SessionKind::readOnly).find("is in use by another tindral"),
              std::string::npos);
    run.reset();

    DeviceSession reader(options, SessionKind::readOnly, errors);
    { DeviceSession secondReader(options, SessionKind::readOnly, errors); }
    // The second reader has ended by now, and its end must not have given up the lock that the
    // first still holds.
    EXPECT_NE(refusal().find("is in use by another tindral"), std::string::npos);
}

// A host I/O error under the chip halts the board; the session ends the process with status 1
// and the store's message instead of letting an exception through the register access.
TEST_F(DeviceSessionTest, ImageErrorDuringTheRunEndsWithOneAndSaysWhy) {
    // This style starts the test program anew for the child instead of only forking, so the child
    // does not depend on the state of the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The image has its full size when the session checks it and is cut to 1000 pages only
    // afterwards, so page 1000 is the first one missing. The session writes to std::cerr because
    // the pattern is matched against the child's standard error, which the errors stream would not
    // reach.
    EXPECT_EXIT(
        {
            // The dying process removes its leftovers; its own test folder is one here.
            listLeftover(folder_.path());
            DeviceSession session(options, SessionKind::program, std::cerr);
            fs::resize_file(image(), 1000 * hw::kRawPageBytes);
            readFlash();
        },
        testing::ExitedWithCode(kExitDeviceSetupFailed),
        "tindral: NAND image .*nand.bin: cannot read: it was cut short");
}

TEST_F(DeviceSessionTest, FaultOutsideTheChipIsAUsageError) {
    // The fault is accepted here without regard to the chip; the session is what compares block
    // 1024 with the chip in use, and it does so before it makes an image.
    addFault("bad-block=1024", options.faults);
    EXPECT_THROW(DeviceSession(options, SessionKind::program, errors), UsageError);
    EXPECT_FALSE(fs::exists(image()));
}

TEST_F(DeviceSessionTest, SetsScreenProgramPathProcessesAndEveryRefusal) {
    options.screen = {320, 240};
    options.programPath = "\\Storage Card\\Tools\\Tindral.exe";
    options.processes = {"\\FlashDisk\\a.exe", "\\Windows\\b.exe", "\\FlashDisk\\c.exe"};
    // Two of the three processes are refused, so a set-up that honoured only the first entry would
    // be noticed.
    options.refusedProcesses = {"\\Windows\\b.exe", "\\FlashDisk\\c.exe"};
    DeviceSession session(options, SessionKind::program, errors);

    EXPECT_EQ(platform::Screen::width(), 320);
    EXPECT_EQ(platform::Screen::height(), 240);
    EXPECT_EQ(platform::programPath(), u"\\Storage Card\\Tools\\Tindral.exe");
    EXPECT_TRUE(fs::exists(options.deviceFolder / "Storage Card" / "Tools" / "Up.bmp"));

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    // Process32First() requires the structure's size to be filled in beforehand.
    entry.dwSize = sizeof(entry);
    std::vector<std::string> opened;
    int refused = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        const HANDLE process = OpenProcess(0, FALSE, entry.th32ProcessID);
        // A refused process gives no handle, so it is counted and skipped without a CloseHandle().
        if (process == nullptr) {
            ++refused;
            continue;
        }
        WCHAR path[MAX_PATH];
        // The process handle is passed in place of a module handle, and the path of that process
        // comes back.
        if (GetModuleFileNameW(static_cast<HMODULE>(process), path, MAX_PATH) > 0)
            opened.push_back(platform::toUtf8(path));
        CloseHandle(process);
    }
    CloseToolhelp32Snapshot(snapshot);
    EXPECT_EQ(refused, 2);
    // The program itself is listed first, followed by the others in the order of the options. With
    // the two refused, that accounts for four entries.
    EXPECT_EQ(opened, (std::vector<std::string>{"\\Storage Card\\Tools\\Tindral.exe",
                                                "\\FlashDisk\\a.exe"}));
}

TEST_F(DeviceSessionTest, ProgramBelowASystemFolderSpeltInAnotherCaseSharesIt) {
    options.programPath = "\\flashdisk\\Tools\\Tindral.exe";
    DeviceSession session(options, SessionKind::program, errors);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(options.deviceFolder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. Sorting goes by character code, which puts
    // "Windows" before "nand.bin".
    std::ranges::sort(names);
    // The full list shows that no "flashdisk" was made beside "FlashDisk" and that the running
    // session keeps no further file here.
    EXPECT_EQ(names, (std::vector<std::string>{"FlashDisk", "Storage Card", "Windows", "nand.bin",
                                               "nand.chip"}));
    EXPECT_TRUE(fs::exists(options.deviceFolder / "FlashDisk" / "Tools" / "Up.bmp"));
}

}  // namespace
}  // namespace emulator
