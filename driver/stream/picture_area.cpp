// The write and read procedures of the boot picture area, over the flash media driver
// operations. The area's block list, the geometry and whether the last write succeeded are
// library-wide and live as long as the library is loaded; nothing is locked (one request at a
// time, from one caller). Picture sectors are written without a SectorInfo, so their spare
// areas keep what the erase and the reserved mark left.
//
// Nothing on the flash says where the area is, so a wrong walk is silent: one misread bad-block
// byte moves the area by a block, the update erases a block beyond it (which may hold file
// system data) and the read-back of the same wrong list passes. The walk is therefore made
// twice before anything is erased, and the two lists must agree; a transient read error shows
// in one walk only. After the picture is written the read-back first walks again and reads
// only if the rule still finds the blocks it wrote, the way a later walk (at boot or in the
// next update) will look for them.
//
// The chip has other owners (the flash disk's sectors, read-only regions), and the rule shifts
// the area onto the block after it whenever a block in front of or inside it goes bad. Before the
// first erase every listed block is therefore checked for another owner's mark; one that shows
// it fails the update with nothing erased.
//
// A single failed erase, reserved mark or program is taken for a transient: the block is erased,
// marked and written again. A block that fails a second time in the update is marked bad before
// the update fails, so that the next update's walk passes over it instead of failing on it
// again; a single transient must not move the area for good.
#include "stream/picture_area.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "fmd/fmd.h"
#include "stream/block_owner.h"
#include "stream/picture_walk.h"

namespace {

// The flash media driver handle of the last write's set-up, NULL when none is held.
PVOID flashMediaDriver = nullptr;
PictureBlockList pictureBlocks;
FlashInfo flashInfo;
// True while the last write of this library load succeeded: only then are the flash media
// driver, the geometry and the block list fit to be read from.
bool pictureWritten = false;
// The last sector of a picture that does not fill it.
BYTE partialSector[kBytesPerSector];

// A second walk that finds the same list as the one in pictureBlocks.
bool walkAgrees() {
    PictureBlockList again;
    return walkPictureBlocks(flashInfo.dwNumBlocks, again) &&
           std::equal(std::begin(again), std::end(again), std::begin(pictureBlocks));
}

bool choosePictureBlocks() {
    return walkPictureBlocks(flashInfo.dwNumBlocks, pictureBlocks) && walkAgrees();
}

// No listed block may belong to another owner of the chip; the first that does is named.
bool areaIsOurs() {
    for (const DWORD block : pictureBlocks) {
        const BlockOwner owner = CheckBlockOwner(block);
        if (owner.kind == BlockOwner::None) continue;
        PrintBlockOwner(block, owner);
        return false;
    }
    return true;
}

// Marks a block whose failure repeated bad, so that no later walk chooses it.
void retireBlock(DWORD block) {
    if (!FMD_SetBlockStatus(block, BLOCK_STATUS_BAD)) {
        NKDbgPrintfW(TEXT("FMD_SetBlockStatus fails!!!\r\n"));
    }
}

// Per listed block: whether it already failed once in this update.
bool failedOnce[kPictureBlockCount];

// A first failure of listed block `index` is taken for a transient one: the block is to be
// erased, marked and written again. A second one is not.
bool mayTryAgain(DWORD index) {
    if (failedOnce[index]) return false;
    failedOnce[index] = true;
    NKDbgPrintfW(TEXT("Block %u failed once; erasing it again\r\n"), pictureBlocks[index]);
    return true;
}

// Every failure prints its message as it happens, the first of a block as well as the second.
bool eraseAndMark(DWORD block) {
    if (!FMD_EraseBlock(block)) {
        NKDbgPrintfW(TEXT("FMD_EraseBlock fails!!!\r\n"));
        return false;
    }
    if (!FMD_SetBlockStatus(block, BLOCK_STATUS_RESERVED)) {
        NKDbgPrintfW(TEXT("FMD_SetBlockStatus fails!!!\r\n"));
        return false;
    }
    return true;
}

// The geometry must be one whose sectors the partial-sector buffer holds.
bool usableGeometry() {
    return flashInfo.wSectorsPerBlock != 0 && flashInfo.wDataBytesPerSector != 0 &&
           flashInfo.wDataBytesPerSector <= sizeof partialSector;
}

// Sectors needed for `count` bytes, rounded up without overflowing.
DWORD sectorsFor(DWORD count) {
    const DWORD bytesPerSector = flashInfo.wDataBytesPerSector;
    return count / bytesPerSector + (count % bytesPerSector != 0 ? 1 : 0);
}

bool fitsInArea(DWORD sectors) {
    if (sectors <= kPictureBlockCount * flashInfo.wSectorsPerBlock) return true;
    NKDbgPrintfW(TEXT("Too Much Sectors Needed!"));
    return false;
}

SECTOR_ADDR physicalSector(DWORD pictureSector) {
    const DWORD perBlock = flashInfo.wSectorsPerBlock;
    return pictureBlocks[pictureSector / perBlock] * perBlock + pictureSector % perBlock;
}

// Erases each listed block and marks it reserved before the next one is erased.
bool eraseAndMarkPictureBlocks() {
    for (DWORD index = 0; index < kPictureBlockCount; ++index) {
        const DWORD block = pictureBlocks[index];
        if (eraseAndMark(block) || (mayTryAgain(index) && eraseAndMark(block))) continue;
        retireBlock(block);
        return false;
    }
    return true;
}

bool writeSector(const BYTE* data, DWORD count, DWORD s) {
    const DWORD bytesPerSector = flashInfo.wDataBytesPerSector;
    const BYTE* source = data + static_cast<std::size_t>(s) * bytesPerSector;
    const DWORD remaining = count - s * bytesPerSector;
    if (remaining < bytesPerSector) {
        std::memcpy(partialSector, source, remaining);
        std::memset(partialSector + remaining, 0xFF, bytesPerSector - remaining);
        source = partialSector;
    }
    if (FMD_WriteSector(physicalSector(s), const_cast<LPBYTE>(source), nullptr, 1)) return true;
    NKDbgPrintfW(TEXT("Write Data was error!"));
    return false;
}

// After a first failure in a block: erases and marks it again and writes its sectors up to and
// including `last`.
bool rewriteBlock(const BYTE* data, DWORD count, DWORD last) {
    const DWORD perBlock = flashInfo.wSectorsPerBlock;
    if (!eraseAndMark(pictureBlocks[last / perBlock])) return false;
    for (DWORD s = last - last % perBlock; s <= last; ++s) {
        if (!writeSector(data, count, s)) return false;
    }
    return true;
}

bool writeSectors(const BYTE* data, DWORD count, DWORD sectors) {
    for (DWORD s = 0; s < sectors; ++s) {
        if (writeSector(data, count, s)) continue;
        const DWORD index = s / flashInfo.wSectorsPerBlock;
        if (mayTryAgain(index) && rewriteBlock(data, count, s)) continue;
        retireBlock(pictureBlocks[index]);
        return false;
    }
    return true;
}

}  // namespace

