// File access by name through the BIOS file calls: the device prefix from
// the executable's small data and the given name built into a 128-byte name
// buffer on the frame, then read the file whole through a 768 KiB staging
// area, write a block, or only test that it opens.
//
// The name buffer holds the prefix, the name and their zero; a name too long
// for it would have the append write past the buffer over the saved
// registers, so such a name is answered as a file that cannot be opened.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_named_files)

namespace {
using namespace game_symbols;

constexpr uint32_t kNameBuffer = 16, kNameBytes = 128;
constexpr uint32_t kStaging = 0x80400000u, kStagingBytes = 0xC0000u;
constexpr uint32_t kReadMode = 1, kWriteMode = 0x202u;
constexpr uint32_t kNoFile = 0xFFFFFFFFu;

constexpr hw::Frame kNameFrame{168, {{s0, 148}, {s1, 152}, {s2, 156}, {ra, 160}}};  // the word at 144 is spare

// Whether the prefix, the name at `name` and their zero fit the buffer
// (the scan stops at the buffer's size).
inline bool name_fits(CPUState* ctx, uint32_t name) {
  uint32_t length = 0;
  while (length < 5 && hw_lbu(ctx, kDevicePrefix + length) != 0) length++;
  uint32_t i = 0;
  while (length + i < kNameBytes && hw_lbu(ctx, name + i) != 0) i++;
  hw_cycles(ctx, 4 * (length + i));  // est: the compare, the step and the branch of each byte scanned
  return length + i < kNameBytes;
}

// The prefix (a word and a byte) at the buffer's start; a0 = the buffer, a1 = the name.
inline void prefix_arguments(CPUState* ctx, uint32_t name) {
  uint32_t* const r = ctx->gpr;
  hw_sw(ctx, r[sp] + kNameBuffer, hw_lw(ctx, kDevicePrefix));
  hw_sb(ctx, r[sp] + kNameBuffer + 4u, hw_lbu(ctx, kDevicePrefix + 4u));
  r[a0] = r[sp] + kNameBuffer;
  r[a1] = name;
  hw_cycles(ctx, 4);  // est: the two stores, the buffer's address, the name
}
}  // namespace

// Read a whole file into a1: v0 = the total of the read counts, 0 when it
// cannot be opened. s0 the destination, s1 the descriptor, s2 the total.
HW_GAME(8001FBC8, kWriteNamedFile, HW_NO_FLAGS, hw_call(kStringAppend).with_args(2), hw_call(kFileOpen).with_args(2),
        hw_call(kFileRead).with_args(3), hw_call(kByteCopy).with_args(3), hw_call(kFileClose).with_args(1))
HW_BODY(func_8001FBC8) {
  HW_BEGIN(func_8001FBC8);
  hw_frame_open(ctx, kNameFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 1);  // est: the copy
  if (!name_fits(ctx, r[a0])) {
    r[v0] = 0;
    hw_frame_close(ctx, kNameFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  prefix_arguments(ctx, r[a0]);
  HW_CALL(0, kStringAppend);
  r[a0] = r[sp] + kNameBuffer;
  r[a1] = kReadMode;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(1, kFileOpen);
  r[s1] = r[v0];
  r[s2] = 0;
  hw_cycles(ctx, 4);  // est: the copies, the compare and its branch
  if (r[s1] == kNoFile) {
    r[v0] = 0;
    hw_frame_close(ctx, kNameFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  do {
    r[a0] = r[s1];
    r[a1] = kStaging;
    r[a2] = kStagingBytes;
    hw_cycles(ctx, 4);  // est: the arguments' halves
    HW_CALL(2, kFileRead);
    r[s2] += r[v0];
    r[a0] = r[s0];
    r[a1] = kStaging;
    r[a2] = r[v0];
    hw_sw(ctx, r[sp] + 16u + kNameBytes, r[v0]);  // the count waits in the frame's spare word
    hw_cycles(ctx, 4);  // est: the sum, the arguments
    HW_CALL(3, kByteCopy);
    r[s0] += kStagingBytes;
    hw_cycles(ctx, 4);  // est: the step, the compare, the branch and its slot
  } while (hw_lw(ctx, r[sp] + 16u + kNameBytes) == kStagingBytes);
  r[a0] = r[s1];
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(4, kFileClose);
  r[v0] = r[s2];
  hw_frame_close(ctx, kNameFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Write a block: -1 when the file cannot be opened, else the close's result
// (the write's is not looked at). s0 the source, s1 the count.
HW_GAME(8001FC9C, kNamedFileExists, HW_NO_FLAGS, hw_call(kStringAppend).with_args(2), hw_call(kFileOpen).with_args(2),
        hw_call(kFileWrite).with_args(3), hw_call(kFileClose).with_args(1))
HW_BODY(func_8001FC9C) {
  HW_BEGIN(func_8001FC9C);
  hw_frame_open(ctx, kNameFrame);
  r[s0] = r[a1];
  r[s1] = r[a2];
  hw_cycles(ctx, 2);  // est: the copies
  if (!name_fits(ctx, r[a0])) {
    r[v0] = kNoFile;
    hw_frame_close(ctx, kNameFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  prefix_arguments(ctx, r[a0]);
  HW_CALL(0, kStringAppend);
  r[a0] = r[sp] + kNameBuffer;
  r[a1] = kWriteMode;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(1, kFileOpen);
  r[s2] = r[v0];
  hw_cycles(ctx, 3);  // est: the copy, the compare and its branch
  if (r[s2] == kNoFile) {
    hw_frame_close(ctx, kNameFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  r[a0] = r[s2];
  r[a1] = r[s0];
  r[a2] = r[s1];
  hw_cycles(ctx, 3);  // est: the arguments
  HW_CALL(2, kFileWrite);
  r[a0] = r[s2];
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(3, kFileClose);
  hw_frame_close(ctx, kNameFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Test: 0 when the file opens (it is closed again), 1 when not.
HW_GAME(8001FD2C, kFileMissing, HW_NO_FLAGS, hw_call(kStringAppend).with_args(2), hw_call(kFileOpen).with_args(2),
        hw_call(kFileClose).with_args(1))
HW_BODY(func_8001FD2C) {
  HW_BEGIN(func_8001FD2C);
  hw_frame_open(ctx, kNameFrame);
  hw_cycles(ctx, 1);  // est: the name's test
  if (!name_fits(ctx, r[a0])) {
    r[v0] = 1u;
    hw_frame_close(ctx, kNameFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  prefix_arguments(ctx, r[a0]);
  HW_CALL(0, kStringAppend);
  r[a0] = r[sp] + kNameBuffer;
  r[a1] = kReadMode;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(1, kFileOpen);
  r[s0] = 1u;
  hw_cycles(ctx, 3);  // est: the result, the compare and its branch
  if (r[v0] != kNoFile) {
    r[a0] = r[v0];
    hw_cycles(ctx, 1);  // est: the argument in the call's slot
    HW_CALL(2, kFileClose);
    r[s0] = 0;
  }
  r[v0] = r[s0];
  hw_frame_close(ctx, kNameFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_named_files)
