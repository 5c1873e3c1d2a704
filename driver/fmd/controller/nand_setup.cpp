// Controller set-up, run inside FMD_Init while it holds the NAND lock; the geometry query; and the
// two ways of giving the set-up back. Both release each resource only where it is present and
// mark it gone, so they are safe on a partly set-up context and a second call does nothing.
//
// The controller, its clock and the write-enable output are shared with the system's own flash
// driver, which keeps using them after this library is gone. NandControllerRelease therefore
// writes no register: it gives back only what the set-up took on the host side. FMD_Deinit, run
// when FMD_Init fails, also puts the flash clock control back to the value the set-up found (the
// clock the system's flash driver left on at boot) and drives write enable off.
#include <ceddk.h>
#include <pkfuncs.h>

#include "fmd/controller/nand_bus.h"
#include "fmd/controller/nand_controller.h"
#include "fmd/controller/nand_registers.h"
#include "fmd/ecc/bch.h"
#include "fmd/fmd.h"

namespace {

constexpr int kResetPolls = 10;

// The flash clock control as the last set-up found it, before it wrote its own value.
ULONG flashClockFound = 0;
bool flashClockKnown = false;

volatile ULONG* mapWindow(ULONG base, ULONG size) {
    PHYSICAL_ADDRESS physical{};
    physical.QuadPart = base;
    return static_cast<volatile ULONG*>(MmMapIoSpace(physical, size, FALSE));
}

void unmapWindow(volatile ULONG*& window, ULONG size) {
    MmUnmapIoSpace(const_cast<ULONG*>(window), size);
    window = nullptr;
}

bool mapRegisters() {
    nandContext.sysconRegs = mapWindow(nand::kSysconBase, nand::kSysconSize);
    nandContext.slcRegs = mapWindow(nand::kSlcBase, nand::kSlcSize);
    nandContext.gpioRegs = mapWindow(nand::kGpioBase, nand::kGpioSize);
    return nandContext.sysconRegs && nandContext.slcRegs && nandContext.gpioRegs;
}

void startController() {
    using nand::registerAt;
    volatile ULONG* slc = nandContext.slcRegs;
    volatile ULONG* flashClock = registerAt(nandContext.sysconRegs, nand::kFlashClockControl);
    flashClockFound = INREG32(flashClock);
    flashClockKnown = true;
    OUTREG32(flashClock, nand::kFlashClockOn);
    OUTREG32(registerAt(slc, nand::kSlcControl), nand::kControlReset);
    Sleep(1);
    OUTREG32(registerAt(slc, nand::kSlcConfig), 0);
    OUTREG32(registerAt(slc, nand::kSlcIntEnable), 1);
    OUTREG32(registerAt(slc, nand::kSlcIntClear), 3);

    // The rate only confirms the clock is running; the timing value suits every rate of the board.
    DWORD clockRate = 0;
    if (!KernelIoControl(IOCTL_HAL_SLC_CLOCK_RATE, nullptr, 0, &clockRate, sizeof clockRate,
                         nullptr)) {
        NKDbgPrintfW(TEXT("FMD: Error getting SLC base clock rate.\r\n"));
    }
    OUTREG32(registerAt(slc, nand::kSlcTiming), nand::kTimingValue);
}

bool bindInterrupt() {
    DWORD irq = nand::kSlcIrq;
    if (!KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof irq, &nandContext.sysIntr,
                         sizeof nandContext.sysIntr, nullptr)) {
        NKDbgPrintfW(TEXT("FMD: Error obtaining SYSINTR value!\r\n"));
        nandContext.sysIntr = kNoSysIntr;
        return false;
    }
    nandContext.intrEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (nandContext.intrEvent == nullptr) {
        NKDbgPrintfW(TEXT("FMD: Failed to create NAND handler event.\r\n"));
        return false;
    }
    if (!InterruptInitialize(nandContext.sysIntr, nandContext.intrEvent, nullptr, 0)) {
        NKDbgPrintfW(TEXT("FMD: Cannot initialize NAND interrupt\r\n"));
        return false;
    }
    return true;
}

// The reset is a command cycle like any other, so chip enable is forced around it.
void resetChip() {
    nand::ChipEnableHold chipEnable;
    nand::sendCommand(nand::kCmdReset);
    nand::waitReady(kResetPolls);
}

}  // namespace

BOOL NandControllerSetUp() {
    flashClockKnown = false;
    if (!mapRegisters()) {
        NKDbgPrintfW(TEXT("FMD: Failed to map registers\r\n"));
        return FALSE;
    }
    startController();
    if (!NandReadId()) {
        NKDbgPrintfW(TEXT("FMD: Unsupported device type.\r\n"));
        return FALSE;
    }
    if (!bindInterrupt()) return FALSE;
    resetChip();
    return TRUE;
}

BOOL FMD_GetInfo(FlashInfo* info) {
    if (info == nullptr) return FALSE;
    info->flashType = NAND;
    info->dwNumBlocks = nandContext.numBlocks;
    info->dwBytesPerBlock = nandContext.bytesPerBlock;
    info->wSectorsPerBlock = nandContext.sectorsPerBlock;
    info->wDataBytesPerSector = nandContext.bytesPerSector;
    return TRUE;
}

void NandControllerRelease() {
    if (nandContext.intrEvent != nullptr) {
        CloseHandle(nandContext.intrEvent);
        nandContext.intrEvent = nullptr;
    }
    if (nandContext.sysIntr != kNoSysIntr) {
        InterruptDisable(nandContext.sysIntr);
        KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &nandContext.sysIntr, sizeof nandContext.sysIntr,
                        nullptr, 0, nullptr);
        nandContext.sysIntr = kNoSysIntr;
    }
    if (fourBitMode()) {
        bch13Free();
        bch8Free();
    }
    if (nandContext.sysconRegs != nullptr) unmapWindow(nandContext.sysconRegs, nand::kSysconSize);
    if (nandContext.slcRegs != nullptr) unmapWindow(nandContext.slcRegs, nand::kSlcSize);
    if (nandContext.gpioRegs != nullptr) unmapWindow(nandContext.gpioRegs, nand::kGpioSize);
    if (nandContext.lock != nullptr) {
        CloseHandle(nandContext.lock);
        nandContext.lock = nullptr;
    }
}

BOOL FMD_Deinit(PVOID) {
    if (nandContext.sysconRegs != nullptr && flashClockKnown) {
        OUTREG32(nand::registerAt(nandContext.sysconRegs, nand::kFlashClockControl),
                 flashClockFound);
    }
    flashClockKnown = false;
    if (nandContext.gpioRegs != nullptr) {
        OUTREG32(nand::registerAt(nandContext.gpioRegs, nand::kGpioOutputClear), writeEnableMask);
    }
    NandControllerRelease();
    return TRUE;
}
