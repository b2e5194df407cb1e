// The ROM layer between the kernel's CD-ROM driver and the ISO 9660 reading:
// the interrupt chain records of the driver and the five events of class
// 0xF0000003 it reports through (opened, enabled, closed), the drive's
// start-up at boot, the wait for one drive status byte, the read of a run of
// 2048-byte sectors with a seek and up to ten attempts, and two accessors of
// driver variables. The driver's entry points are reached through A0 calls
// (0x95 start-up, 0x7C status, 0x78 seek, 0x7E read); every wait polls the
// events with B0 call 0x0B while the driver's interrupts deliver them, and
// every failure is reported through A0 call 0xA1 with the class letter 'D'.
//
// Table calls: t1 = the number, a call through a register holding the vector;
// the tail calls are jumps through a register.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_sector_reading)

namespace {
constexpr uint32_t kEventClass = 0xF0000003u;
constexpr uint32_t kReport = 0x44u;  // 'D'
constexpr uint32_t kA0StartDrive = 0x95u, kA0Status = 0x7Cu, kA0Seek = 0x78u, kA0Read = 0x7Eu, kA0Report = 0xA1u;
constexpr uint32_t kA0LinkRecords = 0xA2u, kA0UnlinkRecords = 0xA3u;
constexpr uint32_t kB0OpenEvent = 0x08u, kB0CloseEvent = 0x09u, kB0TestEvent = 0x0Bu, kB0EnableEvent = 0x0Cu;
constexpr uint32_t kC0Link = 0x02u, kC0Unlink = 0x03u;
constexpr uint32_t kStatusTries = 9, kRequestTries = 99999u, kAttempts = 10, kStartupDelay = 0xC34Fu;

constexpr hw::Frame kShortFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kRecordFrame{24, {{ra, 20}}};
constexpr hw::Frame kSetupFrame{48, {{ra, 40}, {s5, 36}, {s4, 32}, {s3, 28}, {s2, 24}, {s1, 20}, {s0, 16}}};
constexpr hw::Frame kStatusFrame{40, {{s0, 32}, {ra, 36}}};
constexpr hw::Frame kReadFrame{64, {{s0, 40}, {s1, 44}, {s2, 48}, {ra, 52}}};
constexpr uint32_t kStatusByte = 16;  // the status wait's byte on its stack
constexpr uint32_t kPosition = 16;    // the sector read's BCD position on its stack
constexpr uint32_t kDestination = 72; // the destination in the caller's argument word (a2's)

// A close (B0 call 0x09) of the handle at `word`; s0 holds the vector.
void close_args(CPUState* ctx, uint32_t word) {
  uint32_t* r = ctx->gpr;
  r[v0] = 0;
  r[a0] = hw_lw(ctx, word, a0);
  r[t1] = kB0CloseEvent;
  hw_cycles(ctx, 3);  // lui v0 / jalr / addiu t1 (delay slot)
}

// An open (B0 call 0x08) of `spec`, with the class, the mode and the number
// kept in s0, s1 and s3 (the previous handle's store is the caller's).
void open_args(CPUState* ctx, uint32_t spec) {
  uint32_t* r = ctx->gpr;
  r[a0] = r[s0];
  r[a1] = spec;
  r[a2] = r[s1];
  r[a3] = 0;
  r[t1] = r[s3];
  hw_cycles(ctx, 7);  // sw (the previous handle) / move a0 / addiu a1 / move a2 / move a3 / jalr / move t1 (delay slot)
}

// An enable (B0 call 0x0C) of the handle at `word`, the number kept in s4.
void enable_args(CPUState* ctx, uint32_t word) {
  uint32_t* r = ctx->gpr;
  r[a0] = hw_lw(ctx, word, a0);
  r[t1] = r[s4];
  hw_cycles(ctx, 2);  // jalr / move t1 (delay slot)
}

// A table call's set-up: t1 and the vector in t2 (the caller makes the call).
void table_call(CPUState* ctx, uint32_t vector, uint32_t number) {
  ctx->gpr[t2] = vector;
  ctx->gpr[t1] = number;
  hw_cycles(ctx, 3);  // est: addiu t2 / jalr / addiu t1 (delay slot)
}

// A report through A0 call 0xA1: a0 = 'D', a1 = the code.
void report(CPUState* ctx, uint32_t code) {
  ctx->gpr[a0] = kReport;
  ctx->gpr[a1] = code;
  hw_cycles(ctx, 2);  // addiu a0 / addiu a1
  table_call(ctx, kA0CallVector, kA0Report);
}

// An event test through B0 call 0x0B: a0 = the handle at `word`.
void test_event(CPUState* ctx, uint32_t word) {
  ctx->gpr[a0] = hw_lw(ctx, word, a0);
  table_call(ctx, kB0CallVector, kB0TestEvent);
}

// The BCD byte of v: (v / 10) x 16 + v mod 10, from a division already made
// (LO the tens, HI the units).
uint32_t bcd_from_division(CPUState* ctx) {
  const uint32_t tens = hw_mflo(ctx);
  const uint32_t units = hw_mfhi(ctx);
  hw_cycles(ctx, 2);  // sll / addu
  return (tens << 4) + units;
}
}  // namespace

