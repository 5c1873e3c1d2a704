/*
 * Drives the boot picture update from start to end on an emulated device and measures what it
 * leaves behind. SetUp brings the device up and puts the driver library in place; runUpdate then
 * runs the dialog on a second thread while the calling thread records and answers its message
 * boxes. TearDown puts the process-wide board, registry, storage and folder state back for the
 * next test. The free functions build picture files, derive the bytes the driver should store, and
 * compare the chip with a snapshot that has to be taken before runUpdate.
 */
#include "update_fixture.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "afxwin.h"
#include "device/block_owners.h"
#include "device/emulated_device.h"
#include "platform/device_folder.h"
#include "platform/device_manager.h"
#include "platform/message_boxes.h"
#include "platform/registry.h"
#include "platform/storage_manager.h"
#include "platform/text.h"
#include "update/quorvel_process.h"

namespace updatetest {

namespace fs = std::filesystem;
namespace hw = platform::hw;

namespace {

constexpr int kStatusId = 1005;
constexpr int kProgressId = 1006;
// The limit covers the whole update, including the time `onBox` and the answers take.
constexpr auto kUpdateTimeout = std::chrono::seconds(30);

// Writes the lowest byte first: 0x4D42 with size 2 becomes 42 4D. The vector must already reach to
// `at + size`, as operator[] does not grow it.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Has to run before the box is answered, because position and status may move on afterwards. The
// box's owner is the dialog, so both controls are found through it. A status longer than 99
// characters is cut.
BoxSeen seen(const platform::MessageBoxRecord& box) {
    WCHAR status[100] = {};
    GetWindowTextW(GetDlgItem(box.owner, kStatusId), status, 100);
    const auto position =
        static_cast<int>(SendMessageW(GetDlgItem(box.owner, kProgressId), PBM_GETPOS, 0, 0));
    return {box.text, box.caption, box.style, position, status};
}

}  // namespace

void PrintTo(const BoxSeen& box, std::ostream* out) {
    *out << '"' << platform::toUtf8(box.text) << "\" / \"" << platform::toUtf8(box.caption)
         << "\" / style " << box.style << " at position " << box.position << " with status \""
         << platform::toUtf8(box.status) << '"';
}

// Counts two bytes per pixel without row padding: 240 by 287 gives 137760 pixel bytes and a file
// size of 137814. The remaining fields keep their defaults.
PictureHeader headerFor(int width, int height) {
    const auto pixels = static_cast<std::uint32_t>(width * height * 2);
    PictureHeader header;
    header.fileSize = 54 + pixels;
    header.width = width;
    header.height = height;
    header.imageSize = pixels;
    return header;
}

// `pixelBytes` is independent of `header.imageSize`, so a file can hold fewer pixels than its
// header promises. Header fields that are not written here stay zero.
std::vector<std::uint8_t> bootPictureFile(const PictureHeader& header, std::size_t pixelBytes,
                                          unsigned seed) {
    std::printf("picture pixels: %zu from seed %u\n", pixelBytes, seed);
    std::vector<std::uint8_t> bytes(54 + pixelBytes, 0);
    putLe(bytes, 0, header.signature, 2);
    putLe(bytes, 2, header.fileSize, 4);
    // The pixels start behind the 14-byte file header and the 40-byte information header.
    putLe(bytes, 10, 54, 4);
    putLe(bytes, 14, 40, 4);
    putLe(bytes, 18, static_cast<std::uint32_t>(header.width), 4);
    putLe(bytes, 22, static_cast<std::uint32_t>(header.height), 4);
    putLe(bytes, 26, 1, 2);
    putLe(bytes, 28, header.bitCount, 2);
    putLe(bytes, 30, header.compression, 4);
    putLe(bytes, 34, header.imageSize, 4);
    std::mt19937 random(seed);
    // Each byte is the low part of one draw. The standard fixes the output of mt19937, so a
    // printed seed brings back the same picture anywhere.
    for (std::size_t i = 54; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(random());
    return bytes;
}

void UpdateFixture::SetUp() {
    options.deviceFolder = folder_.path() / "device";
    platform::Registry::reset();
    emulator::bringUpDevice(options);
    AfxGetApp()->SetCurrentHandles();  // the application's name, as the program has it
    // Comes after the bring-up because hostPath needs the device folder in place. copy_file throws
    // when the target already exists, so each test depends on a fresh folder.
    fs::copy_file(QUORVEL_LIBRARY, hostPath(u"\\Windows\\quorvel.dll"));
}

void UpdateFixture::TearDown() {
    hw::Board& board = hw::Board::instance();
    // The board is questioned before the reset, while it still holds what this test did.
    board.expectIdle();
    EXPECT_EQ(board.violationCount(), 0u);
    board.reset(hw::kChipEcDa);
    // A test may have configured other stores, and that setting would otherwise reach the next
    // test.
    platform::StorageManager::configure(platform::StorageManager::defaultStores());
    platform::Registry::reset();
    platform::DeviceFolder::setRoot({});
}

fs::path UpdateFixture::hostPath(std::u16string_view devicePath) const {
    const platform::HostPath resolved = platform::DeviceFolder::resolve(devicePath);
    // ASSERT cannot be used in a function that returns a value, so after a failure here the test
    // goes on with the unresolved path.
    EXPECT_TRUE(resolved.ok()) << platform::toUtf8(devicePath);
    return resolved.path;
}

void UpdateFixture::writeDeviceFile(std::u16string_view devicePath,
                                    const std::vector<std::uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns. An existing file is replaced.
    std::ofstream(hostPath(devicePath), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<BoxSeen> UpdateFixture::runUpdate(std::u16string_view picturePath,
                                              const std::function<void(HWND)>& onBox) {
    std::atomic<bool> ended = false;
    // Not atomic: it may be read only after the join, which orders the other thread's write before
    // the read.
    INT_PTR result = -1;
    std::thread ui([&] {
        // Built and run on the same thread, since a window's messages go to the thread that
        // created it.
        QuorvelProcess dialog(nullptr, CString(std::u16string(picturePath).c_str()));
        result = dialog.DoModal();
        ended = true;
    });
    std::vector<BoxSeen> boxes;
    const auto deadline = std::chrono::steady_clock::now() + kUpdateTimeout;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        // The wait is bounded so that the loop returns to `ended` and the deadline even when no
        // box opens.
        if (const auto box = platform::MessageBoxes::waitForOpen(20)) {
            // Recorded before `onBox` runs, as the callback may send the dialog messages; the
            // answer comes last because it lets the update go on.
            boxes.push_back(seen(*box));
            if (onBox) onBox(box->owner);
            platform::MessageBoxes::answer(IDOK);
        }
    }
    if (!ended) {
        ADD_FAILURE() << "the progress dialog did not end";
        ui.detach();
        return boxes;
    }
    ui.join();
    EXPECT_EQ(result, 0);
    return boxes;
}

namespace {

// What the chip held when a snapshot was taken, as a page store to read the owners from.
class SnapshotPages final : public hw::PageStore {
  public:
    // Keeps only a reference, so the snapshot must outlive this object.
    explicit SnapshotPages(const hw::Snapshot& snapshot) : snapshot_(snapshot) {}
    std::size_t pageCount() const override { return hw::Board::instance().chip().pages(); }
    hw::RawPage read(std::size_t page) const override {
        // The snapshot lists written pages only; a page without an entry was erased.
        const auto held = snapshot_.writtenPages.find(page);
        return held == snapshot_.writtenPages.end() ? hw::erasedPage() : held->second;
    }
    void write(std::size_t, const hw::RawPage&) override { ADD_FAILURE() << "only read"; }
    void eraseBlock(std::size_t) override { ADD_FAILURE() << "only read"; }

  private:
    const hw::Snapshot& snapshot_;
};

}  // namespace

std::string changedOutsideArea(const hw::Snapshot& before) {
    std::map<std::size_t, std::vector<std::size_t>> pagesOfBlock;
    for (std::size_t page : hw::Board::instance().changedPages(before)) {
        const std::size_t block = page / hw::kPagesPerBlock;
        // The upper bound is exclusive: 17 + 38 = 55, so block 54 is the last one left out of the
        // report.
        if (block < kFirstPictureBlock || block >= kFirstPictureBlock + kPictureBlocks)
            pagesOfBlock[block].push_back(page);
    }
    std::vector<std::size_t> area;
    for (std::size_t b = kFirstPictureBlock; b < kFirstPictureBlock + kPictureBlocks; ++b)
        area.push_back(b);
    // Owners are read from the snapshot, because the chip itself already holds the changed pages.
    const SnapshotPages held(before);
    std::string text;
    for (const auto& [block, pages] : pagesOfBlock) {
        text += "block " + std::to_string(block) + " (" +
                emulator::describe(emulator::blockUse(held, block, area)) + "), pages " +
                std::to_string(pages.front());
        // Only the first and last recorded page are named; pages between them may be unchanged.
        if (pages.size() > 1) text += " to " + std::to_string(pages.back());
        text += "\n";
    }
    return text;
}

std::vector<std::uint8_t> pictureArea(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t page = kFirstPictureBlock * hw::kPagesPerBlock; bytes.size() < count; ++page) {
        const hw::RawPage raw = hw::Board::instance().readPage(page);
        // Leaves out the spare bytes, and takes from the last page only what `count` still needs.
        const std::size_t take = std::min(hw::kPageDataBytes, count - bytes.size());
        bytes.insert(bytes.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return bytes;
}

void fillOutsideArea(unsigned seed) {
    std::printf("pages outside the area from seed %u\n", seed);
    std::mt19937 random(seed);
    hw::Board& board = hw::Board::instance();
    // Blocks 16 and 55 touch the area on either side, so a write that runs over an edge meets
    // filled pages.
    for (std::size_t block : {0u, 4u, 16u, 55u, 56u, 200u, 2047u}) {
        for (std::size_t page = 0; page < 3; ++page) {
            hw::RawPage raw;
            // The spare bytes stay 0xFF, as on an erased page.
            raw.fill(0xFF);
            for (std::size_t i = 0; i < hw::kPageDataBytes; ++i)
                raw[i] = static_cast<std::uint8_t>(random());
            board.writePage(block * hw::kPagesPerBlock + page, raw);
        }
    }
}

std::vector<std::uint8_t> sentBytes(const std::vector<std::uint8_t>& file) {
    // Width and height are copied as they stand in the file: 240 by 287 gives F0 00 00 00 1F 01 00
    // 00.
    std::vector<std::uint8_t> bytes(file.begin() + 18, file.begin() + 26);
    // The size comes from the header, so the file must really hold that many bytes after offset
    // 54. The top byte is widened before its shift to keep it out of an int's sign bit.
    const auto imageSize = static_cast<std::size_t>(file[34] | file[35] << 8 | file[36] << 16 |
                                                    static_cast<std::size_t>(file[37]) << 24);
    bytes.insert(bytes.end(), file.begin() + 54,
                 file.begin() + 54 + static_cast<std::ptrdiff_t>(imageSize));
    return bytes;
}

void expectDriverGone() {
    EXPECT_FALSE(platform::Registry::keyExists(kDriverKey));
    EXPECT_EQ(platform::DeviceManager::activeDevices(), 0u);
    const auto partition = platform::StorageManager::partitionState(u"MSFlash", u"Part00");
    // Stops before the optional is dereferenced, but leaves only this function; the calling test
    // goes on.
    ASSERT_TRUE(partition.has_value());
    EXPECT_TRUE(partition->mounted);
}

void UpdateFixture::expectDriverRemoved() const {
    expectDriverGone();
    EXPECT_FALSE(libraryLoaded()) << "quorvel.dll is still loaded";
}

bool UpdateFixture::libraryLoaded() const {
    const std::string path = hostPath(u"\\Windows\\quorvel.dll").string();
    // RTLD_NOLOAD gives a handle only if the library is already loaded. That handle counts as a
    // reference, so without the dlclose this check would itself keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

}  // namespace updatetest
