// The GPIO output port model: set and clear update the output state, and the chip may be
// programmed only while every bit of the write-protect mask is high.
#include "gpio_block.h"

#include <array>

namespace platform::hw {
namespace {

constexpr std::array<RegisterInfo, 3> kRegisters{{
    {gpio::kOutputSet, "P3_OUTP_SET", 0, RegisterDirection::WriteOnly},
    {gpio::kOutputClear, "P3_OUTP_CLR", 0, RegisterDirection::WriteOnly},
    {gpio::kOutputState, "P3_OUTP_STATE", 0, RegisterDirection::ReadOnly},
}};

}  // namespace

GpioBlock::GpioBlock(NandChip& chip, NandClock& clock)
    : chip_(chip), clock_(clock), registers_("GPIO", kRegisters) {}

void GpioBlock::powerOn(ULONG writeProtectMask) {
    registers_.reset(true);
    writeProtectMask_ = writeProtectMask;
    setOutputs(registers_.value(gpio::kOutputState));
}

void GpioBlock::setOutputs(ULONG value) {
    registers_.set(gpio::kOutputState, value);
    chip_.setWriteEnabled(writeProtectMask_ != 0 &&
                          (value & writeProtectMask_) == writeProtectMask_);
}

ULONG GpioBlock::read(ULONG offset) {
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    switch (offset) {
        case gpio::kOutputState:
            return outputs();
        default:  // set and clear are write-only
            registers_.refuseRead(offset);
            return 0;
    }
}

void GpioBlock::write(ULONG offset, ULONG value) {
    clock_.advance(bus::cycles(bus::kRegisterAccessCycles));
    if (!registers_.recordWrite(offset, value)) return;
    switch (offset) {
        case gpio::kOutputSet:
            setOutputs(outputs() | value);
            return;
        case gpio::kOutputClear:
            setOutputs(outputs() & ~value);
            return;
        default:  // the output state is read-only
            registers_.refuseWrite(offset, value);
            return;
    }
}

}  // namespace platform::hw
