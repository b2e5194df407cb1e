// Kernel patch detection: the hash of sixteen code words under a mask of
// two-bit selectors, and the scan the B0 and C0 table-address routines run on
// the code that called them. A recognised hash runs its record's handler; on
// an answer other than 0 or 2 the first two code words become no-ops and the
// scan ends in A0 call 0x44. Unrecognised code is reported through A0 call
// 0x3F and, unless the kernel word 0x4C70 is set, stops the system: critical
// section, the break register, a branch to itself for ever.
//
// Frame of the scan (56 bytes): +16 the match message's fifth argument, +24
// the hash, +32..+52 saved s0-s4 and ra. Registers across its calls: s0 the
// code address, s1 the record, s2 the records left, s3 the letter, s4 the mask
// bytes.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the hash's products through MULTU with their latency.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_patch_detection)

namespace {
constexpr uint32_t kHashSeed = 0x5810D659u;
constexpr uint32_t kMixMultiplier = 0x27D4EB2Fu, kHashMultiplier = 0xB503198Fu;

// The patch tables (image data) and their letters.
constexpr uint32_t kB0Records = 0xBFC0A480u, kB0RecordCount = 10, kB0Masks = 0xBFC0A4FCu;
constexpr uint32_t kC0Records = 0xBFC0A420u, kC0RecordCount = 8, kC0Masks = 0xBFC0A4F8u;
constexpr uint32_t kLetterB = 0x42, kLetterC = 0x43, kLetterOther = 0x78;
// BiosPatchRecord: hash, handler, label.
constexpr uint32_t kRecordHash = 0, kRecordHandler = 4, kRecordLabel = 8, kRecordSize = 12;

// The messages (format texts of the image).
constexpr uint32_t kMatchMessage = 0xBFC09D2Cu, kNoMatchMessage = 0xBFC09D6Cu;
constexpr uint32_t kGoOnMessage = 0xBFC09DA0u, kStopMessage = 0xBFC09DC8u;

constexpr hw::Frame kScanFrame{56, {{ra, 52}, {s4, 48}, {s3, 44}, {s2, 40}, {s1, 36}, {s0, 32}}};
constexpr uint32_t kSavedHash = 24;
constexpr uint32_t kBreakRegister = 0x1F802081u;
}  // namespace

// Hash: a0 the first code word, a1 the first mask byte, a2 the word count.
// Leaves a0 one word past the count (the loop test's step), a1 past the last
// mask byte read, a2 = 0. t0 the selector bits, t1 and t2 the multipliers.
HW_BIOS_ROM(1FC07DBC, kPatchScan, HW_LEAF,
            hw_label(0xBFC07DECu), hw_label(0xBFC07DF4u), hw_label(0xBFC07DFCu), hw_label(0xBFC07E08u),
            hw_label(0xBFC07E14u), hw_label(0xBFC07E20u), hw_label(0xBFC07E28u), hw_label(0xBFC07E30u),
            hw_label(0xBFC07E34u), hw_label(0xBFC07E74u), hw_label(0xBFC07E7Cu))
