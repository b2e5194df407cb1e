// The four notification slot setters and the eight getters of the drive
// supervision's state: each routine is one store or one load.
//
// Timing basis: the routines' instructions (3, 4 and 6 words), one cycle each;
// loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_notification_slots)

namespace {
using namespace cd_state;
}  // namespace

// A slot setter: the slot's address, the return, a0 stored in its delay
// slot; v0 stays as it was.
#define SLOT_SETTER(HEX, END, SLOT)                      \
  HW_GAME(HEX, END, HW_LEAF | HW_NO_RESULT)              \
  HW_BODY(func_##HEX) {                                  \
    HW_BEGIN(func_##HEX);                                \
    hw_cycles(ctx, 1); /* lui */                         \
    hw_sw(ctx, (SLOT), r[a0]);                           \
    hw_cycles(ctx, 2); /* jr / sw */                     \
    HW_RETURN();                                         \
    HW_END();                                            \
  }

SLOT_SETTER(80092530, kStreamSetSlot1, kSlot0)
SLOT_SETTER(8009253C, kStreamSetSlot2, kSlot1)
SLOT_SETTER(80092548, kStreamSetSlot3, kSlot2)
SLOT_SETTER(80092554, kStreamDriveWord, kSlot3)

#undef SLOT_SETTER

// The drive state word a0 (0 state, 1 sub-state, 2 step), unbounded: the
// word at the drive state + 4 x a0, wrapping as 32-bit addresses do.
HW_GAME(80092560, kStreamAcceptedCommand, HW_LEAF)
HW_BODY(func_80092560) {
  HW_BEGIN(func_80092560);
  r[a0] <<= 2;
  hw_cycles(ctx, 3);  // sll / lui / addu
  r[v0] = hw_lw(ctx, kDriveState + r[a0], v0);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// A byte getter: the byte, zero-extended.
#define BYTE_GETTER(HEX, END, BYTE)           \
  HW_GAME(HEX, END, HW_LEAF)                  \
  HW_BODY(func_##HEX) {                       \
    HW_BEGIN(func_##HEX);                     \
    hw_cycles(ctx, 1); /* lui */              \
    r[v0] = hw_lbu(ctx, (BYTE), v0);          \
    hw_cycles(ctx, 2); /* jr / nop */         \
    HW_RETURN();                              \
    HW_END();                                 \
  }

BYTE_GETTER(80092578, kStreamDriveMode, kAccepted)
BYTE_GETTER(80092588, kStreamLastParameters, kMode)

// The address of the last recorded parameter bytes, not their value.
HW_GAME(80092598, kStreamRecordedCommand1, HW_LEAF)
HW_BODY(func_80092598) {
  HW_BEGIN(func_80092598);
  r[v0] = kLastParams;
  hw_cycles(ctx, 3);  // lui / jr / addiu
  HW_RETURN();
  HW_END();
}

BYTE_GETTER(800925A4, kStreamRecordedCommand2, kRecorded1)
BYTE_GETTER(800925B4, kStreamLastStatus, kRecorded2)
BYTE_GETTER(800925C4, kStreamDiscCounter, kStatus)

#undef BYTE_GETTER

// The disc counter.
HW_GAME(800925D4, kStreamIssueSupervision, HW_LEAF)
HW_BODY(func_800925D4) {
  HW_BEGIN(func_800925D4);
  hw_cycles(ctx, 1);  // lui
  r[v0] = hw_lw(ctx, kDiscCounter, v0);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_notification_slots)