// A signed division by a constant with the compiler's test of the divisor:
// the BREAK after it (code 0x1C00) is reached only by resuming there.
#define HW_CD_DIVIDE(x, d, trap_at, go_on)                                              \
  hw_div(ctx, (x), (d));                                                               \
  r[at] = (d);                                                                         \
  hw_cycles(ctx, 3); /* addiu at / div / bne (a no-op in its slot) */                  \
  if (r[at] != 0) HW_GOTO_AT(go_on);                                                   \
  HW_LABEL_AT(trap_at);                                                                \
  psx_cyc_batch_flush();                                                               \
  psx_break(ctx, 0x1C00u, (trap_at));                                                  \
  HW_LABEL_AT(go_on);

// A request to the driver repeated while it is refused (0), s0 counting the
// tries down: a0 set by `args`, the table call, then on at P.accepted, back
// to P.again while tries are left, else on at P.refused.
struct Request {
  uint32_t number, again, retest, accepted, refused;
  int call;                      // the call's point in the declaration
  void (*args)(CPUState* ctx);  // the request's arguments
};
#define HW_CD_REQUEST(P)                                         \
  HW_LABEL_AT(P.again);                                          \
  P.args(ctx);                                                   \
  table_call(ctx, kA0CallVector, P.number);                      \
  HW_CALL_REG(P.call, r[t2]);                                    \
  r[s0] -= 1u;                                                   \
  hw_cycles(ctx, 2); /* bne / addiu s0 (delay slot) */           \
  if (r[v0] != 0) HW_GOTO_AT(P.accepted);                        \
  HW_LABEL_AT(P.retest);                                         \
  hw_cycles(ctx, 4); /* bne / nop / b / nop */                   \
  if (r[s0] != 0) HW_GOTO_AT(P.again);                           \
  HW_GOTO_AT(P.refused);

namespace {
void status_args(CPUState* ctx) {
  ctx->gpr[a0] = ctx->gpr[sp] + kStatusByte;
  hw_cycles(ctx, 1);  // addiu a0
}
void seek_args(CPUState* ctx) {
  ctx->gpr[a0] = ctx->gpr[sp] + kPosition;
  hw_cycles(ctx, 1);  // addiu a0
}
void read_args(CPUState* ctx) {
  uint32_t* r = ctx->gpr;
  r[a0] = r[s2];
  r[a1] = hw_lw(ctx, r[sp] + kDestination, a1);
  r[a2] = 0x80u;
  hw_cycles(ctx, 2);  // move a0 / addiu a2
}
}  // namespace
constexpr Request kStatusRequest{kA0Status, 0xBFC03020u, 0xBFC03030u, 0xBFC03040u, 0xBFC03078u, 1, status_args};
constexpr Request kSeekRequest{kA0Seek, 0xBFC03B70u, 0xBFC03B80u, 0xBFC03B90u, 0xBFC03C98u, 14, seek_args};
constexpr Request kReadRequest{kA0Read, 0xBFC03BB4u, 0xBFC03BCCu, 0xBFC03BDCu, 0xBFC03CB8u, 20, read_args};

// ---- set-up and shutdown ------------------------------------------------------------

// Closes the five events (the critical section is entered and not left),
// then tail-calls A0 call 0xA3.
HW_BIOS_ROM(1FC02DEC, kCdEventSetup, HW_NO_FLAGS,
            hw_syscall_site(), hw_call_reg().returns_to(0xBFC02E18u).with_args(1),
            hw_call_reg().returns_to(0xBFC02E28u).with_args(1), hw_call_reg().returns_to(0xBFC02E38u).with_args(1),
            hw_call_reg().returns_to(0xBFC02E48u).with_args(1), hw_call_reg().returns_to(0xBFC02E58u).with_args(1))
