// The game's program start (clears the uninitialised data, sets the stack,
// hands the heap to the BIOS and calls main), the once-only runner of the
// executable's initialiser table, the heap's A0 call 0x39 stub and the table
// walker.
//
// Timing basis: the routines' steps and lengths (48, 22, 4 and 23 words),
// estimated per stretch; the zero-fill is charged four instructions a word
// (store, addition, compare, branch), erring low; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_program_start)

namespace {
constexpr uint32_t kBssStart = 0x800A6700u;
constexpr uint32_t kBssEnd = 0x800EB2A8u;       // exclusive; the heap starts here
constexpr uint32_t kStackTop = 0x800A61F0u;     // GameStackTop (physical)
constexpr uint32_t kStackSize = 0x800A61ECu;    // GameStackSize
constexpr uint32_t kHeapBase = 0x800A61CCu;     // GameHeapBase
constexpr uint32_t kHeapSize = 0x800A61D0u;     // GameHeapSize
constexpr uint32_t kEntryRa = 0x800A69E8u;      // GameEntryRa
constexpr uint32_t kInitDone = 0x800A61C8u;     // GameInitTableDone
constexpr uint32_t kSmallData = 0x800A6654u;    // gp
constexpr uint32_t kInitTable = 0x80010000u;    // both bounds of the (empty) initialiser table
constexpr uint32_t kA0Vector = 0xA0u;
constexpr hw::Frame kRunnerFrame{32, {{s0, 20}, {s1, 24}, {ra, 28}}};
constexpr hw::Frame kWalkerFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// Program start. Main does not return in this game; if it did, the walker
// runs the empty table and the guest loops through the runner for good.
HW_GAME(8008D320, kInitRunner, HW_FALLS_INTO_NEXT, hw_call(kA0Call39).with_args(2),
        hw_call(kGameMain).returns_to(0x8008D3C4u).with_args(0),
        hw_call(kInitTableWalker).returns_to(0x8008D3DCu).with_args(2))
HW_BODY(func_8008D320) {
  HW_BEGIN(func_8008D320);
  r[v0] = kBssStart;
  r[v1] = kBssEnd;
  hw_cycles(ctx, 4);  // est: the two addresses' halves
  while (true) {
    hw_sw(ctx, r[v0], 0);
    r[v0] += 4;
    hw_cycles(ctx, 4);  // est: the store, the addition, the compare and the branch
    if (r[v0] >= r[v1]) break;
    HW_LOOP_SAFE_POINT();
  }
  r[t0] = hw_lw(ctx, kStackTop, t0);
  r[t0] -= 16;
  r[sp] = r[t0] | 0x80000000u;
  r[t2] = (kBssEnd << 3) >> 3;  // the physical heap start
  hw_cycles(ctx, 7);  // est: the subtraction, the bit, the heap start's halves and shifts
  r[t3] = hw_lw(ctx, kStackSize, t3);
  r[a1] = r[t0] - r[t3] - r[t2];
  hw_sw(ctx, kHeapSize, r[a1]);
  r[t2] |= 0x80000000u;
  hw_sw(ctx, kHeapBase, r[t2]);
  hw_sw(ctx, kEntryRa, r[ra]);
  r[gp] = kSmallData;
  r[fp] = r[sp];
  r[a0] = r[t2] + 4;
  hw_cycles(ctx, 12);  // est: two subtractions, three stores, the bit, gp's halves, fp, a0, the call, its delay slot
  HW_CALL(0, kA0Call39);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kGameMain);
  r[a0] = kInitTable;
  r[a1] = kInitTable;
  hw_cycles(ctx, 4);  // est: the bounds, the call and its delay slot
  HW_CALL(2, kInitTableWalker);
  hw_cycles(ctx, 1);  // est: the word at the call's return, which changes nothing
  HW_FALL_INTO(kInitRunner);
  HW_END();
}

// Runs the initialiser table once: the flag is read before the frame opens.
HW_GAME(8008D3E0, kA0Call39, HW_NO_RESULT, hw_call(kInitTableWalker).with_args(2))
HW_BODY(func_8008D3E0) {
  HW_BEGIN(func_8008D3E0);
  r[v0] = hw_lw(ctx, kInitDone, v0);
  hw_frame_open(ctx, kRunnerFrame);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] == 0) {
    hw_sw(ctx, kInitDone, 1);
    r[a0] = kInitTable;
    r[a1] = kInitTable;
    hw_cycles(ctx, 7);  // est: the constant, the store, the bounds' halves, the call and its delay slot
    HW_CALL(0, kInitTableWalker);
  }
  hw_frame_close(ctx, kRunnerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A0 call 0x39 (the heap): t2 = the vector, the jump, t1 = the number in its
// delay slot. The fourth word, a no-op only a resume reaches, runs on into
// the walker.
HW_GAME(8008D438, kInitTableWalker, HW_FALLS_INTO_NEXT, hw_label(0x8008D444u))
HW_BODY(func_8008D438) {
  HW_BEGIN(func_8008D438);
  r[t2] = kA0Vector;
  r[t1] = 0x39u;
  hw_cycles(ctx, 3);  // est: the vector's load, the jump, the number in its delay slot
  HW_EXIT_TO(kA0Vector);
  HW_LABEL_AT(0x8008D444u);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kInitTableWalker);
  HW_END();
}

// Calls every non-zero entry from a0 up to a1 (signed bounds); an entry finds
// a0 and a1 as the previous routine left them.
HW_GAME(8008D448, 0x8008D4A4u, HW_NO_RESULT, hw_call_reg().returns_to(0x8008D480u))  // the entry + 4 x 23 instructions
HW_BODY(func_8008D448) {
  HW_BEGIN(func_8008D448);
  hw_frame_open(ctx, kWalkerFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 4);  // est: two moves, the compare and its branch
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(r[s1])) {
    r[v0] = hw_lw(ctx, r[s0], v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot and the test
    if (r[v0] != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL_REG(0, r[v0]);
    }
    r[s0] += 4;
    hw_cycles(ctx, 3);  // est: the addition, the compare and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kWalkerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_program_start)
