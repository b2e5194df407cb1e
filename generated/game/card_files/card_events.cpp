// The card library's eight card events: class 0xF4000001 (the first set,
// answering A0 calls 0xAB and 0xAC and the file transfers) and 0xF0000011
// (the second set, answering the sector requests), each with the specs
// 0x0004 completion, 0x8000 error, 0x0100 time-out and 0x2000 new card. The
// set-up opens, enables and resets them in a critical section; the reset
// tests them and clears their flags; the teardown closes them; each handler
// sets its own flag word.
//
// Timing basis: the described steps and the routines' lengths (119, 66 and
// 45 words, 5 per handler), estimated per stretch; loads timed by their
// helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_events)

namespace {
constexpr uint32_t kDescriptors = 0x800E85E0u;  // eight words, table order
constexpr uint32_t kFlags = 0x800E8600u;        // eight words, table order
constexpr uint32_t kHandlerMode = 0x1000u;
constexpr uint32_t kHandlerSize = 20;
constexpr uint32_t kSpecs[4] = {0x0004u, 0x8000u, 0x0100u, 0x2000u};
constexpr uint32_t event_class(uint32_t n) { return n < 4 ? 0xF4000001u : 0xF0000011u; }
constexpr hw::Frame kSetUpFrame{24, {{ra, 20}, {s0, 16}}};
constexpr hw::Frame kResetFrame{24, {{ra, 16}}};
}  // namespace

#define OPEN_POINTS                                                                                     \
  hw_call(kB0Call08), hw_call(kB0Call08), hw_call(kB0Call08), hw_call(kB0Call08), hw_call(kB0Call08), \
      hw_call(kB0Call08), hw_call(kB0Call08), hw_call(kB0Call08)
#define EVENT_POINTS(STUB)                                                                                      \
  hw_call(STUB).with_args(1), hw_call(STUB).with_args(1), hw_call(STUB).with_args(1), hw_call(STUB).with_args(1), \
      hw_call(STUB).with_args(1), hw_call(STUB).with_args(1), hw_call(STUB).with_args(1),                       \
      hw_call(STUB).with_args(1)

// Event n opened (point K), its descriptor stored before the next call.
#define OPEN_EVENT(K, N)                                                        \
  r[a0] = event_class(N);                                                       \
  r[a1] = kSpecs[(N) % 4];                                                      \
  r[a2] = kHandlerMode;                                                         \
  r[a3] = kMemCardEventHandler0 + (N) * kHandlerSize;                           \
  hw_cycles(ctx, 8); /* est: four arguments' halves, the call and its slot */  \
  HW_CALL(K, kB0Call08);                                                        \
  hw_sw(ctx, kDescriptors + 4 * (N), r[v0]);                                    \
  hw_cycles(ctx, 2) /* est: the address half, the store */
// A call with the descriptor of event n.
#define WITH_DESCRIPTOR(K, N, STUB)                                     \
  r[a0] = hw_lw(ctx, kDescriptors + 4 * (N), a0);                       \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */             \
  HW_CALL(K, STUB)

HW_GAME(8008FAB4, kMemCardServiceStopCopy, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0), OPEN_POINTS,
        EVENT_POINTS(kB0Call0C), hw_call(kMemCardEventsClear).with_args(0), hw_call(kExitCritical).with_args(0))
HW_BODY(func_8008FAB4) {
  HW_BEGIN(func_8008FAB4);
  hw_frame_open(ctx, kSetUpFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[s0] = r[v0];
  hw_cycles(ctx, 1);  // est: the result kept
  OPEN_EVENT(1, 0);
  OPEN_EVENT(2, 1);
  OPEN_EVENT(3, 2);
  OPEN_EVENT(4, 3);
  OPEN_EVENT(5, 4);
  OPEN_EVENT(6, 5);
  OPEN_EVENT(7, 6);
  OPEN_EVENT(8, 7);
  WITH_DESCRIPTOR(9, 0, kB0Call0C);
  WITH_DESCRIPTOR(10, 1, kB0Call0C);
  WITH_DESCRIPTOR(11, 2, kB0Call0C);
  WITH_DESCRIPTOR(12, 3, kB0Call0C);
  WITH_DESCRIPTOR(13, 4, kB0Call0C);
  WITH_DESCRIPTOR(14, 5, kB0Call0C);
  WITH_DESCRIPTOR(15, 6, kB0Call0C);
  WITH_DESCRIPTOR(16, 7, kB0Call0C);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(17, kMemCardEventsClear);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (r[s0] == 1) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(18, kExitCritical);
  }
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008FCB0, kMemCardEventsClear, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0), EVENT_POINTS(kB0Call09),
        hw_call(kExitCritical).with_args(0))
