// The two steps of the shell's drive sequence that look at the sectors it
// reads: the volume check of sector 16 (the ISO 9660 identifier and version,
// then the root directory's position, to which the drive is sent: state 10)
// and the scan of the root directory's first sector for either of the
// shell's two file names (state 14). A failure of either stores state 1 and a
// retry wait of 1, so the poll routine starts again from the drive init once
// the wait has run out.
//
// Both are pieces of the poll routine (cd_drive_access.cpp): its frame, s0 =
// s2 = 0x80040000, its common exit. The volume check's piece also holds the
// failure tail (0x800310FC), the tail that stores v0 as the retry wait
// (0x80031104, the error step's too) and the compare of one directory record
// (0x800311F0-0x8003125F), which the scan's loop head enters.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the divisions by the
// divide helper where their results are read.
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_disc_volume_check)

namespace {
using shell_image::ram;

constexpr uint32_t kCdIndex = 0x1F801800u, kCdCommand = 0x1F801801u, kCdParameter = 0x1F801802u;
constexpr uint32_t kSector = bios_symbols::kShellCdSector;
constexpr uint32_t kSectorEnd = bios_symbols::kShellCdErrorCount;  // the first byte after the buffer
constexpr uint32_t kName9 = 0x800434E8u, kName12 = 0x800434F4u;  // the two names (image data)
constexpr uint32_t kRecordLength = 0, kIdLength = 32, kId = 33;  // directory record fields

constexpr uint32_t kFailureTail = ram(0x10FC), kRetryWaitTail = ram(0x1104), kRecordCompare = ram(0x11F0);
constexpr uint32_t kScanHead = ram(0x1280), kScanEnd = ram(0x1234), kStoreStateTail = ram(0x0FC8);
}  // namespace

// An unsigned division whose divisor is tested first: BREAK 7 at `brk` for a
// divisor of 0, the quotient and remainder read from `cont` on.
#define SHELL_DIVU(brk, cont, n, d)                                             \
  hw_divu(ctx, (n), (d));                                                      \
  hw_cycles(ctx, 3); /* est: the divide, the divisor's test and its slot */    \
  if ((d) != 0) HW_GOTO_AT(cont);                                              \
  HW_LABEL_AT(brk);                                                            \
  psx_break(ctx, 7, brk);                                                      \
  HW_LABEL_AT(cont);

// Volume check of sector 16 (b = the sector buffer): bytes 1-5 "CD001" (byte
// 4 compared with byte 3) and version 1, the first failing test to the
// failure tail; then the root directory's sector as a BCD position, command
// 0x02 and state 10. Byte 0 (the descriptor type) is not looked at.
HW_BIOS_SHELL(1FC0B594, kShellCdRootScan, HW_NO_RESULT | HW_PIECE, hw_label(ram(0x10AC)), hw_label(ram(0x10BC)),
              hw_label(ram(0x10CC)), hw_label(ram(0x10DC)), hw_label(ram(0x10EC)), hw_label(kFailureTail),
              hw_entry(kRetryWaitTail, kShellCdErrorStep), hw_label(ram(0x110C)), hw_label(ram(0x1134)),
              hw_label(ram(0x1138)), hw_label(ram(0x1154)), hw_label(ram(0x1158)), hw_label(ram(0x1174)),
              hw_label(ram(0x1178)), hw_label(ram(0x118C)), hw_label(ram(0x1190)), hw_label(ram(0x11A0)),
              hw_label(ram(0x11A4)), hw_label(ram(0x11B8)), hw_label(ram(0x11BC)),
              hw_entry(kRecordCompare, kShellCdRootScan), hw_label(ram(0x1200)), hw_label(ram(0x120C)),
              hw_call_reg().returns_to(ram(0x1218)).with_args(3), hw_label(ram(0x121C)), hw_label(kScanEnd),
              hw_label(ram(0x123C)), hw_label(ram(0x1244)), hw_label(ram(0x1250)))
