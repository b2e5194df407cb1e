// The card device's second stop routine, between the rename and the read:
// it prints its caller's return address with an image text, then a second
// text, writes the debug break register and spins, interrupts still taken.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_device_stop)

namespace {
namespace co = card_operation;
constexpr uint32_t kStopFormat1 = 0xBFC09690u, kStopText = 0xBFC096C8u, kStopFormat2 = 0xBFC09670u;  // image data
constexpr hw::Frame kFrame{24, {{ra, 20}}};  // never closed
}  // namespace

HW_BIOS_ROM(1FC02554, kCardFileSector, HW_NO_RESULT, hw_call(kDebugPrint).returns_to(0xBFC02578u).with_args(3),
            hw_call(kDebugPrint).returns_to(0xBFC02584u).with_args(3), hw_label(0xBFC0258Cu))
HW_BODY(VedoDAZU_func_1FC02554) {
  HW_BEGIN(VedoDAZU_func_1FC02554);
  hw_frame_open(ctx, kFrame);
  r[a2] = r[ra];
  r[a1] = kStopText;
  r[a0] = kStopFormat1;
  hw_cycles(ctx, 6);  // est: move a2 / lui / addiu / lui / jal / addiu a0 (delay slot)
  HW_CALL(0, kDebugPrint);
  r[a0] = kStopFormat2;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(1, kDebugPrint);
  hw_sb(ctx, co::kDebugBreak, 0);
  hw_cycles(ctx, 1);  // est: lui
  HW_LABEL_AT(0xBFC0258Cu);  // for ever
  hw_cycles(ctx, 2);  // est: b / nop
  HW_GOTO_AT(0xBFC0258Cu);
  HW_END();
}

HW_PART_END(bios_card_files_card_device_stop)