HW_BODY(VedoDAZU_func_1FC02DEC) {
  HW_BEGIN(VedoDAZU_func_1FC02DEC);
  hw_frame_open(ctx, kShortFrame);
  r[a0] = 1;
  hw_cycles(ctx, 1);  // addiu a0
  HW_SYSCALL(0, 0);
  r[s0] = kB0CallVector;
  hw_cycles(ctx, 1);  // addiu s0
  close_args(ctx, kCdTransferEvent);
  HW_CALL_REG(1, r[s0]);
  close_args(ctx, kCdCompleteEvent);
  HW_CALL_REG(2, r[s0]);
  close_args(ctx, kCdDataEvent);
  HW_CALL_REG(3, r[s0]);
  close_args(ctx, kCdDataEndEvent);
  HW_CALL_REG(4, r[s0]);
  close_args(ctx, kCdErrorEvent);
  HW_CALL_REG(5, r[s0]);
  r[t1] = kA0UnlinkRecords;
  hw_frame_close(ctx, kShortFrame);
  r[t9] = kA0CallVector;
  hw_cycles(ctx, 3);  // addiu t1 / addiu t9 / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

// A0 call 0xA2 (the records linked), five events opened (mode 0x2000, no
// handler) and enabled in spec order, the critical section left, the current
// directory emptied; 0. Run again, it opens five new events over the handles.
HW_BIOS_ROM(1FC02E70, kCdDriveStartup, HW_NO_FLAGS,
            hw_call_reg().returns_to(0xBFC02EA0u), hw_call_reg().returns_to(0xBFC02EC0u),
            hw_call_reg().returns_to(0xBFC02EE0u), hw_call_reg().returns_to(0xBFC02F00u),
            hw_call_reg().returns_to(0xBFC02F20u), hw_call_reg().returns_to(0xBFC02F40u),
            hw_call_reg().returns_to(0xBFC02F54u).with_args(1), hw_call_reg().returns_to(0xBFC02F60u).with_args(1),
            hw_call_reg().returns_to(0xBFC02F6Cu).with_args(1), hw_call_reg().returns_to(0xBFC02F78u).with_args(1),
            hw_call_reg().returns_to(0xBFC02F84u).with_args(1), hw_syscall_site())
HW_BODY(VedoDAZU_func_1FC02E70) {
  HW_BEGIN(VedoDAZU_func_1FC02E70);
  hw_frame_open(ctx, kSetupFrame);
  table_call(ctx, kA0CallVector, kA0LinkRecords);
  HW_CALL_REG(0, r[t2]);
  r[s0] = kEventClass;
  r[s1] = 0x2000u;
  r[s2] = kB0CallVector;
  r[s3] = kB0OpenEvent;
  r[s4] = kB0EnableEvent;
  hw_cycles(ctx, 5);  // est: the constants kept for the calls
  open_args(ctx, 0x10u);
  HW_CALL_REG(1, r[s2]);
  hw_sw(ctx, kCdTransferEvent, r[v0]);
  open_args(ctx, 0x20u);
  HW_CALL_REG(2, r[s2]);
  hw_sw(ctx, kCdCompleteEvent, r[v0]);
  open_args(ctx, 0x40u);
  HW_CALL_REG(3, r[s2]);
  hw_sw(ctx, kCdDataEvent, r[v0]);
  open_args(ctx, 0x80u);
  HW_CALL_REG(4, r[s2]);
  hw_sw(ctx, kCdDataEndEvent, r[v0]);
  open_args(ctx, 0x8000u);
  HW_CALL_REG(5, r[s2]);
  hw_sw(ctx, kCdErrorEvent, r[v0]);
  enable_args(ctx, kCdTransferEvent);
  HW_CALL_REG(6, r[s2]);
  enable_args(ctx, kCdCompleteEvent);
  HW_CALL_REG(7, r[s2]);
  enable_args(ctx, kCdDataEvent);
  HW_CALL_REG(8, r[s2]);
  enable_args(ctx, kCdDataEndEvent);
  HW_CALL_REG(9, r[s2]);
  enable_args(ctx, kCdErrorEvent);
  HW_CALL_REG(10, r[s2]);
  r[a0] = 2;
  hw_cycles(ctx, 1);  // addiu a0
  HW_SYSCALL(11, 0);
  hw_sb(ctx, kIsoCurrentDir, 0);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // sb / move v0
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// At boot: the set-up, A0 call 0x95 until it reports the drive started (no
// bound), a delay of 49,999 passes, then the volume read, whose result is
// the boot's.
HW_BIOS_ROM(1FC02FB8, kCdStatusWait, HW_NO_FLAGS,
            hw_call(kCdEventSetup).returns_to(0xBFC02FCCu).with_args(0), hw_label(0xBFC02FD0u),
            hw_call_reg().returns_to(0xBFC02FD8u).with_args(0), hw_label(0xBFC02FE0u), hw_label(0xBFC02FE4u),
            hw_label(0xBFC02FF0u))
HW_BODY(VedoDAZU_func_1FC02FB8) {
  HW_BEGIN(VedoDAZU_func_1FC02FB8);
  hw_frame_open(ctx, kShortFrame);
  r[s0] = kA0CallVector;
  hw_cycles(ctx, 2);  // jal / addiu s0 (delay slot)
  HW_CALL(0, kCdEventSetup);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC02FD0u);  // until the drive has started
  r[t1] = kA0StartDrive;
  hw_cycles(ctx, 2);  // jalr / addiu t1 (delay slot)
  HW_CALL_REG(2, r[s0]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02FD0u);
  HW_LABEL_AT(0xBFC02FE0u);
  r[v0] = kStartupDelay;
  hw_cycles(ctx, 1);  // ori v0
  HW_LABEL_AT(0xBFC02FE4u);  // the delay, v0 passes
  // Each pass's block end delivers interrupts; saves wait for the end of
  // the 49,999 passes (a resume at the head goes on with the count in v0).
  for (;;) {
    r[v0] -= 1u;
    hw_cycles(ctx, 3);  // addiu / bne / nop
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL_AT(0xBFC02FF0u);
  hw_frame_close(ctx, kShortFrame);
  hw_cycles(ctx, 1);  // j
  HW_EXIT_TO(kIsoVolumeRead);
  HW_END();
}

// ---- the status wait ---------------------------------------------------------------------

// A status request (A0 call 0x7C into the byte at sp+16), up to nine tries;
// then the wait for spec 0x20 (the byte) or spec 0x8000 (-1), without bound.
HW_BIOS_ROM(1FC03000, kCdRegisterSecondDevice, HW_NO_FLAGS,
            hw_label(0xBFC03020u), hw_call_reg().returns_to(0xBFC03028u).with_args(1), hw_label(0xBFC03030u),
            hw_label(0xBFC03040u), hw_call_reg().returns_to(0xBFC0304Cu).with_args(1), hw_label(0xBFC03054u),
            hw_label(0xBFC03058u), hw_label(0xBFC03070u), hw_label(0xBFC03078u),
            hw_call_reg().returns_to(0xBFC03088u).with_args(2), hw_label(0xBFC03090u),
            hw_call_reg().returns_to(0xBFC0309Cu).with_args(1), hw_label(0xBFC030A4u),
            hw_call_reg().returns_to(0xBFC030B4u).with_args(2))
HW_BODY(VedoDAZU_func_1FC03000) {
  HW_BEGIN(VedoDAZU_func_1FC03000);
  hw_frame_open(ctx, kStatusFrame);
  r[s0] = kStatusTries;
  hw_cycles(ctx, 1);  // addiu s0
  HW_CD_REQUEST(kStatusRequest)

  HW_LABEL_AT(0xBFC03040u);  // the wait: complete?
  test_event(ctx, kCdCompleteEvent);
  HW_CALL_REG(4, r[t2]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03090u);
  HW_LABEL_AT(0xBFC03054u);  // the status byte
  r[v0] = hw_lbu(ctx, r[sp] + kStatusByte, v0);
  HW_LABEL_AT(0xBFC03058u);
  hw_frame_close(ctx, kStatusFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC03070u);  // failed: -1
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC03058u);

  HW_LABEL_AT(0xBFC03078u);  // refused nine times
  report(ctx, 0x1Fu);
  HW_CALL_REG(9, r[t2]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03070u);

  HW_LABEL_AT(0xBFC03090u);  // an error?
  test_event(ctx, kCdErrorEvent);
  HW_CALL_REG(11, r[t2]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03040u);
  HW_LABEL_AT(0xBFC030A4u);
  report(ctx, 0x20u);
  HW_CALL_REG(13, r[t2]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03070u);
  HW_END();
}

// ---- the sector read ---------------------------------------------------------------------

// a0 sectors from logical sector a1 into a2: the position in BCD (sector +
// 150 as minute, second, frame), then up to ten attempts of a seek and a
// read, each request repeated while the driver refuses it (99,999 times at
// most). The count itself is not tested: the driver refuses 0 or less.
HW_BIOS_ROM(1FC03A78, kCdErrorBytes, HW_NO_FLAGS,
            hw_label(0xBFC03A88u), hw_label(0xBFC03A8Cu), hw_label(0xBFC03AE4u), hw_label(0xBFC03AE8u),
            hw_label(0xBFC03B00u), hw_label(0xBFC03B04u), hw_label(0xBFC03B20u), hw_label(0xBFC03B24u),
            hw_label(0xBFC03B34u), hw_label(0xBFC03B38u), hw_label(0xBFC03B4Cu), hw_label(0xBFC03B50u),
            hw_label(0xBFC03B68u), hw_label(0xBFC03B70u), hw_call_reg().returns_to(0xBFC03B78u).with_args(1),
            hw_label(0xBFC03B80u), hw_label(0xBFC03B90u), hw_call_reg().returns_to(0xBFC03B9Cu).with_args(1),
            hw_label(0xBFC03BA4u), hw_label(0xBFC03BB4u), hw_call_reg().returns_to(0xBFC03BC4u).with_args(3),
            hw_label(0xBFC03BCCu), hw_label(0xBFC03BDCu), hw_call_reg().returns_to(0xBFC03BE8u).with_args(1),
            hw_label(0xBFC03BF0u), hw_call_reg().returns_to(0xBFC03BFCu).with_args(1), hw_label(0xBFC03C04u),
            hw_call_reg().returns_to(0xBFC03C10u).with_args(1), hw_label(0xBFC03C18u), hw_label(0xBFC03C20u),
            hw_label(0xBFC03C28u), hw_call_reg().returns_to(0xBFC03C38u).with_args(2), hw_label(0xBFC03C3Cu),
            hw_label(0xBFC03C6Cu), hw_call_reg().returns_to(0xBFC03C78u).with_args(1), hw_label(0xBFC03C80u),
            hw_label(0xBFC03C84u), hw_call_reg().returns_to(0xBFC03C90u).with_args(2), hw_label(0xBFC03C98u),
            hw_label(0xBFC03CA0u), hw_call_reg().returns_to(0xBFC03CB0u).with_args(2), hw_label(0xBFC03CB8u),
            hw_call_reg().returns_to(0xBFC03CD0u).with_args(2), hw_label(0xBFC03CD8u),
            hw_call_reg().returns_to(0xBFC03CE4u).with_args(2))
HW_BODY(VedoDAZU_func_1FC03A78) {
  HW_BEGIN(VedoDAZU_func_1FC03A78);
  hw_frame_open(ctx, kReadFrame);
  hw_sw(ctx, r[sp] + kDestination, r[a2]);
  r[s2] = r[a0];  // the count, the result
  r[t0] = r[a1] + 150u;
  hw_cycles(ctx, 3);  // sw / move s2 / addiu
  HW_CD_DIVIDE(r[t0], 4500u, 0xBFC03A88u, 0xBFC03A8Cu)
  r[t3] = hw_mflo(ctx);  // the minute
  r[t4] = hw_mfhi(ctx);  // the rest, below 4500
  hw_cycles(ctx, 2);  // mflo / mfhi
  HW_CD_DIVIDE(r[t3], 10u, 0xBFC03AE4u, 0xBFC03AE8u)
  r[v0] = bcd_from_division(ctx);
  hw_sb(ctx, r[sp] + kPosition, r[v0]);
  hw_cycles(ctx, 1);  // sb
  HW_CD_DIVIDE(r[t4], 75u, 0xBFC03B00u, 0xBFC03B04u)
  r[t5] = hw_mflo(ctx);  // the second
  r[t6] = hw_mfhi(ctx);  // the frame
  hw_cycles(ctx, 2);  // mflo / mfhi
  HW_CD_DIVIDE(r[t4], 750u, 0xBFC03B20u, 0xBFC03B24u)
  r[t7] = hw_mflo(ctx);  // the second's tens digit
  hw_cycles(ctx, 1);  // mflo
  HW_CD_DIVIDE(r[t5], 10u, 0xBFC03B34u, 0xBFC03B38u)
  r[v0] = (r[t7] << 4) + hw_mfhi(ctx);
  hw_sb(ctx, r[sp] + kPosition + 1u, r[v0]);
  hw_cycles(ctx, 3);  // sll / addu / sb
  HW_CD_DIVIDE(r[t6], 10u, 0xBFC03B4Cu, 0xBFC03B50u)
  r[v0] = bcd_from_division(ctx);
  hw_sb(ctx, r[sp] + kPosition + 2u, r[v0]);
  r[s1] = kAttempts;
  hw_cycles(ctx, 2);  // sb / addiu s1
  HW_LABEL_AT(0xBFC03B68u);  // an attempt: the seek, refused at most 99,999 times
  r[s0] = kRequestTries;
  hw_cycles(ctx, 2);  // lui / ori s0
  HW_CD_REQUEST(kSeekRequest)

  HW_LABEL_AT(0xBFC03B90u);  // the seek's wait
  test_event(ctx, kCdCompleteEvent);
  HW_CALL_REG(17, r[t2]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03C6Cu);
  HW_LABEL_AT(0xBFC03BA4u);  // the read, refused at most 99,999 times
  r[s0] = kRequestTries;
  hw_cycles(ctx, 2);  // lui / ori s0
  HW_CD_REQUEST(kReadRequest)

  HW_LABEL_AT(0xBFC03BDCu);  // the read's wait: complete?
  test_event(ctx, kCdCompleteEvent);
  HW_CALL_REG(23, r[t2]);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03C18u);
  HW_LABEL_AT(0xBFC03BF0u);  // an error?
  test_event(ctx, kCdErrorEvent);
  HW_CALL_REG(25, r[t2]);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03C28u);
  HW_LABEL_AT(0xBFC03C04u);  // the end of the data?
  test_event(ctx, kCdDataEndEvent);
  HW_CALL_REG(27, r[t2]);
  hw_cycles(ctx, 4);  // bne / nop / b / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03CD8u);
  HW_GOTO_AT(0xBFC03BDCu);
  HW_LABEL_AT(0xBFC03C18u);  // read: the count
  r[v0] = r[s2];
  hw_cycles(ctx, 1);  // move v0
  HW_LABEL_AT(0xBFC03C20u);
  hw_frame_close(ctx, kReadFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0xBFC03C28u);  // an error during the read: reported, another attempt
  report(ctx, 22u);
  HW_CALL_REG(31, r[t2]);
  r[s1] -= 1u;
  hw_cycles(ctx, 1);  // addiu s1
  HW_LABEL_AT(0xBFC03C3Cu);
  hw_cycles(ctx, 4);  // bne / nop / b / nop
  if (r[s1] != 0) HW_GOTO_AT(0xBFC03B68u);
  HW_GOTO_AT(0xBFC03CB8u);

  HW_LABEL_AT(0xBFC03C6Cu);  // the seek's wait: an error?
  test_event(ctx, kCdErrorEvent);
  HW_CALL_REG(34, r[t2]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03B90u);
  HW_LABEL_AT(0xBFC03C80u);  // the seek failed
  r[a1] = 12u;
  hw_cycles(ctx, 1);  // addiu a1
  HW_LABEL_AT(0xBFC03C84u);
  r[a0] = kReport;
  hw_cycles(ctx, 1);  // addiu a0
  table_call(ctx, kA0CallVector, kA0Report);
  HW_CALL_REG(37, r[t2]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC03C20u);

  HW_LABEL_AT(0xBFC03C98u);  // the seek refused 99,999 times
  r[a1] = 11u;
  hw_cycles(ctx, 2);  // addiu a1 / nop
  HW_LABEL_AT(0xBFC03CA0u);
  r[a0] = kReport;
  hw_cycles(ctx, 1);  // addiu a0
  table_call(ctx, kA0CallVector, kA0Report);
  HW_CALL_REG(40, r[t2]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC03C20u);

  HW_LABEL_AT(0xBFC03CB8u);  // the read refused 99,999 times, or the tenth attempt failed
  report(ctx, 12u);
  HW_CALL_REG(42, r[t2]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC03C20u);

  HW_LABEL_AT(0xBFC03CD8u);  // the end of the data: no retry
  report(ctx, 23u);
  HW_CALL_REG(44, r[t2]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC03C20u);
  HW_END();
}