HW_BODY(VedoDAZU_func_1FC0B594) {
  HW_BEGIN(VedoDAZU_func_1FC0B594);
  r[a0] = kSector;
  r[v1] = hw_lbu(ctx, r[a0] + 1u, v1);
  r[v0] = 0x43u;
  hw_cycles(ctx, 5);  // est: the buffer's halves, the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(kFailureTail);
  HW_LABEL_AT(ram(0x10AC));
  r[v1] = hw_lbu(ctx, r[a0] + 2u, v1);
  r[v0] = 0x44u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(kFailureTail);
  HW_LABEL_AT(ram(0x10BC));
  r[v1] = hw_lbu(ctx, r[a0] + 3u, v1);
  r[v0] = 0x30u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(kFailureTail);
  HW_LABEL_AT(ram(0x10CC));
  r[v0] = hw_lbu(ctx, r[a0] + 4u, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v0] != r[v1]) HW_GOTO_AT(kFailureTail);  // byte 4 against byte 3
  HW_LABEL_AT(ram(0x10DC));
  r[v1] = hw_lbu(ctx, r[a0] + 5u, v1);
  r[v0] = 0x31u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(kFailureTail);
  HW_LABEL_AT(ram(0x10EC));
  r[v1] = hw_lbu(ctx, r[a0] + 6u, v1);
  r[v0] = 1u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] == r[v0]) HW_GOTO_AT(ram(0x110C));
  HW_LABEL_AT(kFailureTail);
  r[v0] = 1u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 2);  // est: the state and its store
  HW_ENTRY_AT(kRetryWaitTail);
  hw_sw(ctx, r[s2] + 0x4594u, r[v0]);
  hw_cycles(ctx, 2);  // est: the jump, the wait's store in its slot
  HW_EXIT_TO(kShellCdPollExit);
  HW_LABEL_AT(ram(0x110C));  // the root directory's sector number, through the frame
  r[v0] = hw_lhu(ctx, r[a0] + 0x9Eu, v0);
  r[v1] = hw_lhu(ctx, r[a0] + 0xA0u, v1);
  hw_sh(ctx, r[sp] + 16u, r[v0]);
  hw_sh(ctx, r[sp] + 18u, r[v1]);
  r[v0] = hw_lw(ctx, r[sp] + 16u, v0);
  r[a1] = r[v0] + 150u;  // sector 0 lies two seconds into the disc
  r[v1] = 4500u;
  hw_cycles(ctx, 5);  // est: the two stores, one no-op, the add, the divisor
  SHELL_DIVU(ram(0x1134), ram(0x1138), r[a1], r[v1])
  r[a2] = hw_mflo(ctx);  // minutes
  r[a3] = hw_mfhi(ctx);  // the rest, in sectors
  r[v1] = 10u;
  hw_cycles(ctx, 1);  // est: the divisor
  SHELL_DIVU(ram(0x1154), ram(0x1158), r[a2], r[v1])
  r[t0] = (hw_mflo(ctx) << 4) + hw_mfhi(ctx);  // M: no upper bound, only its low byte is sent
  r[v1] = 75u;
  hw_cycles(ctx, 3);  // est: the shift, the add, the divisor
  SHELL_DIVU(ram(0x1174), ram(0x1178), r[a3], r[v1])
  r[a1] = hw_mflo(ctx);  // seconds
  r[t2] = hw_mfhi(ctx);  // sector within the second
  r[v1] = 10u;
  hw_cycles(ctx, 1);  // est: the divisor
  SHELL_DIVU(ram(0x118C), ram(0x1190), r[a1], r[v1])
  r[t1] = hw_mfhi(ctx);
  r[v1] = 750u;
  hw_cycles(ctx, 1);  // est: the divisor
  SHELL_DIVU(ram(0x11A0), ram(0x11A4), r[a3], r[v1])
  r[t1] += hw_mflo(ctx) << 4;  // S: the tens as rest / 750
  r[v1] = 10u;
  hw_cycles(ctx, 3);  // est: the shift, the add, the divisor
  SHELL_DIVU(ram(0x11B8), ram(0x11BC), r[t2], r[v1])
  r[t2] = (hw_mflo(ctx) << 4) + hw_mfhi(ctx);  // F
  r[v0] = 0x1F800000u;
  hw_sb(ctx, kCdIndex, 0);
  hw_sb(ctx, kCdParameter, r[t0]);
  hw_sb(ctx, kCdParameter, r[t1]);
  hw_sb(ctx, kCdParameter, r[t2]);
  r[v1] = 0x02u;
  hw_sb(ctx, kCdCommand, r[v1]);
  r[v0] = 10u;
  hw_sw(ctx, r[s0] + 0x3D8Cu, r[v0]);
  hw_cycles(ctx, 12);  // est: the shift, the add, the base, five stores, the command, the state, the jump and its slot
  HW_EXIT_TO(kShellCdPollExit);

  // The compare of the record at s1 (the scan's loop enters here): a call of
  // A0 0x18 for identifiers of 9 or 12 characters, v0 = 1 when it returns 0.
  HW_ENTRY_AT(kRecordCompare);
  // The lengths are compared with constants; v0 is the match flag and keeps
  // its value for a record that gets no call.
  r[v1] = hw_lbu(ctx, r[s1] + kIdLength, v1);
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != 9u) HW_GOTO_AT(ram(0x1244));
  HW_LABEL_AT(ram(0x1200));
  r[a1] = r[s4] + (kName9 - 0x80040000u);
  r[a2] = 9u;
  hw_cycles(ctx, 3);  // est: the name, the count, one no-op
  HW_LABEL_AT(ram(0x120C));
  r[a0] = r[s1] + kId;
  r[t1] = 0x18u;
  r[v0] = bios_symbols::kA0CallVector;
  hw_cycles(ctx, 4);  // est: the identifier's address, the call number, the vector, the call
  HW_CALL_REG(23, r[v0]);
  r[v0] = r[v0] == 0 ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: the compare
  HW_LABEL_AT(ram(0x121C));  // the next record: its length read again
  r[a0] = hw_lbu(ctx, r[s1] + kRecordLength, a0);
  r[s1] += r[a0];
  r[at] = r[s1] < r[s3] ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: one no-op, the add, the compare, the branch and its slot
  if (r[at] != 0) HW_EXIT_TO(kScanHead);
  HW_LABEL_AT(kScanEnd);  // the scan's end: a match gives state 14
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(kFailureTail);
  HW_LABEL_AT(ram(0x123C));
  r[v0] = 14u;
  hw_cycles(ctx, 2);  // est: the jump, the state in its slot
  HW_EXIT_TO(kStoreStateTail);
  HW_LABEL_AT(ram(0x1244));
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v1] != 12u) HW_GOTO_AT(ram(0x121C));  // neither length: no call, v0 stays 0
  HW_LABEL_AT(ram(0x1250));
  r[a1] = r[s5];
  r[a2] = 12u;
  hw_cycles(ctx, 4);  // est: the name, the count, the jump and its slot
  HW_GOTO_AT(ram(0x120C));
  HW_END();
}

