// The library's string and memory routines: byte search, append, copy,
// bounded copy, first and last occurrence, length, bounded append,
// comparison, bounded comparison, substring search, the set scans (first byte
// in a set, longest runs of set and of other bytes), the tokenizer with its
// position word, and the three guarded block routines that test their
// arguments before the block copy, fill and comparison.
//
// String bytes are read sign-extended and compared as 32-bit values (only
// the byte search reads them zero-extended); counts are unsigned end
// addresses or indexes, except the guarded routines' signed ones. Nothing is
// bounded: callers size the buffers. The registers each routine leaves
// besides v0 are the guest's (callers may rely on them: the substring search
// relies on the bounded comparison leaving a0-a2, the tokenizer on the set
// search leaving a3).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_string_routines)

namespace {
constexpr hw::Frame kRaFrame{24, {{ra, 20}}};
constexpr hw::Frame kGuardFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kPositionBase = 0x00010000u;  // the token position word is formed from it
constexpr uint32_t kPositionOffset = 0xFFFF854Cu;  // -31412
}  // namespace

// Byte search: a0 address, a1 value (all 32 bits), a2 count; the address of
// the first matching zero-extended byte, else 0. a2 becomes the end; the scan
// runs in v0, a0 is left as it came.
HW_BIOS_ROM(1FC05894, kLibAppend, HW_LEAF,
            hw_label(0xBFC0589Cu), hw_label(0xBFC058A4u), hw_label(0xBFC058A8u), hw_label(0xBFC058B0u),
            hw_label(0xBFC058C0u))
HW_BODY(VedoDAZU_func_1FC05894) {
  HW_BEGIN(VedoDAZU_func_1FC05894);
  r[a2] = r[a0] + r[a2];
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the end, the scan pointer
  HW_LABEL_AT(0xBFC0589Cu);
  hw_cycles(ctx, 2);  // est: the end test and its slot
  if (r[v0] == r[a2]) HW_GOTO_AT(0xBFC058C0u);
  HW_LABEL_AT(0xBFC058A4u);
  r[v1] = hw_lbu(ctx, r[v0], v1);
  HW_LABEL_AT(0xBFC058A8u);
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[v1] == r[a1]) HW_GOTO_AT(0xBFC058B0u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC0589Cu);
  HW_LABEL_AT(0xBFC058B0u);  // found: v0 is its address
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC058C0u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();
  HW_END();
}

// Append: a0 destination, a1 source; v0 = a0. v1 ends at the new
// terminator, a0 at 0 (the last byte moved), a1 one past the source's.
HW_BIOS_ROM(1FC058C8, kLibStringCopy, HW_LEAF,
            hw_label(0xBFC058D0u), hw_label(0xBFC058E0u), hw_label(0xBFC058F0u), hw_label(0xBFC058F8u),
            hw_label(0xBFC05900u))