#undef HW_CD_DIVIDE
#undef HW_CD_REQUEST

// ---- accessors and the chain records ----------------------------------------------------

// The error status byte to a0, the error code byte to a1; v0 = the code byte.
HW_BIOS_ROM(1FC03CEC, kCdExchangeExitFlag, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC03CEC) {
  HW_BEGIN(VedoDAZU_func_1FC03CEC);
  r[v1] = hw_lbu(ctx, kCdErrorStatus, v1);
  hw_sb(ctx, r[a0], r[v1]);
  r[v0] = hw_lbu(ctx, kCdErrorCode, v0);
  hw_sb(ctx, r[a1], r[v0]);
  hw_cycles(ctx, 5);  // lui / sb / lui / jr / sb (delay slot)
  HW_RETURN();
  HW_END();
}

// The exit flag of index a0 (0 the controller's, 1 the DMA's; nothing bounds
// the index) becomes a1; v0 = its old value.
HW_BIOS_ROM(1FC03D0C, kCdLinkIrqRecords, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC03D0C) {
  HW_BEGIN(VedoDAZU_func_1FC03D0C);
  r[a0] = kCdIrqExitFlag + (r[a0] << 2);
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_sw(ctx, r[a0], r[a1]);
  hw_cycles(ctx, 5);  // sll / lui / addu / jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// The controller's record (0xA14, 0xA8C) linked at priority 0, then the DMA
// line's (0xA50, 0x978) by a tail call of C0 call 0x02.
HW_BIOS_ROM(1FC03D28, kCdUnlinkIrqRecords, HW_NO_FLAGS, hw_call_reg().returns_to(0xBFC03D64u).with_args(2))
HW_BODY(VedoDAZU_func_1FC03D28) {
  HW_BEGIN(VedoDAZU_func_1FC03D28);
  hw_frame_open(ctx, kRecordFrame);
  hw_sw(ctx, kCdIrqRecord, 0);
  hw_sw(ctx, kCdIrqRecord + 4u, kCdIrqFollowUp);
  hw_sw(ctx, kCdIrqRecord + 8u, kCdIrqTest);
  r[a0] = 0;
  r[a1] = kCdIrqRecord;
  hw_cycles(ctx, 7);  // est: the record's address and words, three sw, move a0
  table_call(ctx, kC0CallVector, kC0Link);
  HW_CALL_REG(0, r[t2]);
  hw_sw(ctx, kCdDmaIrqRecord, 0);
  hw_sw(ctx, kCdDmaIrqRecord + 4u, kCdDmaFollowUp);
  hw_sw(ctx, kCdDmaIrqRecord + 8u, kCdDmaTest);
  r[t1] = kC0Link;
  r[a0] = 0;
  r[a1] = kCdDmaIrqRecord;
  hw_cycles(ctx, 8);  // est: the record's address and words, three sw, addiu t1, move a0
  hw_frame_close(ctx, kRecordFrame);
  r[t9] = kC0CallVector;
  hw_cycles(ctx, 2);  // addiu t9 / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

// Both records unlinked from priority 0, the DMA line's by a tail call.
HW_BIOS_ROM(1FC03DA0, kFontGlyphIndex, HW_NO_FLAGS, hw_call_reg().returns_to(0xBFC03DC0u).with_args(2))
HW_BODY(VedoDAZU_func_1FC03DA0) {
  HW_BEGIN(VedoDAZU_func_1FC03DA0);
  hw_frame_open(ctx, kRecordFrame);
  r[a0] = 0;
  r[a1] = kCdIrqRecord;
  hw_cycles(ctx, 2);  // move a0 / addiu a1
  table_call(ctx, kC0CallVector, kC0Unlink);
  HW_CALL_REG(0, r[t2]);
  r[t1] = kC0Unlink;
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  r[a1] = kCdDmaIrqRecord;
  r[a0] = 0;
  r[t9] = kC0CallVector;
  r[sp] += 24u;
  hw_cycles(ctx, 6);  // addiu t1 / addiu a1 / move a0 / addiu t9 / jr / addiu sp (delay slot)
  HW_EXIT_TO(r[t9]);
  HW_END();
}

HW_PART_END(bios_cdrom_sector_reading)