HW_BODY(VedoDAZU_func_1FC07DBC) {
  HW_BEGIN(VedoDAZU_func_1FC07DBC);
  r[v0] = kHashSeed;
  r[t0] = 1;
  r[t1] = kMixMultiplier;
  r[t2] = kHashMultiplier;
  hw_cycles(ctx, 7);  // est: three constants in two each, the selector
  HW_LABEL_AT(0xBFC07DECu);
  {
    const bool done = r[a2] == 0;
    r[a0] += 4;  // in the branch's delay slot
    hw_cycles(ctx, 2);  // est: the count test, the step in its slot
    if (done) HW_GOTO_AT(0xBFC07E7Cu);
  }
  HW_LABEL_AT(0xBFC07DF4u);
  r[t3] = hw_lw(ctx, r[a0] - 4, t3);
  r[a2] -= 1;
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(0xBFC07DFCu);
  hw_cycles(ctx, 2);  // est: the marker test and its slot
  if (r[t0] == 1) {
    r[t0] = hw_lbu(ctx, r[a1], t0) | 0x100u;
    r[a1] += 1;
    hw_cycles(ctx, 2);  // est: the marker, the step
  }
  HW_LABEL_AT(0xBFC07E08u);
  r[t4] = r[t0] & 3u;
  hw_cycles(ctx, 2);  // est: the selector, the branch
  if (r[t4] == 0) HW_GOTO_AT(0xBFC07E28u);  // the whole word
  HW_LABEL_AT(0xBFC07E14u);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t4] == 1) {
    r[t3] &= 0xFFFF0000u;  // without its immediate
    hw_cycles(ctx, 1);  // est: the mask
    HW_GOTO_AT(0xBFC07E28u);
  }
  HW_LABEL_AT(0xBFC07E20u);
  r[t3] = r[t4] == 2 ? (r[t3] & 0xFC000000u) : 0;  // the opcode alone, or nothing
  hw_cycles(ctx, 3);  // est: the test, the mask or the clearing
  HW_LABEL_AT(0xBFC07E28u);
  r[t3] = r[t3] ^ (r[t3] >> 16) ^ 0x3Du;
  hw_cycles(ctx, 3);  // est: the shift, the two xors
  HW_LABEL_AT(0xBFC07E30u);
  r[t3] = (r[t3] << 3) + r[t3];
  hw_cycles(ctx, 1);  // est: the add
  HW_LABEL_AT(0xBFC07E34u);
  r[t3] ^= r[t3] >> 4;
  hw_multu(ctx, r[t3], r[t1]);
  r[t3] = hw_mflo(ctx);
  r[t3] ^= r[t3] >> 15;
  hw_multu(ctx, r[t3] + r[v0], r[t2]);
  r[v0] = hw_mflo(ctx);
  hw_cycles(ctx, 8);  // est: two shifts, two xors, two multiplies and their reads, the add
  HW_LABEL_AT(0xBFC07E74u);
  r[t0] >>= 2;
  hw_cycles(ctx, 2);  // est: the selector's shift, the jump back
  HW_GOTO_AT(0xBFC07DECu);
  HW_LABEL_AT(0xBFC07E7Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Scan: a0 the code address (the return address in the requesting code),
// a1 the table selector (0 B0, 1 C0).
HW_BIOS_ROM(1FC07E84, kPatchNoChangeA, HW_NO_FLAGS,
            hw_label(0xBFC07E94u), hw_label(0xBFC07EA4u), hw_label(0xBFC07EB4u), hw_label(0xBFC07ED4u),
            hw_label(0xBFC07EE0u), hw_label(0xBFC07EECu), hw_call(kPatchHash).returns_to(0xBFC07EF8u).with_args(3),
            hw_label(0xBFC07F04u), hw_label(0xBFC07F0Cu), hw_call(kA0Call3FForwarder).returns_to(0xBFC07F20u),
            hw_label(0xBFC07F34u), hw_label(0xBFC07F5Cu), hw_label(0xBFC07F78u), hw_label(0xBFC07F94u),
            hw_label(0xBFC07FA4u), hw_call(kA0Call3FForwarder).returns_to(0xBFC07FB8u),
            hw_call_reg().returns_to(0xBFC07FC8u), hw_label(0xBFC07FD4u), hw_label(0xBFC07FDCu),
            hw_label(0xBFC08008u), hw_label(0xBFC0800Cu), hw_label(0xBFC08014u),
            hw_call(kA0Call3FForwarder).returns_to(0xBFC08020u).with_args(3), hw_syscall_site(),
            hw_label(0xBFC08030u), hw_label(0xBFC08038u), hw_label(0xBFC08058u))
HW_BODY(VedoDAZU_func_1FC07E84) {
  HW_BEGIN(VedoDAZU_func_1FC07E84);
  // Code already patched (its words at +0, +4 and +12 zero) is left at once.
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07ED4u);
  HW_LABEL_AT(0xBFC07E94u);
  r[v0] = hw_lw(ctx, r[a0] + 4, v0);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07ED4u);
  HW_LABEL_AT(0xBFC07EA4u);
  r[v0] = hw_lw(ctx, r[a0] + 12, v0);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07ED4u);
  HW_LABEL_AT(0xBFC07EB4u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();

  HW_LABEL_AT(0xBFC07ED4u);
  hw_frame_open(ctx, kScanFrame);
  r[s0] = r[a0];
  r[s1] = 0;
  r[s2] = 0;
  r[s4] = 0;
  r[s3] = kLetterOther;  // a selector other than 0 and 1: no records, the mask bytes at 0
  hw_cycles(ctx, 6);  // est: the code kept, the defaults, the test
  if (r[a1] == 0) HW_GOTO_AT(0xBFC07EE0u);
  if (r[a1] == 1) {
    r[s1] = kC0Records;
    r[s2] = kC0RecordCount;
    r[s4] = kC0Masks;
    r[s3] = kLetterC;
    hw_cycles(ctx, 8);  // est: the test, the table's address, count, masks and letter
  }
  hw_cycles(ctx, 2);  // est: the jump to the hash and its slot
  HW_GOTO_AT(0xBFC07EECu);
  HW_LABEL_AT(0xBFC07EE0u);
  r[s1] = kB0Records;
  r[s2] = kB0RecordCount;
  r[s4] = kB0Masks;
  r[s3] = kLetterB;
  hw_cycles(ctx, 7);  // est: the table's address, count, masks and letter
  HW_LABEL_AT(0xBFC07EECu);
  r[a0] = r[s0];
  r[a1] = r[s4];
  r[a2] = 16;
  hw_cycles(ctx, 3);  // est: the three arguments, the call
  HW_CALL(6, kPatchHash);
  hw_sw(ctx, r[sp] + kSavedHash, r[v0]);
  hw_cycles(ctx, 1);  // est: the hash kept

  HW_LABEL_AT(0xBFC07F04u);  // the walk
  hw_cycles(ctx, 2);  // est: the count test and its slot
  if (r[s2] != 0) HW_GOTO_AT(0xBFC07F5Cu);
  HW_LABEL_AT(0xBFC07F0Cu);  // no record matched
  r[a0] = kNoMatchMessage;
  r[a1] = r[s3];
  r[a2] = hw_lw(ctx, r[sp] + kSavedHash, a2);
  r[a3] = r[s0];
  hw_cycles(ctx, 4);  // est: the message in two, the letter, the call
  HW_CALL(9, kA0Call3FForwarder);
  r[v1] = hw_lw(ctx, kPatchGoOn, v1);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08008u);
  HW_LABEL_AT(0xBFC07F34u);  // told to go on: a second message, the code left as it was
  r[a0] = kGoOnMessage;
  r[a1] = r[s3];
  r[a2] = hw_lw(ctx, r[sp] + kSavedHash, a2);
  hw_frame_close(ctx, kScanFrame);
  hw_cycles(ctx, 4);  // est: the message in two, the letter, the jump
  HW_EXIT_TO(kA0Call3FForwarder);

  HW_LABEL_AT(0xBFC07F5Cu);
  r[v0] = hw_lw(ctx, r[s1] + kRecordHash, v0);
  r[v1] = hw_lw(ctx, r[sp] + kSavedHash, v1);
  hw_cycles(ctx, 2);  // est: the compare and its slot
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC07FA4u);
  HW_LABEL_AT(0xBFC07F78u);
  r[s1] += kRecordSize;
  hw_cycles(ctx, 1);  // est: the next record
  HW_LABEL_AT(0xBFC07F94u);
  r[s2] -= 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_GOTO_AT(0xBFC07F04u);

  HW_LABEL_AT(0xBFC07FA4u);  // a match: its message, then its handler
  r[a0] = kMatchMessage;
  r[a1] = r[s3];
  r[a2] = r[v1];
  r[a3] = hw_lw(ctx, r[s1] + kRecordLabel, a3);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  hw_cycles(ctx, 5);  // est: the message in two, the letter, the hash, the store
  HW_CALL(15, kA0Call3FForwarder);
  r[v0] = hw_lw(ctx, r[s1] + kRecordHandler, v0);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call, the code in its slot
  HW_CALL_REG(16, r[v0]);
  hw_cycles(ctx, 2);  // est: the answer test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07FDCu);
  HW_LABEL_AT(0xBFC07FD4u);  // answer 0: the same record again, one fewer left
  r[s2] -= 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_GOTO_AT(0xBFC07F04u);
  HW_LABEL_AT(0xBFC07FDCu);
  r[v1] = 2;
  hw_cycles(ctx, 3);  // est: the 2, the compare and its slot
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC08038u);
  hw_cycles(ctx, 1);  // est: the jump to the patch's end
  HW_GOTO_AT(0xBFC08058u);

  HW_LABEL_AT(0xBFC08008u);  // unrecognised and no word to go on: stop
  r[a0] = kStopMessage;
  hw_cycles(ctx, 2);  // est: the message in two
  HW_LABEL_AT(0xBFC0800Cu);
  r[a1] = r[s3];
  hw_cycles(ctx, 1);  // est: the letter
  HW_LABEL_AT(0xBFC08014u);
  r[a2] = hw_lw(ctx, r[sp] + kSavedHash, a2);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(22, kA0Call3FForwarder);
  r[a0] = 1;
  hw_cycles(ctx, 1);  // est: the critical section's number
  HW_SYSCALL(23, 0);
  r[v0] = 0x1F800000u;
  hw_sb(ctx, kBreakRegister, 0);
  hw_cycles(ctx, 2);  // est: the base, the store
  HW_LABEL_AT(0xBFC08030u);  // for ever; every pass a block end, so interrupts go on
  hw_cycles(ctx, 2);  // est: the branch to itself and its no-op
  HW_GOTO_AT(0xBFC08030u);

  HW_LABEL_AT(0xBFC08038u);  // answer 2: the code keeps what the handler did
  hw_frame_close(ctx, kScanFrame);
  r[v0] = 2;
  hw_cycles(ctx, 2);  // est: the return, the 2 in its slot
  HW_RETURN();

  HW_LABEL_AT(0xBFC08058u);  // patched: two no-ops at the code's head, then A0 call 0x44
  hw_sw(ctx, r[s0], 0);
  hw_sw(ctx, r[s0] + 4, 0);
  r[a2] = hw_lw(ctx, r[sp] + kSavedHash, a2);
  hw_frame_close(ctx, kScanFrame);
  r[t2] = kA0CallVector;
  r[t1] = 0x44;
  hw_cycles(ctx, 6);  // est: the two stores, the vector, the jump, the number in its slot
  HW_EXIT_TO(r[t2]);
  HW_END();
}

HW_PART_END(bios_library_patch_detection)