BOOL WriteBootPicture(const BYTE* data, DWORD count) {
    pictureWritten = false;
    flashMediaDriver = FMD_Init(nullptr, nullptr, nullptr);
    if (flashMediaDriver == nullptr) {
        NKDbgPrintfW(TEXT("FMD_Init was failed!\r\n"));
        return FALSE;
    }
    if (!FMD_GetInfo(&flashInfo) || !usableGeometry()) {
        NKDbgPrintfW(TEXT("FMD_GetInfo fails!!!\r\n"));
        return FALSE;
    }
    if (!choosePictureBlocks() || !areaIsOurs()) {
        NKDbgPrintfW(TEXT("Search LOGO Blocks fails!!!\r\n"));
        return FALSE;
    }
    const DWORD sectors = sectorsFor(count);
    std::fill(std::begin(failedOnce), std::end(failedOnce), false);
    if (!fitsInArea(sectors) || !eraseAndMarkPictureBlocks() || !writeSectors(data, count, sectors))
        return FALSE;
    pictureWritten = true;
    return TRUE;
}

BOOL ReadBootPicture(BYTE* out, DWORD count) {
    if (!pictureWritten) return FALSE;
    const DWORD sectors = sectorsFor(count);
    if (!fitsInArea(sectors)) return FALSE;
    if (!walkAgrees()) {
        NKDbgPrintfW(TEXT("Search LOGO Blocks fails!!!\r\n"));
        return FALSE;
    }
    const DWORD bytesPerSector = flashInfo.wDataBytesPerSector;
    for (DWORD s = 0; s < sectors; ++s) {
        BYTE* target = out + static_cast<std::size_t>(s) * bytesPerSector;
        const DWORD remaining = count - s * bytesPerSector;
        BYTE* buffer = remaining < bytesPerSector ? partialSector : target;
        if (!FMD_ReadSector(physicalSector(s), buffer, nullptr, 1)) {
            NKDbgPrintfW(TEXT("Read Data was error!"));
            return FALSE;
        }
        if (buffer == partialSector) std::memcpy(target, partialSector, remaining);
    }
    return TRUE;
}

void ReleaseBootPictureArea() {
    pictureWritten = false;
    ReleaseFlashMediaDriver();
    flashMediaDriver = nullptr;
}