#undef SHELL_DIVU

// Root directory scan: s1 = the first record, s3 = the buffer's end, s4 and
// s5 the names' base and the 12-character name, v0 = no match yet; the loop
// head stops at a zero length byte, and a match of the record before gives
// state 14.
HW_BIOS_SHELL(1FC0B760, kShellCdDispatchB, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(kScanHead, kShellCdVolumeCheck),
              hw_label(ram(0x1290)), hw_label(ram(0x1298)))
HW_BODY(VedoDAZU_func_1FC0B760) {
  HW_BEGIN(VedoDAZU_func_1FC0B760);
  r[s1] = kSector;
  r[v0] = 0;
  r[s5] = kName12;
  r[s4] = 0x80040000u;
  r[s3] = kSectorEnd;
  hw_cycles(ctx, 8);  // est: the buffer, the names' base and the end, in halves, the flag
  HW_ENTRY_AT(kScanHead);
  r[v1] = hw_lbu(ctx, r[s1] + kRecordLength, v1);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v1] == 0) HW_EXIT_TO(kScanEnd);
  HW_LABEL_AT(ram(0x1290));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] == 0) HW_EXIT_TO(kRecordCompare);
  HW_LABEL_AT(ram(0x1298));  // the record before matched
  r[v0] = 14u;
  hw_cycles(ctx, 2);  // est: the jump, the state in its slot
  HW_EXIT_TO(kStoreStateTail);
  HW_END();
}

HW_PART_END(bios_shell_disc_volume_check)
