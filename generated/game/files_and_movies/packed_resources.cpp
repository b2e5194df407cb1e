// The packed resource format's lookups: an entry's data address (the magic
// tested after the index), the entry count (-1 for a wrong magic), an
// entry's size field and tag (the magic not tested), and the copy of an
// entry's data. Indexes are 16-bit; offsets are relative to the pack and
// resolved on every call. The tails the routines branch to are pieces of
// their own.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_packed_resources)

namespace {
using namespace game_symbols;

constexpr uint32_t kPackMagic = 0x00646461u;
constexpr uint32_t kTableOffset = 8, kEntryCount = 12;           // PackHeader
constexpr uint32_t kEntrySize = 16, kDataOffset = 0, kDataSize = 4, kTag = 8;  // PackEntry

constexpr hw::Frame kCopyFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// The table (into `table_reg`) and the masked index of a0 against the count
// of the pack at a1: whether the index lies below the count.
inline bool index_in_range(CPUState* ctx, unsigned table_reg) {
  uint32_t* const r = ctx->gpr;
  r[table_reg] = r[a1] + hw_lw(ctx, r[a1] + kTableOffset, table_reg);
  r[v0] = hw_lw(ctx, r[a1] + kEntryCount, v0);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 5);  // est: the sum, the mask, the compare, the branch and its slot
  return r[a0] < r[v0];
}
}  // namespace

// Entry count: the word at +12 when the magic matches, else -1 through the tail.
HW_GAME(8006FA44, kPackEntryCountWrong, HW_LEAF)
HW_BODY(func_8006FA44) {
  HW_BEGIN(func_8006FA44);
  r[v1] = kPackMagic;
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 4);  // est: the magic's halves, the branch and its slot
  if (r[v0] != r[v1]) HW_EXIT_TO(kPackEntryCountWrong);
  r[v0] = hw_lw(ctx, r[a0] + kEntryCount, v0);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006FA64, kPackEntryData, HW_LEAF | HW_PIECE)
HW_BODY(func_8006FA64) {
  HW_BEGIN(func_8006FA64);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Data address: 0 for an index at or past the count, a wrong magic or an
// entry without data; else on in the tail with the offset in v0.
HW_GAME(8006FA6C, kPackEntryDataFound, HW_LEAF)
HW_BODY(func_8006FA6C) {
  HW_BEGIN(func_8006FA6C);
  if (!index_in_range(ctx, a2)) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return and the result in its slot
    HW_RETURN();
  }
  r[v1] = kPackMagic;
  r[v0] = hw_lw(ctx, r[a1], v0);
  hw_cycles(ctx, 4);  // est: the magic's halves, the branch and its slot
  if (r[v0] != r[v1]) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return and the result in its slot
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, r[a2] + kEntrySize * r[a0] + kDataOffset, v0);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the branch and its slot
  if (r[v0] != 0) HW_EXIT_TO(kPackEntryDataFound);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// The success tail: the offset in v0 plus the pack in a1.
HW_GAME(8006FAB8, kPackEntrySize, HW_LEAF | HW_PIECE)
HW_BODY(func_8006FAB8) {
  HW_BEGIN(func_8006FAB8);
  r[v0] += r[a1];
  hw_cycles(ctx, 2);  // est: the return and the sum in its slot
  HW_RETURN();
  HW_END();
}

// Size field: the magic is not tested.
HW_GAME(8006FAC0, kPackEntrySizeNone, HW_LEAF)
HW_BODY(func_8006FAC0) {
  HW_BEGIN(func_8006FAC0);
  if (!index_in_range(ctx, v1)) HW_EXIT_TO(kPackEntrySizeNone);
  r[v0] = hw_lw(ctx, r[v1] + kEntrySize * r[a0] + kDataSize, v0);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006FAF0, kPackEntryTag, HW_LEAF | HW_PIECE)
HW_BODY(func_8006FAF0) {
  HW_BEGIN(func_8006FAF0);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Tag: the same with the word at +8.
HW_GAME(8006FAF8, kPackEntryTagNone, HW_LEAF)
HW_BODY(func_8006FAF8) {
  HW_BEGIN(func_8006FAF8);
  if (!index_in_range(ctx, v1)) HW_EXIT_TO(kPackEntryTagNone);
  r[v0] = hw_lw(ctx, r[v1] + kEntrySize * r[a0] + kTag, v0);
  hw_cycles(ctx, 4);  // est: the scaling, the sum, the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8006FB28, kPackEntryCopy, HW_LEAF | HW_PIECE)
HW_BODY(func_8006FB28) {
  HW_BEGIN(func_8006FB28);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Copy: the data and the size looked up (index, pack and destination kept in
// s0-s2), nothing for an entry without data or size, else the bytes copied.
HW_GAME(8006FB30, kLoaderInit, HW_NO_FLAGS, hw_call(kPackEntryData).with_args(2), hw_call(kPackEntrySize).with_args(2),
        hw_call(kByteCopy).with_args(3))
HW_BODY(func_8006FB30) {
  HW_BEGIN(func_8006FB30);
  hw_frame_open(ctx, kCopyFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[a0] = r[s0];
  hw_cycles(ctx, 4);  // est: the mask, the copies (one in the call's slot)
  HW_CALL(0, kPackEntryData);
  r[s3] = r[v0];
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the copy, the arguments (one in the call's slot)
  HW_CALL(1, kPackEntrySize);
  hw_cycles(ctx, 4);  // est: the two tests and their slots
  if (r[s3] == 0 || r[v0] == 0) {
    r[v0] = 0;
    hw_frame_close(ctx, kCopyFrame);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  r[s1] = r[v0];
  r[a0] = r[s2];
  r[a1] = r[s3];
  r[a2] = r[v0];
  hw_cycles(ctx, 4);  // est: the copies (one in the call's slot)
  HW_CALL(2, kByteCopy);
  r[v0] = r[s1];
  hw_frame_close(ctx, kCopyFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_packed_resources)
