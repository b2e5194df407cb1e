// The game library's console output (characters gathered in a 32-byte buffer
// that goes to file descriptor 1 through the kernel write stub, tabs and
// newlines expanded, a column kept) and its bounded byte search.
//
// Timing basis: the described steps, not listings; each routine is charged
// an estimate of the instructions those steps take in the R3000 code a
// compiler makes of them (loads timed by their helpers), erring low. The calls
// of the character output are declared in the order of the routine's steps
// (tab, then newline, then the buffer's write-out).
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_console_output)

namespace {
constexpr uint32_t kColumn = 0x8009D268u;   // gamelib_console_column
constexpr uint32_t kFill = 0x8009D26Cu;     // gamelib_console_fill
constexpr uint32_t kBuffer = 0x800E1070u;   // gamelib_console_buffer
constexpr uint32_t kPrintingClass = 0x97u;  // a class with one of these bits advances the column
constexpr uint32_t kBufferSize = 32;
constexpr uint32_t kStdout = 1;             // the descriptor the buffer is written to
constexpr hw::Frame kPutFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kFlushFrame{24, {{ra, 16}}};

// Puts the low byte of s0 at the buffer's end (the fill was read into v0).
void store_char(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, kFill, v0);
  r[v1] = kBuffer + r[v0];
  hw_sb(ctx, r[v1], r[s0]);
  r[v0] += 1;
  hw_sw(ctx, kFill, r[v0]);
  hw_cycles(ctx, 6);  // est: the address, the store, the increment, the store, two address halves
}
}  // namespace

// Console character output. A tab prints spaces (at least one) up to the next
// multiple of 8; a newline is stored after a carriage return and sets the
// column to 0; a printing character advances the column. A full buffer is
// written out before the character is stored.
HW_GAME(80079060, kConsoleFlush, HW_NO_FLAGS, hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1),
        hw_call(kFileWrite).with_args(3))