HW_BODY(VedoDAZU_func_1FC058C8) {
  HW_BEGIN(VedoDAZU_func_1FC058C8);
  r[v0] = r[a0];
  r[v1] = r[a0];
  hw_cycles(ctx, 2);  // est: the result, the scan pointer
  HW_LABEL_AT(0xBFC058D0u);  // the destination's terminator
  r[a0] = hw_lb(ctx, r[v1], a0);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[a0] != 0) {
    r[v1] += 1;
    hw_cycles(ctx, 2);  // est: the step, the jump back
    HW_GOTO_AT(0xBFC058D0u);
  }
  HW_LABEL_AT(0xBFC058E0u);  // the source over it, its terminator included
  r[a0] = hw_lb(ctx, r[a1], a0);
  r[a1] += 1;
  hw_sb(ctx, r[v1], r[a0]);
  hw_cycles(ctx, 4);  // est: the step, the store, the test and its slot
  if (r[a0] == 0) HW_GOTO_AT(0xBFC05900u);
  HW_LABEL_AT(0xBFC058F0u);
  r[v1] += 1;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(0xBFC058F8u);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC058E0u);
  HW_LABEL_AT(0xBFC05900u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Copy: a0 destination, a1 source; v0 = a0. v1 ends one past the written
// terminator, a0 at 0, a1 one past the source's terminator.
HW_BIOS_ROM(1FC0590C, kLibStringCopyCounted, HW_LEAF, hw_label(0xBFC05914u), hw_label(0xBFC05928u))
HW_BODY(VedoDAZU_func_1FC0590C) {
  HW_BEGIN(VedoDAZU_func_1FC0590C);
  r[v0] = r[a0];
  r[v1] = r[a0];
  hw_cycles(ctx, 2);  // est: the result, the store pointer
  HW_LABEL_AT(0xBFC05914u);
  r[a0] = hw_lb(ctx, r[a1], a0);
  r[a1] += 1;
  hw_sb(ctx, r[v1], r[a0]);
  r[v1] += 1;  // in the branch's delay slot
  hw_cycles(ctx, 4);  // est: the step, the store, the test, the step in its slot
  if (r[a0] != 0) HW_GOTO_AT(0xBFC05914u);
  HW_LABEL_AT(0xBFC05928u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Bounded copy: a0 destination, a1 source, a2 count; exactly count bytes:
// the source up to its terminator, then zeros. a2 becomes the end, a3 = 1
// once the terminator was copied.
HW_BIOS_ROM(1FC05930, kLibFirstOccurrence, HW_LEAF,
            hw_label(0xBFC05940u), hw_label(0xBFC05948u), hw_label(0xBFC05950u), hw_label(0xBFC05958u),
            hw_label(0xBFC05964u))
HW_BODY(VedoDAZU_func_1FC05930) {
  HW_BEGIN(VedoDAZU_func_1FC05930);
  r[v0] = r[a0];
  r[a2] = r[a0] + r[a2];
  r[a3] = 0;
  hw_cycles(ctx, 4);  // est: the result, the end, the flag, a no-op
  HW_LABEL_AT(0xBFC05940u);
  hw_cycles(ctx, 2);  // est: the end test and its slot
  if (r[a0] == r[a2]) HW_GOTO_AT(0xBFC05964u);
  HW_LABEL_AT(0xBFC05948u);
  hw_cycles(ctx, 2);  // est: the flag test and its slot
  if (r[a3] != 0) HW_GOTO_AT(0xBFC05958u);  // past the terminator: v1 still holds it, a zero
  HW_LABEL_AT(0xBFC05950u);
  r[v1] = hw_lb(ctx, r[a1], v1);
  r[a1] += 1;
  r[a3] = r[v1] == 0 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the step, the terminator test
  HW_LABEL_AT(0xBFC05958u);
  hw_sb(ctx, r[a0], r[v1]);
  r[a0] += 1;
  hw_cycles(ctx, 4);  // est: the store, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC05940u);
  HW_LABEL_AT(0xBFC05964u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// First occurrence: a0 string, a1 character (all 32 bits against the
// sign-extended byte); the address, or 0 once the terminator comes first.
HW_BIOS_ROM(1FC0596C, kLibLastOccurrence, HW_LEAF,
            hw_label(0xBFC05970u), hw_label(0xBFC05980u), hw_label(0xBFC05984u), hw_label(0xBFC0598Cu),
            hw_label(0xBFC05994u))
HW_BODY(VedoDAZU_func_1FC0596C) {
  HW_BEGIN(VedoDAZU_func_1FC0596C);
  r[v0] = r[a0];
  hw_cycles(ctx, 1);  // est: the scan pointer
  HW_LABEL_AT(0xBFC05970u);
  r[v1] = hw_lb(ctx, r[v0], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05994u);
  HW_LABEL_AT(0xBFC05980u);
  hw_cycles(ctx, 1);  // est: the compare
  if (r[v1] == r[a1]) HW_GOTO_AT(0xBFC0598Cu);
  HW_LABEL_AT(0xBFC05984u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC05970u);
  HW_LABEL_AT(0xBFC0598Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC05994u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();
  HW_END();
}

// Last occurrence: as the first, over the whole string; a0 ends at the
// terminator.
HW_BIOS_ROM(1FC0599C, kLibStringLength, HW_LEAF,
            hw_label(0xBFC059A0u), hw_label(0xBFC059B0u), hw_label(0xBFC059B8u), hw_label(0xBFC059C0u),
            hw_label(0xBFC059C4u))
HW_BODY(VedoDAZU_func_1FC0599C) {
  HW_BEGIN(VedoDAZU_func_1FC0599C);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: no match yet
  HW_LABEL_AT(0xBFC059A0u);
  r[v1] = hw_lb(ctx, r[a0], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC059C4u);
  HW_LABEL_AT(0xBFC059B0u);
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[v1] != r[a1]) HW_GOTO_AT(0xBFC059C0u);
  HW_LABEL_AT(0xBFC059B8u);
  r[v0] = r[a0];
  hw_cycles(ctx, 1);  // est: the latest match
  HW_LABEL_AT(0xBFC059C0u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC059A0u);
  HW_LABEL_AT(0xBFC059C4u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Length: a0 string; the bytes before the first zero. v1 ends at 0.
HW_BIOS_ROM(1FC059CC, kLibAppendCounted, HW_LEAF,
            hw_label(0xBFC059D0u), hw_label(0xBFC059E4u), hw_label(0xBFC059ECu))
HW_BODY(VedoDAZU_func_1FC059CC) {
  HW_BEGIN(VedoDAZU_func_1FC059CC);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the count cleared
  HW_LABEL_AT(0xBFC059D0u);
  r[v1] = r[a0] + r[v0];
  r[v1] = hw_lb(ctx, r[v1], v1);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC059ECu);
  HW_LABEL_AT(0xBFC059E4u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_GOTO_AT(0xBFC059D0u);
  HW_LABEL_AT(0xBFC059ECu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Bounded append: a0 destination, a1 source, a2 count; at most count source
// bytes after the destination's terminator, then always one zero byte. v1
// ends at the written terminator.
HW_BIOS_ROM(1FC059F4, kLibStringCompare, HW_LEAF,
            hw_label(0xBFC059FCu), hw_label(0xBFC05A0Cu), hw_label(0xBFC05A10u), hw_label(0xBFC05A18u),
            hw_label(0xBFC05A28u), hw_label(0xBFC05A30u), hw_label(0xBFC05A38u))
HW_BODY(VedoDAZU_func_1FC059F4) {
  HW_BEGIN(VedoDAZU_func_1FC059F4);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the result, a no-op
  HW_LABEL_AT(0xBFC059FCu);  // the destination's terminator
  r[v1] = hw_lb(ctx, r[a0], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05A10u);
  HW_LABEL_AT(0xBFC05A0Cu);
  r[a0] += 1;
  hw_cycles(ctx, 1);  // est: the step
  HW_GOTO_AT(0xBFC059FCu);
  HW_LABEL_AT(0xBFC05A10u);
  r[a2] = r[a0] + r[a2];
  hw_cycles(ctx, 2);  // est: the end, a no-op
  HW_LABEL_AT(0xBFC05A18u);  // count bytes at most, up to the source's terminator
  hw_cycles(ctx, 2);  // est: the end test and its slot
  if (r[a0] == r[a2]) HW_GOTO_AT(0xBFC05A38u);
  r[v1] = hw_lb(ctx, r[a1], v1);
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: the step, the zero test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05A38u);
  HW_LABEL_AT(0xBFC05A28u);
  hw_sb(ctx, r[a0], r[v1]);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the store, the step
  HW_LABEL_AT(0xBFC05A30u);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC05A18u);
  HW_LABEL_AT(0xBFC05A38u);
  hw_sb(ctx, r[a0], 0);
  r[v1] = r[a0];
  hw_cycles(ctx, 3);  // est: the terminator's store, the return, its delay slot
  HW_RETURN();
  HW_END();
}

// Comparison: a0, a1 strings; 0, or the difference of the sign-extended bytes
// at the first difference. The next pair is compared from the entry again.
HW_BIOS_ROM(1FC05A44, kLibStringCompareCounted, HW_LEAF, hw_label(0xBFC05A58u), hw_label(0xBFC05A60u))
HW_BODY(VedoDAZU_func_1FC05A44) {
  HW_BEGIN(VedoDAZU_func_1FC05A44);
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[v1] = hw_lb(ctx, r[a1], v1);
  r[a0] += 1;
  hw_cycles(ctx, 3);  // est: the step, the compare and its slot
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC05A60u);
  HW_LABEL_AT(0xBFC05A58u);
  r[a1] += 1;  // in the branch's delay slot: also past two terminators
  hw_cycles(ctx, 2);  // est: the zero test, the step in its slot
  if (r[v0] != 0) HW_EXIT_TO(0xBFC05A44u);  // the next pair: a branch back to the entry
  HW_LABEL_AT(0xBFC05A60u);
  r[v0] = r[v0] - r[v1];
  hw_cycles(ctx, 2);  // est: the return, the difference in its slot
  HW_RETURN();
  HW_END();
}

// Bounded comparison: a0, a1 strings, a2 count; as the comparison over at
// most count bytes. a0-a2 are left as they came (the substring search relies
// on it); the index lives in v1, the second string's byte in a3.
HW_BIOS_ROM(1FC05A68, kLibSubstringSearch, HW_LEAF,
            hw_label(0xBFC05A6Cu), hw_label(0xBFC05A74u), hw_label(0xBFC05A7Cu), hw_label(0xBFC05A94u),
            hw_label(0xBFC05A9Cu))
HW_BODY(VedoDAZU_func_1FC05A68) {
  HW_BEGIN(VedoDAZU_func_1FC05A68);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the index cleared
  HW_LABEL_AT(0xBFC05A6Cu);
  hw_cycles(ctx, 2);  // est: the count test and its slot
  if (r[v1] == r[a2]) HW_GOTO_AT(0xBFC05A9Cu);
  HW_LABEL_AT(0xBFC05A74u);
  r[v0] = r[a0] + r[v1];
  r[a3] = r[a1] + r[v1];
  hw_cycles(ctx, 2);  // est: the two addresses
  HW_LABEL_AT(0xBFC05A7Cu);
  r[v0] = hw_lb(ctx, r[v0], v0);
  r[a3] = hw_lb(ctx, r[a3], a3);
  hw_cycles(ctx, 3);  // est: a no-op, the mismatch test and its slot
  if (r[v0] != r[a3]) HW_GOTO_AT(0xBFC05A94u);
  r[v1] += 1;
  hw_cycles(ctx, 3);  // est: the step, the terminator test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC05A6Cu);
  hw_cycles(ctx, 1);  // est: the jump to the equal end
  HW_GOTO_AT(0xBFC05A9Cu);
  HW_LABEL_AT(0xBFC05A94u);
  r[v0] = r[v0] - r[a3];
  hw_cycles(ctx, 2);  // est: the return, the difference in its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC05A9Cu);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();
  HW_END();
}

// Substring search: a0 text, a1 pattern; the first position where the
// pattern occurs, else 0. a0 ends as the result, a2 as the pattern's length.
HW_BIOS_ROM(1FC05AA4, kCopyVectorStub, HW_NO_FLAGS,
            hw_call(kLibStringLength).returns_to(0xBFC05AB8u).with_args(1), hw_label(0xBFC05AC0u),
            hw_label(0xBFC05AD0u), hw_label(0xBFC05AD4u), hw_label(0xBFC05AE4u),
            hw_call(kLibStringCompareCounted).returns_to(0xBFC05AECu).with_args(3), hw_label(0xBFC05AF4u))
HW_BODY(VedoDAZU_func_1FC05AA4) {
  HW_BEGIN(VedoDAZU_func_1FC05AA4);
  hw_frame_open(ctx, kRaFrame);
  r[a3] = r[a0];
  r[a0] = r[a1];  // in the call's delay slot
  hw_cycles(ctx, 3);  // est: the text kept, the call, the pattern in its slot
  HW_CALL(0, kLibStringLength);
  r[a2] = r[v0];
  r[a0] = r[a3];
  hw_cycles(ctx, 2);  // est: the length, the first position
  HW_LABEL_AT(0xBFC05AC0u);
  r[v1] = hw_lb(ctx, r[a0], v1);
  hw_cycles(ctx, 3);  // est: a no-op, the text's end test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05AD0u);
  hw_cycles(ctx, 1);  // est: the jump to the comparison
  HW_GOTO_AT(0xBFC05AD4u);
  HW_LABEL_AT(0xBFC05AD0u);  // the text ended: no match
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the result cleared
  HW_GOTO_AT(0xBFC05AF4u);
  HW_LABEL_AT(0xBFC05AD4u);
  hw_cycles(ctx, 2);  // est: the pattern stays in a1, the length in a2
  HW_LABEL_AT(0xBFC05AE4u);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kLibStringCompareCounted);  // leaves a0-a2 as they were
  hw_cycles(ctx, 2);  // est: the result test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC05AF4u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the next position, the jump back
  HW_GOTO_AT(0xBFC05AC0u);
  HW_LABEL_AT(0xBFC05AF4u);
  r[v0] = r[a0];
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// First byte in a set: a0 string, a1 set; the address of the first string
// byte found in the set, else 0. a0 ends as the last string byte read, a2
// as the last set byte.
HW_BIOS_ROM(1FC05F08, kLibLongestSetRun, HW_LEAF,
            hw_label(0xBFC05F0Cu), hw_label(0xBFC05F1Cu), hw_label(0xBFC05F20u), hw_label(0xBFC05F28u),
            hw_label(0xBFC05F30u), hw_label(0xBFC05F40u))
HW_BODY(VedoDAZU_func_1FC05F08) {
  HW_BEGIN(VedoDAZU_func_1FC05F08);
  r[v0] = r[a0];
  hw_cycles(ctx, 1);  // est: the scan pointer
  HW_LABEL_AT(0xBFC05F0Cu);
  r[a0] = hw_lb(ctx, r[v0], a0);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[a0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the 0 result
    HW_GOTO_AT(0xBFC05F40u);
  }
  HW_LABEL_AT(0xBFC05F1Cu);
  r[v1] = r[a1];
  hw_cycles(ctx, 1);  // est: the set from its start
  HW_LABEL_AT(0xBFC05F20u);
  r[a2] = hw_lb(ctx, r[v1], a2);
  hw_cycles(ctx, 2);  // est: the zero test and its slot
  if (r[a2] == 0) HW_GOTO_AT(0xBFC05F30u);  // the set's terminator never matches
  HW_LABEL_AT(0xBFC05F28u);
  r[v1] += 1;
  hw_cycles(ctx, 2);  // est: the compare, the step in its slot
  if (r[a2] != r[a0]) HW_GOTO_AT(0xBFC05F20u);
  hw_cycles(ctx, 1);  // est: the jump to the return
  HW_GOTO_AT(0xBFC05F40u);
  HW_LABEL_AT(0xBFC05F30u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // est: the next string byte, the jump back
  HW_GOTO_AT(0xBFC05F0Cu);
  HW_LABEL_AT(0xBFC05F40u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Longest run of set bytes: a0 string, a1 set; the longest run anywhere in
// the string (v0), the run current at the terminator in v1.
HW_BIOS_ROM(1FC05F48, kLibLongestOtherRun, HW_LEAF,
            hw_label(0xBFC05F50u), hw_label(0xBFC05F60u), hw_label(0xBFC05F68u), hw_label(0xBFC05F70u),
            hw_label(0xBFC05F74u), hw_label(0xBFC05F84u), hw_label(0xBFC05F88u), hw_label(0xBFC05F90u),
            hw_label(0xBFC05FA0u))
HW_BODY(VedoDAZU_func_1FC05F48) {
  HW_BEGIN(VedoDAZU_func_1FC05F48);
  r[v0] = 0;
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: longest and current cleared
  HW_LABEL_AT(0xBFC05F50u);
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC05FA0u);
  HW_LABEL_AT(0xBFC05F60u);
  r[a3] = r[a1];
  hw_cycles(ctx, 2);  // est: the set from its start, a no-op
  HW_LABEL_AT(0xBFC05F68u);
  r[a2] = hw_lb(ctx, r[a3], a2);
  hw_cycles(ctx, 2);  // est: the zero test and its slot
  if (r[a2] == 0) HW_GOTO_AT(0xBFC05F88u);
  HW_LABEL_AT(0xBFC05F70u);
  hw_cycles(ctx, 1);  // est: the compare
  if (r[a2] == r[t0]) HW_GOTO_AT(0xBFC05F84u);
  HW_LABEL_AT(0xBFC05F74u);
  r[a3] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC05F68u);
  HW_LABEL_AT(0xBFC05F84u);  // found: the run grows
  r[v1] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump to the longest test
  HW_GOTO_AT(0xBFC05F90u);
  HW_LABEL_AT(0xBFC05F88u);  // not in the set: the run ends
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the run cleared
  HW_LABEL_AT(0xBFC05F90u);
  r[a2] = r[v0] < r[v1] ? 1u : 0u;
  if (r[a2] != 0) r[v0] = r[v1];
  r[a0] += 1;
  hw_cycles(ctx, 5);  // est: the unsigned compare, its branch, the new longest, the step, the jump back
  HW_GOTO_AT(0xBFC05F50u);
  HW_LABEL_AT(0xBFC05FA0u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Longest run of other bytes: as the previous one with the roles of found
// and not found exchanged.
HW_BIOS_ROM(1FC05FA8, kLibTokenize, HW_LEAF,
            hw_label(0xBFC05FB0u), hw_label(0xBFC05FC0u), hw_label(0xBFC05FC8u), hw_label(0xBFC05FD0u),
            hw_label(0xBFC05FD4u), hw_label(0xBFC05FE4u), hw_label(0xBFC05FF4u), hw_label(0xBFC05FF8u),
            hw_label(0xBFC06000u))
HW_BODY(VedoDAZU_func_1FC05FA8) {
  HW_BEGIN(VedoDAZU_func_1FC05FA8);
  r[v0] = 0;
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: longest and current cleared
  HW_LABEL_AT(0xBFC05FB0u);
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 3);  // est: a no-op, the zero test and its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC06000u);
  HW_LABEL_AT(0xBFC05FC0u);
  r[a3] = r[a1];
  hw_cycles(ctx, 2);  // est: the set from its start, a no-op
  HW_LABEL_AT(0xBFC05FC8u);
  r[a2] = hw_lb(ctx, r[a3], a2);
  hw_cycles(ctx, 2);  // est: the zero test and its slot
  if (r[a2] == 0) HW_GOTO_AT(0xBFC05FE4u);
  HW_LABEL_AT(0xBFC05FD0u);
  hw_cycles(ctx, 1);  // est: the compare
  if (r[a2] == r[t0]) HW_GOTO_AT(0xBFC05FF4u);
  HW_LABEL_AT(0xBFC05FD4u);
  r[a3] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC05FC8u);
  HW_LABEL_AT(0xBFC05FE4u);  // not in the set: the run grows
  r[v1] += 1;
  r[a2] = r[v0] < r[v1] ? 1u : 0u;
  if (r[a2] != 0) r[v0] = r[v1];
  hw_cycles(ctx, 5);  // est: the count, the unsigned compare, its branch, the new longest, the jump
  HW_GOTO_AT(0xBFC05FF8u);
  HW_LABEL_AT(0xBFC05FF4u);  // in the set: the run ends
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the run cleared
  HW_LABEL_AT(0xBFC05FF8u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC05FB0u);
  HW_LABEL_AT(0xBFC06000u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Tokenizer: a0 string or 0 (go on at the position word), a1 delimiters;
// the token's start. The first delimiter at or after it becomes a zero byte
// and the position word; no delimiter makes the position word 0.
HW_BIOS_ROM(1FC06008, kLibGuardedCopy, HW_NO_FLAGS,
            hw_label(0xBFC0601Cu), hw_label(0xBFC06028u),
            hw_call(kLibFirstInSet).returns_to(0xBFC06030u).with_args(2), hw_label(0xBFC06038u), hw_label(0xBFC0603Cu))
HW_BODY(VedoDAZU_func_1FC06008) {
  HW_BEGIN(VedoDAZU_func_1FC06008);
  hw_frame_open(ctx, kRaFrame);
  r[t0] = kPositionBase;
  r[a3] = r[a0];  // in the branch's delay slot
  hw_cycles(ctx, 3);  // est: the base, the test, the start in its slot
  if (r[a0] != 0) HW_GOTO_AT(0xBFC06028u);
  HW_LABEL_AT(0xBFC0601Cu);
  r[a0] = hw_lw(ctx, r[t0] + kPositionOffset, a0);
  r[a3] = r[a0];
  hw_cycles(ctx, 2);  // est: a no-op, the start
  HW_LABEL_AT(0xBFC06028u);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kLibFirstInSet);  // leaves a3
  r[t0] = kPositionBase;
  hw_sw(ctx, r[t0] + kPositionOffset, r[v0]);
  hw_cycles(ctx, 3);  // est: the base, the store, the test
  if (r[v0] == 0) HW_GOTO_AT(0xBFC0603Cu);
  HW_LABEL_AT(0xBFC06038u);
  hw_sb(ctx, r[v0], 0);
  hw_cycles(ctx, 1);  // est: the token's end
  HW_LABEL_AT(0xBFC0603Cu);
  r[v0] = r[a3];
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Guarded copy: a0 source, a1 destination, a2 count (signed); 0 for a null
// source, else the source, after the block copy when the count is not
// negative. a0 becomes the destination on both non-null paths.
HW_BIOS_ROM(1FC0604C, kGuardedZeroFill, HW_NO_FLAGS,
            hw_label(0xBFC06060u), hw_label(0xBFC06068u), hw_call(kBlockCopy).returns_to(0xBFC06070u).with_args(3))
HW_BODY(VedoDAZU_func_1FC0604C) {
  HW_BEGIN(VedoDAZU_func_1FC0604C);
  hw_frame_open(ctx, kGuardFrame);
  r[s0] = r[a0];  // in the branch's delay slot; a null source then returns it as the 0 result
  hw_cycles(ctx, 2);  // est: the null test, the copy in its slot
  if (r[a0] == 0) {
    HW_BLOCK_END_AT(0xBFC06070u);
    goto copied;
  }
  HW_LABEL_AT(0xBFC06060u);
  r[a0] = r[a1];  // in the branch's delay slot: both paths
  hw_cycles(ctx, 2);  // est: the sign test, the destination in its slot
  if (static_cast<int32_t>(r[a2]) < 0) {
    HW_BLOCK_END_AT(0xBFC06070u);
    goto copied;
  }
  HW_LABEL_AT(0xBFC06068u);
  r[a1] = r[s0];
  hw_cycles(ctx, 2);  // est: the call, the source in its slot
  HW_CALL(2, kBlockCopy);
copied:  // the copy's return, where both refusals branch too
  r[v0] = r[s0];
  hw_frame_close(ctx, kGuardFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Guarded zero fill: a0 address, a1 count (signed); a0 after filling count
// zero bytes, 0 for a null address or a count of 0 or less.
HW_BIOS_ROM(1FC06084, kLibGuardedCompare, HW_NO_FLAGS,
            hw_label(0xBFC06098u), hw_label(0xBFC060A0u), hw_call(kBlockFill).returns_to(0xBFC060A8u).with_args(3),
            hw_label(0xBFC060BCu))
HW_BODY(VedoDAZU_func_1FC06084) {
  HW_BEGIN(VedoDAZU_func_1FC06084);
  hw_frame_open(ctx, kGuardFrame);
  r[s0] = r[a0];  // in the branch's delay slot
  hw_cycles(ctx, 2);  // est: the null test, the copy in its slot
  if (r[a0] == 0) HW_GOTO_AT(0xBFC060BCu);
  HW_LABEL_AT(0xBFC06098u);
  r[a2] = r[a1];  // in the branch's delay slot: both paths
  hw_cycles(ctx, 2);  // est: the count test, the count in its slot
  if (static_cast<int32_t>(r[a1]) <= 0) HW_GOTO_AT(0xBFC060BCu);
  HW_LABEL_AT(0xBFC060A0u);
  r[a1] = 0;
  hw_cycles(ctx, 2);  // est: the call, the zero value in its slot
  HW_CALL(2, kBlockFill);
  r[v0] = r[s0];
  hw_frame_close(ctx, kGuardFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_LABEL_AT(0xBFC060BCu);
  r[v0] = 0;
  hw_frame_close(ctx, kGuardFrame);
  hw_cycles(ctx, 2);  // est: the 0 result, the return
  HW_RETURN();
  HW_END();
}

// Guarded comparison: a0, a1 blocks, a2 count; 0 when either is null, else
// the block comparison's result (a jump into it with every register as it
// came, so that it returns to the caller).
HW_BIOS_ROM(1FC060C4, kLibRandom, HW_LEAF,
            hw_label(0xBFC060CCu), hw_label(0xBFC060D4u), hw_label(0xBFC060DCu))
HW_BODY(VedoDAZU_func_1FC060C4) {
  HW_BEGIN(VedoDAZU_func_1FC060C4);
  hw_cycles(ctx, 2);  // est: the null test and its slot
  if (r[a0] == 0) HW_GOTO_AT(0xBFC060DCu);
  HW_LABEL_AT(0xBFC060CCu);
  hw_cycles(ctx, 2);  // est: the null test and its slot
  if (r[a1] == 0) HW_GOTO_AT(0xBFC060DCu);
  HW_LABEL_AT(0xBFC060D4u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kBlockCompare);
  HW_LABEL_AT(0xBFC060DCu);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_library_string_routines)