HW_BODY(func_8008FCB0) {
  HW_BEGIN(func_8008FCB0);
  hw_frame_open(ctx, kSetUpFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[s0] = r[v0];
  hw_cycles(ctx, 1);  // est: the result kept
  WITH_DESCRIPTOR(1, 0, kB0Call09);
  WITH_DESCRIPTOR(2, 1, kB0Call09);
  WITH_DESCRIPTOR(3, 2, kB0Call09);
  WITH_DESCRIPTOR(4, 3, kB0Call09);
  WITH_DESCRIPTOR(5, 4, kB0Call09);
  WITH_DESCRIPTOR(6, 5, kB0Call09);
  WITH_DESCRIPTOR(7, 6, kB0Call09);
  WITH_DESCRIPTOR(8, 7, kB0Call09);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // est: the constant, the compare and its branch
  if (r[s0] == 1) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(9, kExitCritical);
  }
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The flags cleared in one block, each set from the top down, every word from
// the one just written: a delivery after the tests is lost with them.
HW_GAME(8008FD64, kMemCardWaitFirstEvents, HW_NO_FLAGS, EVENT_POINTS(kB0Call0B))
HW_BODY(func_8008FD64) {
  HW_BEGIN(func_8008FD64);
  hw_frame_open(ctx, kResetFrame);
  WITH_DESCRIPTOR(0, 0, kB0Call0B);
  WITH_DESCRIPTOR(1, 1, kB0Call0B);
  WITH_DESCRIPTOR(2, 2, kB0Call0B);
  WITH_DESCRIPTOR(3, 3, kB0Call0B);
  WITH_DESCRIPTOR(4, 4, kB0Call0B);
  WITH_DESCRIPTOR(5, 5, kB0Call0B);
  WITH_DESCRIPTOR(6, 6, kB0Call0B);
  WITH_DESCRIPTOR(7, 7, kB0Call0B);
  hw_cycles(ctx, 1);  // est: the address half
  for (uint32_t set = 0; set < 2; set++) {
    const uint32_t top = kFlags + 16 * set + 12;
    hw_sw(ctx, top, 0);
    for (uint32_t word = top; word > kFlags + 16 * set; word -= 4) {
      r[v0] = hw_lw(ctx, word, v0);
      hw_cycles(ctx, 1);  // est: the load's delay slot
      hw_sw(ctx, word - 4, r[v0]);
    }
    r[v0] = hw_lw(ctx, kFlags + 16 * set, v0);
    hw_cycles(ctx, 2);  // est: the store, the load's delay slot
  }
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Handler n: the kernel calls it on the event's delivery.
#define EVENT_HANDLER(HEX, END, N)                          \
  HW_GAME(HEX, END, HW_LEAF)                                \
  HW_BODY(func_##HEX) {                                     \
    HW_BEGIN(func_##HEX);                                   \
    r[v0] = 1;                                              \
    hw_cycles(ctx, 2); /* est: the constant, the address half */ \
    hw_sw(ctx, kFlags + 4 * (N), r[v0]);                    \
    r[v0] = 0;                                              \
    hw_cycles(ctx, 3); /* est: the store, the return, the result */ \
    HW_RETURN();                                            \
    HW_END();                                               \
  }

EVENT_HANDLER(8008F9E4, kMemCardEventHandler1, 0)
EVENT_HANDLER(8008F9F8, kMemCardEventHandler2, 1)
EVENT_HANDLER(8008FA0C, kMemCardEventHandler3, 2)
EVENT_HANDLER(8008FA20, kMemCardEventHandler4, 3)
EVENT_HANDLER(8008FA34, kMemCardEventHandler5, 4)
EVENT_HANDLER(8008FA48, kMemCardEventHandler6, 5)
EVENT_HANDLER(8008FA5C, kMemCardEventHandler7, 6)
EVENT_HANDLER(8008FA70, kMemCardServiceStartCopy, 7)

HW_PART_END(game_card_files_card_events)
