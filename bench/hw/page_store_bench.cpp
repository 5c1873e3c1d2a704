// The page store's share of a picture update: erasing the picture area, programming the new
// picture's pages and reading the area back, on the plain memory store an in-place update works
// on and on the copy-on-write overlay a snapshot, a sweep run or a reader works on; and saving
// and loading the delta a sweep run hands to the next one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/nand_store.h"

namespace {

namespace hw = platform::hw;
namespace fs = std::filesystem;

constexpr std::size_t kChipBlocks = 2048;
constexpr std::size_t kAreaFirstBlock = 21;
constexpr std::size_t kAreaBlocks = 38;
constexpr std::size_t kProgrammedPages = 99;  // a 240 x 320 picture and its records

hw::RawPage patterned(std::size_t page) {
    hw::RawPage bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(page * 7 + i);
    return bytes;
}

// The device's image before the update: the picture area holds an older picture.
const hw::MemoryStore& deviceImage() {
    static const std::unique_ptr<hw::MemoryStore> image = [] {
        auto store = std::make_unique<hw::MemoryStore>(kChipBlocks * hw::kPagesPerBlock);
        const std::size_t first = kAreaFirstBlock * hw::kPagesPerBlock;
        for (std::size_t page = first; page < first + kAreaBlocks * hw::kPagesPerBlock; ++page)
            store->write(page, patterned(page + 1));
        return store;
    }();
    return *image;
}

// Reads another store without owning it; an overlay over it never writes it.
class BorrowedStore final : public hw::PageStore {
  public:
    explicit BorrowedStore(const hw::PageStore& base) : base_(base) {}
    std::size_t pageCount() const override { return base_.pageCount(); }
    hw::RawPage read(std::size_t page) const override { return base_.read(page); }
    void write(std::size_t, const hw::RawPage&) override { std::abort(); }
    void eraseBlock(std::size_t) override { std::abort(); }

  private:
    const hw::PageStore& base_;
};

std::unique_ptr<hw::OverlayStore> freshOverlay() {
    return std::make_unique<hw::OverlayStore>(std::make_unique<BorrowedStore>(deviceImage()));
}

void updatePictureArea(hw::PageStore& store,
                       const std::array<hw::RawPage, kProgrammedPages>& news) {
    for (std::size_t block = kAreaFirstBlock; block < kAreaFirstBlock + kAreaBlocks; ++block)
        store.eraseBlock(block);
    const std::size_t first = kAreaFirstBlock * hw::kPagesPerBlock;
    for (std::size_t i = 0; i < kProgrammedPages; ++i) store.write(first + i, news[i]);
    for (std::size_t page = first; page < first + kAreaBlocks * hw::kPagesPerBlock; ++page)
        benchmark::DoNotOptimize(store.read(page));
}

const std::array<hw::RawPage, kProgrammedPages>& newPicture() {
    static const auto pages = [] {
        std::array<hw::RawPage, kProgrammedPages> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = patterned(i + 1000);
        return made;
    }();
    return pages;
}

// The floor: the same work on a memory store updated in place.
void BM_UpdateInPlace(benchmark::State& state) {
    hw::MemoryStore store(kChipBlocks * hw::kPagesPerBlock);
    const auto& news = newPicture();
    for (auto _ : state) updatePictureArea(store, news);
}
BENCHMARK(BM_UpdateInPlace)->Unit(benchmark::kMicrosecond);

void BM_UpdateOnAnOverlay(benchmark::State& state) {
    const auto& news = newPicture();
    deviceImage();
    for (auto _ : state) {
        auto store = freshOverlay();
        updatePictureArea(*store, news);
        benchmark::DoNotOptimize(store);
    }
}
BENCHMARK(BM_UpdateOnAnOverlay)->Unit(benchmark::kMicrosecond);

std::string deltaPath() {
    return (fs::temp_directory_path() / ("page_store_bench." + std::to_string(getpid()) + ".delta"))
        .string();
}

void BM_DeltaSave(benchmark::State& state) {
    auto store = freshOverlay();
    updatePictureArea(*store, newPicture());
    const std::string path = deltaPath();
    for (auto _ : state) store->saveDelta(path);
    state.counters["delta bytes"] = static_cast<double>(fs::file_size(path));
    state.counters["programmed pages"] = kProgrammedPages;
    fs::remove(path);
}
BENCHMARK(BM_DeltaSave)->Unit(benchmark::kMicrosecond);

void BM_DeltaLoad(benchmark::State& state) {
    const std::string path = deltaPath();
    {
        auto saved = freshOverlay();
        updatePictureArea(*saved, newPicture());
        saved->saveDelta(path);
    }
    auto store = freshOverlay();
    for (auto _ : state) store->loadDelta(path);
    fs::remove(path);
}
BENCHMARK(BM_DeltaLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
