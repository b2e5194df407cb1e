// The library's two hook words with their setters (each returns the routine
// it replaces), the DMA channel 3 completion routine's registration, the
// CD-ROM core's debug level, and the thin wrappers through which the library
// and the engine reach the core's waits, the library's stop and two drive
// state getters.
//
// Timing basis: the setters' five instructions each (the address's two
// halves, the load of the old value, the return, the store in its delay
// slot); the wrappers' described steps and lengths (32 or 36 bytes: the frame,
// the argument moves, the call, ra reloaded with its delay slot, the return);
// loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_library_hooks)

namespace {
constexpr uint32_t kCdDmaChannel = 3, kOnePass = 1;
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};
}  // namespace

// a0 the new value; v0 = the word's previous value.
#define WORD_SETTER(HEX, END, WORD)                     \
  HW_GAME(HEX, END, HW_LEAF)                            \
  HW_BODY(func_##HEX) {                                 \
    HW_BEGIN(func_##HEX);                               \
    r[v1] = (WORD);                                     \
    hw_cycles(ctx, 2); /* lui / addiu */                \
    r[v0] = hw_lw(ctx, r[v1], v0);                      \
    hw_cycles(ctx, 1); /* jr */                         \
    hw_sw(ctx, r[v1], r[a0]);                           \
    hw_cycles(ctx, 1); /* sw */                         \
    HW_RETURN();                                        \
    HW_END();                                           \
  }

WORD_SETTER(80095174, 0x80095174u + 20, cd_state::kDataHook)  // the entry + 20 bytes
WORD_SETTER(80095194, 0x80095194u + 20, cd_state::kCommandHook)  // the entry + 20 bytes
WORD_SETTER(80095014, 0x80095014u + 20, cd_library_state::kDebugLevel)  // the entry + 20 bytes

#undef WORD_SETTER

// One call with a fixed first argument and the caller's a0 as the second.
#define PASS_WRAPPER(HEX, END, TARGET)                                                       \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(TARGET).with_args(2))                              \
  HW_BODY(func_##HEX) {                                                                      \
    HW_BEGIN(func_##HEX);                                                                    \
    hw_frame_open(ctx, kWrapperFrame);                                                       \
    r[a1] = r[a0];                                                                           \
    r[a0] = kOnePass;                                                                        \
    hw_cycles(ctx, 3); /* est: the move, the call, the constant in its delay slot */         \
    HW_CALL(0, TARGET);                                                                      \
    hw_frame_close(ctx, kWrapperFrame);                                                      \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the return */                          \
    HW_RETURN();                                                                             \
    HW_END();                                                                                \
  }

PASS_WRAPPER(80094AE4, 0x80094AE4u + 36, kCdWaitCompletion)  // the entry + 36 bytes
PASS_WRAPPER(80094B14, 0x80094B14u + 36, kCdWaitCommand)  // the entry + 36 bytes

#undef PASS_WRAPPER

// a0 the routine or 0: registered for the end of DMA channel 3's transfers;
// v0 = the routine registered before.
HW_GAME(800951B4, 0x800951B4u + 36, HW_NO_FLAGS, hw_call(kIrqCallSetDmaCallback).with_args(2))  // the entry + 36 bytes
HW_BODY(func_800951B4) {
  HW_BEGIN(func_800951B4);
  hw_frame_open(ctx, kWrapperFrame);
  r[a1] = r[a0];
  r[a0] = kCdDmaChannel;
  hw_cycles(ctx, 3);  // est: the move, the call, the channel in its delay slot
  HW_CALL(0, kIrqCallSetDmaCallback);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the return
  HW_RETURN();
  HW_END();
}

// One call with the caller's arguments as they are; v0 the callee's (low 8
// bits only where MASK says so).
#define PLAIN_WRAPPER(HEX, END, TARGET, MASK)                                      \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(TARGET))                                  \
  HW_BODY(func_##HEX) {                                                            \
    HW_BEGIN(func_##HEX);                                                          \
    hw_frame_open(ctx, kWrapperFrame);                                             \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                      \
    HW_CALL(0, TARGET);                                                            \
    hw_frame_close(ctx, kWrapperFrame);                                            \
    r[v0] &= (MASK);                                                               \
    hw_cycles(ctx, 2); /* est: the mask or a nop in the load's delay slot, the return */ \
    HW_RETURN();                                                                   \
    HW_END();                                                                      \
  }

PLAIN_WRAPPER(80094B44, kStreamLastStatusByte, kStreamUnhook, 0xFFFFFFFFu)
PLAIN_WRAPPER(80094B64, kStreamDiscCount, kStreamLastStatus, 0xFFu)
PLAIN_WRAPPER(80094B84, kStreamCleanRestart, kStreamDiscCounter, 0xFFFFFFFFu)
PLAIN_WRAPPER(80094E64, kStreamSectorToPosition, kCdWaitTransfer, 0xFFFFFFFFu)

#undef PLAIN_WRAPPER

HW_PART_END(game_cd_streaming_library_hooks)