HW_BODY(func_80079060) {
  HW_BEGIN(func_80079060);
  hw_frame_open(ctx, kPutFrame);
  r[s0] = r[a0];
  r[v1] = hw_sext8(r[a0]);
  r[v0] = 9;
  hw_cycles(ctx, 5);  // est: the move, the sign extension, the compare and its delay slot
  if (r[v1] == 9) {
    while (true) {
      r[a0] = ' ';
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kConsolePutChar);
      r[v0] = hw_lw(ctx, kColumn, v0);
      r[v0] &= 7u;
      hw_cycles(ctx, 4);  // est: the mask, the test, its delay slot, the address half
      if (r[v0] == 0) break;
    }
    hw_cycles(ctx, 2);  // est: the jump to the epilogue and its delay slot
  } else {
    hw_cycles(ctx, 2);  // est: the second compare and its delay slot
    if (r[v1] == 10) {
      r[a0] = 13;
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(1, kConsolePutChar);
      hw_sw(ctx, kColumn, 0);
      hw_cycles(ctx, 2);  // est: the address half and the store
    } else {
      r[v0] = hw_lbu(ctx, kGameCharClass + (r[s0] & 0xFFu), v0);
      r[v0] &= kPrintingClass;
      hw_cycles(ctx, 5);  // est: the byte's extension and address, the mask, the test and its delay slot
      if (r[v0] != 0) {
        r[v0] = hw_lw(ctx, kColumn, v0);
        r[v0] += 1;
        hw_sw(ctx, kColumn, r[v0]);
        hw_cycles(ctx, 3);  // est: the address half, the addition, the store
      }
    }
    r[v0] = hw_lw(ctx, kFill, v0);
    hw_cycles(ctx, 4);  // est: the address half, the compare, the test and its delay slot
    if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(kBufferSize)) {
      r[a0] = kStdout;
      r[a1] = kBuffer;
      r[a2] = r[v0];
      hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
      HW_CALL(2, kFileWrite);
      hw_sw(ctx, kFill, 0);
      hw_cycles(ctx, 2);  // est: the address half and the store
    }
    store_char(ctx);
  }
  hw_frame_close(ctx, kPutFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Console flush: writes out the waiting characters, if any, and empties the buffer.
HW_GAME(8007915C, kConsolePutCharFlushed, HW_NO_RESULT, hw_call(kFileWrite).with_args(3))
HW_BODY(func_8007915C) {
  HW_BEGIN(func_8007915C);
  hw_frame_open(ctx, kFlushFrame);
  r[a2] = hw_lw(ctx, kFill, a2);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (static_cast<int32_t>(r[a2]) > 0) {
    r[a0] = kStdout;
    r[a1] = kBuffer;
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(0, kFileWrite);
    hw_sw(ctx, kFill, 0);
    hw_cycles(ctx, 2);  // est: the address half and the store
  }
  hw_frame_close(ctx, kFlushFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Character output followed by a flush: the buffer is empty after every
// character (for a tab, after its last space).
HW_GAME(80079198, 0x800792C0u, HW_NO_RESULT,  // the three words before the formatter belong to no routine
        hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1),
        hw_call(kFileWrite).with_args(3), hw_call(kFileWrite).with_args(3))
HW_BODY(func_80079198) {
  HW_BEGIN(func_80079198);
  hw_frame_open(ctx, kPutFrame);
  r[s0] = r[a0];
  r[v1] = hw_sext8(r[a0]);
  r[v0] = 9;
  hw_cycles(ctx, 5);  // est: the move, the sign extension, the compare and its delay slot
  if (r[v1] == 9) {
    while (true) {
      r[a0] = ' ';
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kConsolePutChar);
      r[v0] = hw_lw(ctx, kColumn, v0);
      r[v0] &= 7u;
      hw_cycles(ctx, 4);  // est: the mask, the test, its delay slot, the address half
      if (r[v0] == 0) break;
    }
  } else {
    hw_cycles(ctx, 2);  // est: the second compare and its delay slot
    if (r[v1] == 10) {
      r[a0] = 13;
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(1, kConsolePutChar);
      hw_sw(ctx, kColumn, 0);
      hw_cycles(ctx, 2);  // est: the address half and the store
    } else {
      r[v0] = hw_lbu(ctx, kGameCharClass + (r[s0] & 0xFFu), v0);
      r[v0] &= kPrintingClass;
      hw_cycles(ctx, 5);  // est: the byte's extension and address, the mask, the test and its delay slot
      if (r[v0] != 0) {
        r[v0] = hw_lw(ctx, kColumn, v0);
        r[v0] += 1;
        hw_sw(ctx, kColumn, r[v0]);
        hw_cycles(ctx, 3);  // est: the address half, the addition, the store
      }
    }
    r[v0] = hw_lw(ctx, kFill, v0);
    hw_cycles(ctx, 4);  // est: the address half, the compare, the test and its delay slot
    if (static_cast<int32_t>(r[v0]) >= static_cast<int32_t>(kBufferSize)) {
      r[a0] = kStdout;
      r[a1] = kBuffer;
      r[a2] = r[v0];
      hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
      HW_CALL(2, kFileWrite);
      hw_sw(ctx, kFill, 0);
      hw_cycles(ctx, 2);  // est: the address half and the store
    }
    store_char(ctx);
  }
  r[a2] = hw_lw(ctx, kFill, a2);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (static_cast<int32_t>(r[a2]) > 0) {
    r[a0] = kStdout;
    r[a1] = kBuffer;
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(3, kFileWrite);
    hw_sw(ctx, kFill, 0);
    hw_cycles(ctx, 2);  // est: the address half and the store
  }
  hw_frame_close(ctx, kPutFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Bounded byte search: the address of the first of a2 bytes from a0 equal to
// the low byte of a1, else 0 (also for a null start or a count of 0 or below).
HW_GAME(80079010, kConsolePutChar, HW_LEAF)
HW_BODY(func_80079010) {
  HW_BEGIN(func_80079010);
  r[a1] &= 0xFFu;
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: the mask, the result's clearing, two tests and a delay slot
  if (r[a0] != 0 && static_cast<int32_t>(r[a2]) > 0) {
    while (true) {
      r[v1] = hw_lbu(ctx, r[a0], v1);
      r[a2] -= 1;
      hw_cycles(ctx, 3);  // est: the count, the compare and its delay slot
      if (r[v1] == r[a1]) {
        r[v0] = r[a0];
        hw_cycles(ctx, 1);  // est: the result
        break;
      }
      r[a0] += 1;
      hw_cycles(ctx, 3);  // est: the address, the loop test and its delay slot
      if (static_cast<int32_t>(r[a2]) <= 0) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_console_output)
