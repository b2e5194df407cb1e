// Bringing a PS-X EXE from a file into RAM and starting it: the memory-size
// setting beside them in the ROM, the header read (the 2048-byte header into
// the sector buffer, its 60 bytes from offset 16 into a header record), the
// header of a named file, the executable load (header, then the text block
// to its address, then the cache flush), the load-and-execute call with its
// name normalisation and fallbacks, and Exec.
//
// File access is through the B0 table (0x32 open, 0x34 read, 0x36 close),
// reached by a call through a register holding 0xB0 with t1 = the number.
//
// Timing basis: the blocks between the named resume points, one cycle per
// instruction (estimates from the routines' shapes), loads timed by their
// helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_executable_loading)

namespace {
constexpr uint32_t kPrintf = 0xBFC04F64u;
constexpr uint32_t kCopy = 0xBFC085D8u;
constexpr uint32_t kFlush = 0xBFC057F0u;
constexpr uint32_t kHeaderRead = 0xBFC06324u, kLoad = 0xBFC063E4u, kExec = 0xBFC06634u;
constexpr uint32_t kB0 = 0xB0u;
constexpr uint32_t kRamSize = 0x1F801060u;
constexpr uint32_t kSector = 0x8598u;  // the whole 2048-byte header lands here
constexpr uint32_t kRecord = 0x8558u;  // the load-and-execute call's header record
constexpr uint32_t kSavedSize = 0x8550u, kSavedAddr = 0x8554u;
// Header record fields.
constexpr uint32_t kEntry = 0, kInitGp = 4, kTextAddr = 8, kTextSize = 12, kBssAddr = 24, kBssSize = 28;
constexpr uint32_t kStackAddr = 32, kStackSize = 36;
constexpr uint32_t kSavedSp = 40, kSavedFp = 44, kSavedGp = 48, kSavedRa = 52, kSavedS0 = 56;
// The name buffer in the load-and-execute frame: the normalised name, ";1"
// and its zero must fit, and nothing is written past it.
constexpr uint32_t kNameBuf = 16, kNameSize = 36;

// The trapping signed add of Exec's clear and stack set-up.
inline uint32_t add_trapping(CPUState* ctx, uint32_t a, uint32_t b) {
  const uint32_t s = a + b;
  if (((a ^ s) & (b ^ s)) >> 31) psx_arith_overflow(ctx);
  return s;
}
}  // namespace

// Memory-size setting: a0 = MiB (2, 4, 8 or 16) into bits 8-10 of the RAM
// size register and RAM word 0x60; any other size only prints the error.
HW_BIOS_ROM(1FC062A8, 0xBFC06324u, HW_LEAF,
            hw_label(0xBFC062C0u), hw_label(0xBFC062CCu), hw_label(0xBFC062D8u), hw_label(0xBFC062E0u),
            hw_label(0xBFC062ECu), hw_label(0xBFC062F8u), hw_label(0xBFC06304u), hw_label(0xBFC06308u),
            hw_label(0xBFC06310u))
HW_BODY(VedoDAZU_func_1FC062A8) {
  HW_BEGIN(VedoDAZU_func_1FC062A8);
  r[v1] = 0x1F800000u;
  hw_cycles(ctx, 1);
  r[a1] = hw_lw(ctx, kRamSize, a1);
  r[a2] = 8;
  r[v0] = r[a1] & 0xFFFFF8FFu;  // in the first test's delay slot: every path
  hw_cycles(ctx, 3);
  if (r[a0] == r[a2]) {
    r[v0] |= 0x300u;
    hw_cycles(ctx, 2);
    HW_GOTO_AT(0xBFC06304u);
  }
  HW_LABEL_AT(0xBFC062C0u);  // 0xBFC062C0: above 8?
  r[at] = static_cast<int32_t>(r[a0]) < 9 ? 1u : 0u;
  hw_cycles(ctx, 2);
  if (r[at] != 0) HW_GOTO_AT(0xBFC062E0u);
  HW_LABEL_AT(0xBFC062CCu);  // 0xBFC062CC: 16 sets all three bits
  r[a1] |= 0x700u;
  hw_cycles(ctx, 3);
  if (r[a0] == 16u) {
    hw_sw(ctx, kRamSize, r[a1]);
    hw_cycles(ctx, 2);
    HW_GOTO_AT(0xBFC06308u);
  }
  HW_LABEL_AT(0xBFC062D8u);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC062F8u);
  HW_LABEL_AT(0xBFC062E0u);  // 0xBFC062E0: 2 or 4
  r[a1] = 4;
  hw_cycles(ctx, 3);
  if (r[a0] == 2u) HW_GOTO_AT(0xBFC06304u);
  HW_LABEL_AT(0xBFC062ECu);
  hw_cycles(ctx, 3);
  if (r[a0] == r[a1]) {
    r[v0] |= 0x400u;
    HW_GOTO_AT(0xBFC06304u);
  }
  HW_LABEL_AT(0xBFC062F8u);  // 0xBFC062F8: not a size the register knows: report only
  r[a0] = 0xBFC099E8u;
  hw_cycles(ctx, 3);
  HW_EXIT_TO(kPrintf);
  HW_LABEL_AT(0xBFC06304u);
  hw_sw(ctx, kRamSize, r[v0]);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06308u);
  hw_sw(ctx, 0x60u, r[a0]);
  r[a1] = r[a0];
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC06310u);
  r[a0] = 0xBFC09A14u;
  hw_cycles(ctx, 4);
  HW_EXIT_TO(kPrintf);
  HW_END();
}

// Header read: a0 descriptor, a1 record; 1 when the whole header arrived (its
// 60 bytes from offset 16 copied to the record), else 0 with the record untouched.
HW_BIOS_ROM(1FC06324, 0xBFC0637Cu, 0,
            hw_call_reg().returns_to(0xBFC06348u), hw_label(0xBFC06354u),
            hw_call(kCopy).returns_to(0xBFC06368u), hw_label(0xBFC0636Cu))
HW_BODY(VedoDAZU_func_1FC06324) {
  HW_BEGIN(VedoDAZU_func_1FC06324);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  r[t1] = 0x34u;
  r[a1] = kSector;
  r[a2] = 0x800u;
  r[t2] = kB0;
  hw_cycles(ctx, 7);
  HW_CALL_REG(0, r[t2]);
  r[at] = static_cast<int32_t>(r[v0]) < 0x800 ? 1u : 0u;  // a failed read counts as short
  hw_cycles(ctx, 3);
  if (r[at] != 0) {
    r[v0] = 0;
    HW_GOTO_AT(0xBFC0636Cu);
  }
  HW_LABEL_AT(0xBFC06354u);
  r[a0] = hw_lw(ctx, r[sp] + 28u, a0);
  r[a1] = kSector + 16u;
  r[a2] = 60u;
  hw_cycles(ctx, 3);
  HW_CALL(2, kCopy);
  r[v0] = 1;
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC0636Cu);
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  r[sp] += 24u;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// Header of a named file: a0 name, a1 record; open, header read, close.
HW_BIOS_ROM(1FC0637C, 0xBFC063E4u, 0,
            hw_call_reg().returns_to(0xBFC063A0u), hw_label(0xBFC063A8u),
            hw_call(kHeaderRead).returns_to(0xBFC063B8u).with_args(2), hw_call_reg().returns_to(0xBFC063CCu))
HW_BODY(VedoDAZU_func_1FC0637C) {
  HW_BEGIN(VedoDAZU_func_1FC0637C);
  r[sp] -= 40u;
  hw_sw(ctx, r[sp] + 32u, r[ra]);
  hw_sw(ctx, r[sp] + 28u, r[s1]);
  hw_sw(ctx, r[sp] + 24u, r[s0]);
  hw_sw(ctx, r[sp] + 44u, r[a1]);
  r[s1] = kB0;
  r[t1] = 0x32u;
  r[a1] = 1;
  hw_cycles(ctx, 9);
  HW_CALL_REG(0, r[s1]);
  hw_cycles(ctx, 2);
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[s0] = 0;
    r[v0] = 0;
    r[ra] = hw_lw(ctx, r[sp] + 32u, ra);
    r[s1] = hw_lw(ctx, r[sp] + 28u, s1);
    r[s0] = hw_lw(ctx, r[sp] + 24u, s0);
    r[sp] += 40u;
    hw_cycles(ctx, 2);
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC063A8u);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  r[a0] = r[v0];
  r[a1] = hw_lw(ctx, r[sp] + 44u, a1);
  hw_cycles(ctx, 2);
  HW_CALL(2, kHeaderRead);
  r[s0] = r[v0];
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 3);
  HW_CALL_REG(3, r[s1]);
  r[v0] = r[s0];
  r[ra] = hw_lw(ctx, r[sp] + 32u, ra);
  r[s1] = hw_lw(ctx, r[sp] + 28u, s1);
  r[s0] = hw_lw(ctx, r[sp] + 24u, s0);
  r[sp] += 40u;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

// Executable load: a0 name, a1 record; 1 loaded, 0 when the open or the
// header failed (the file closed when it was opened). The block read's own
// result is not looked at.
HW_BIOS_ROM(1FC063E4, 0xBFC0648Cu, 0,
            hw_call_reg().returns_to(0xBFC0640Cu), hw_label(0xBFC06414u),
            hw_call(kHeaderRead).returns_to(0xBFC06424u).with_args(2), hw_label(0xBFC06430u),
            hw_call_reg().returns_to(0xBFC0643Cu), hw_label(0xBFC06458u), hw_call_reg().returns_to(0xBFC0646Cu),
            hw_call_reg().returns_to(0xBFC0647Cu), hw_call(kFlush).returns_to(0xBFC06484u).with_args(0))
HW_BODY(VedoDAZU_func_1FC063E4) {
  HW_BEGIN(VedoDAZU_func_1FC063E4);
  r[sp] -= 40u;
  hw_sw(ctx, r[sp] + 28u, r[s1]);
  hw_sw(ctx, r[sp] + 36u, r[ra]);
  hw_sw(ctx, r[sp] + 32u, r[s2]);
  hw_sw(ctx, r[sp] + 24u, r[s0]);
  r[s1] = r[a1];
  r[s2] = kB0;
  r[t1] = 0x32u;
  r[a1] = 1;
  hw_cycles(ctx, 10);
  HW_CALL_REG(0, r[s2]);
  r[s0] = r[v0];
  hw_cycles(ctx, 2);
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[v0] = 0;
    r[ra] = hw_lw(ctx, r[sp] + 36u, ra);
    r[s2] = hw_lw(ctx, r[sp] + 32u, s2);
    r[s1] = hw_lw(ctx, r[sp] + 28u, s1);
    r[s0] = hw_lw(ctx, r[sp] + 24u, s0);
    r[sp] += 40u;
    hw_cycles(ctx, 2);
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC06414u);
  hw_sw(ctx, r[sp] + 16u, r[s0]);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 4);
  HW_CALL(2, kHeaderRead);
  hw_cycles(ctx, 3);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06458u);
  HW_LABEL_AT(0xBFC06430u);  // 0xBFC06430: no header: close and fail
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 2);
  HW_CALL_REG(4, r[s2]);
  r[v0] = 0;
  r[ra] = hw_lw(ctx, r[sp] + 36u, ra);
  r[s2] = hw_lw(ctx, r[sp] + 32u, s2);
  r[s1] = hw_lw(ctx, r[sp] + 28u, s1);
  r[s0] = hw_lw(ctx, r[sp] + 24u, s0);
  r[sp] += 40u;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_LABEL_AT(0xBFC06458u);  // 0xBFC06458: the block follows the header in the file
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[a1] = hw_lw(ctx, r[s1] + kTextAddr, a1);
  r[a2] = hw_lw(ctx, r[s1] + kTextSize, a2);
  r[t1] = 0x34u;
  hw_cycles(ctx, 2);
  HW_CALL_REG(6, r[s2]);
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 2);
  HW_CALL_REG(7, r[s2]);
  hw_cycles(ctx, 2);
  HW_CALL(8, kFlush);
  r[v0] = 1;
  r[ra] = hw_lw(ctx, r[sp] + 36u, ra);
  r[s2] = hw_lw(ctx, r[sp] + 32u, s2);
  r[s1] = hw_lw(ctx, r[sp] + 28u, s1);
  r[s0] = hw_lw(ctx, r[sp] + 24u, s0);
  r[sp] += 40u;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

// Load and execute: a0 name, a1 stack address, a2 stack size. The device
// prefix keeps its case, the path after the colon goes upper case, ";1" is
// appended when no version is given; a failed load or a program that returns
// falls back to the record's earlier program, then to an endless loop.
HW_BIOS_ROM(1FC0648C, 0xBFC06634u, HW_NO_RESULT,
            hw_label(0xBFC064BCu), hw_label(0xBFC064CCu), hw_label(0xBFC064D4u), hw_label(0xBFC064DCu),
            hw_label(0xBFC064E4u), hw_label(0xBFC064F4u), hw_label(0xBFC06500u), hw_label(0xBFC0650Cu),
            hw_label(0xBFC06514u), hw_label(0xBFC06524u), hw_label(0xBFC0652Cu), hw_syscall_site(),
            hw_call(kLoad).returns_to(0xBFC06560u).with_args(2), hw_label(0xBFC06568u),
            hw_call(kExec).returns_to(0xBFC0657Cu).with_args(3), hw_label(0xBFC06580u),
            hw_call(kPrintf).returns_to(0xBFC0658Cu).with_args(2), hw_syscall_site(),
            hw_call(kLoad).returns_to(0xBFC065A0u).with_args(2), hw_label(0xBFC065A8u),
            hw_call(kExec).returns_to(0xBFC065C8u).with_args(3), hw_label(0xBFC065CCu),
            hw_call(kPrintf).returns_to(0xBFC065D4u).with_args(1), hw_label(0xBFC065DCu), hw_label(0xBFC065E8u),
            hw_label(0xBFC065F0u), hw_label(0xBFC065F4u), hw_label(0xBFC06604u), hw_label(0xBFC06618u),
            hw_label(0xBFC06620u), hw_call(kPrintf).returns_to(0xBFC0662Cu).with_args(1))
HW_BODY(VedoDAZU_func_1FC0648C) {
  HW_BEGIN(VedoDAZU_func_1FC0648C);
  r[sp] -= 80u;
  r[v1] = r[sp] + kNameBuf;
  hw_sw(ctx, r[sp] + 60u, r[s2]);
  hw_sw(ctx, r[sp] + 56u, r[s1]);
  hw_sw(ctx, r[sp] + 76u, r[ra]);
  hw_sw(ctx, r[sp] + 72u, r[s5]);
  hw_sw(ctx, r[sp] + 68u, r[s4]);
  hw_sw(ctx, r[sp] + 64u, r[s3]);
  hw_sw(ctx, r[sp] + 52u, r[s0]);
  r[s2] = r[a1];
  r[s1] = r[a2];
  r[a1] = 0x3Au;
  hw_cycles(ctx, 12);
  // The copy stops one short of the buffer's end whatever the name's length,
  // so the suffix below always has room: nothing is written past the frame's
  // buffer (the guest's copy had no bound).
  HW_LABEL_AT(0xBFC064BCu);  // 0xBFC064BC: first phase, up to a colon
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 3);
  if (r[t0] == r[a1]) HW_GOTO_AT(0xBFC064DCu);
  HW_LABEL_AT(0xBFC064CCu);
  if (r[v1] - r[sp] >= kNameBuf + kNameSize - 3u) r[t0] = 0;
  hw_sb(ctx, r[v1], r[t0]);
  r[a0] += 1u;
  r[v1] += 1u;
  hw_cycles(ctx, 2);
  if (r[t0] == 0) HW_GOTO_AT(0xBFC064F4u);
  HW_LABEL_AT(0xBFC064D4u);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC064BCu);
  HW_LABEL_AT(0xBFC064DCu);  // 0xBFC064DC: second phase, from the colon: the path in upper case
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 4);
  if (r[t0] >= 0x61u && r[t0] <= 0x7Au)  // sign-extended: bytes from 0x80 never qualify
    r[t0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(r[t0] & 0xFFFFFFDFu)));
  HW_LABEL_AT(0xBFC064E4u);
  if (r[v1] - r[sp] >= kNameBuf + kNameSize - 3u) r[t0] = 0;
  hw_sb(ctx, r[v1], r[t0]);
  r[a0] += 1u;
  r[v1] += 1u;
  hw_cycles(ctx, 4);
  if (r[t0] != 0) HW_GOTO_AT(0xBFC064DCu);
  HW_LABEL_AT(0xBFC064F4u);  // 0xBFC064F4: a version given?
  r[v1] = r[sp] + kNameBuf;
  r[a1] = 0x3Bu;
  hw_cycles(ctx, 3);
  HW_LABEL_AT(0xBFC06500u);
  r[t0] = hw_lb(ctx, r[v1], t0);
  hw_cycles(ctx, 3);
  if (r[t0] == r[a1]) HW_GOTO_AT(0xBFC0652Cu);
  HW_LABEL_AT(0xBFC0650Cu);
  r[v1] += 1u;
  hw_cycles(ctx, 2);
  if (r[t0] != 0) HW_GOTO_AT(0xBFC06500u);
  HW_LABEL_AT(0xBFC06514u);  // 0xBFC06514: none: ";1" at the name's end
  r[v1] = r[sp] + kNameBuf;
  hw_cycles(ctx, 4);
  HW_LABEL_AT(0xBFC06524u);
  r[t0] = hw_lb(ctx, r[v1], t0);
  hw_cycles(ctx, 2);
  if (r[t0] != 0) {
    r[v1] += 1u;
    HW_GOTO_AT(0xBFC06524u);
  }
  hw_sb(ctx, r[v1], 0x3Bu);
  hw_sb(ctx, r[v1] + 1u, 0x31u);
  hw_sb(ctx, r[v1] + 2u, 0);
  hw_cycles(ctx, 5);
  HW_LABEL_AT(0xBFC0652Cu);  // 0xBFC0652C: the stack fields the record held before this load
  r[s5] = 0x10000u;
  r[s0] = kRecord;
  r[t0] = hw_lw(ctx, kRecord + kStackAddr, t0);
  hw_sw(ctx, kSavedAddr, r[t0]);
  r[t0] = hw_lw(ctx, kRecord + kStackSize, t0);
  hw_sw(ctx, kSavedSize, r[t0]);
  r[a0] = 2;  // leave the critical section: the file services run on interrupts
  hw_cycles(ctx, 6);
  HW_SYSCALL(11, 0);
  r[a0] = r[sp] + kNameBuf;
  r[a1] = kRecord;
  hw_cycles(ctx, 2);
  HW_CALL(12, kLoad);
  r[at] = 1;
  hw_cycles(ctx, 2);
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC065F0u);
  HW_LABEL_AT(0xBFC06568u);  // 0xBFC06568: the program gets a0 = 1, a1 = 0
  r[a2] = 0;
  r[a1] = 1;
  r[a0] = r[s0];
  hw_sw(ctx, kRecord + kStackAddr, r[s2]);
  hw_sw(ctx, kRecord + kStackSize, r[s1]);
  hw_cycles(ctx, 5);
  HW_CALL(14, kExec);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06580u);  // 0xBFC06580: the fallback
  r[a0] = 0xBFC09A4Cu;
  r[a1] = 0;
  hw_cycles(ctx, 3);
  HW_CALL(16, kPrintf);
  r[a0] = 2;
  hw_cycles(ctx, 1);
  HW_SYSCALL(17, 0);
  r[a0] = 0;
  r[a1] = kRecord;
  hw_cycles(ctx, 2);
  HW_CALL(18, kLoad);
  r[at] = 1;
  hw_cycles(ctx, 2);
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC065CCu);
  HW_LABEL_AT(0xBFC065A8u);  // 0xBFC065A8: the stack the record held before
  r[t0] = hw_lw(ctx, kSavedAddr, t0);
  hw_sw(ctx, kRecord + kStackAddr, r[t0]);
  r[t0] = hw_lw(ctx, kSavedSize, t0);
  hw_sw(ctx, kRecord + kStackSize, r[t0]);
  r[a0] = r[s0];
  r[a1] = 1;
  r[a2] = 0;
  hw_cycles(ctx, 5);
  HW_CALL(20, kExec);
  HW_LABEL_AT(0xBFC065CCu);  // 0xBFC065CC: nothing left to run
  r[a0] = 0xBFC09A68u;
  hw_cycles(ctx, 2);
  HW_CALL(22, kPrintf);
  for (;;) {  // 0xBFC065D4: a branch to itself; interrupts still come
    hw_cycles(ctx, 2);
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL_AT(0xBFC065DCu);
  HW_LABEL_AT(0xBFC065E8u);
  HW_LABEL_AT(0xBFC065F0u);  // 0xBFC065F0: the first load failed
  HW_LABEL_AT(0xBFC065F4u);
  HW_LABEL_AT(0xBFC06604u);
  HW_LABEL_AT(0xBFC06618u);
  HW_LABEL_AT(0xBFC06620u);
  r[a0] = 0xBFC09A3Cu;
  hw_cycles(ctx, 3);
  HW_CALL(30, kPrintf);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06580u);
  HW_END();
}

// Exec: a0 record; the program gets a1 and a2 as its a0 and a1. The caller's
// sp, fp, gp, ra and s0 are kept in the record; 1 when the program returns.
HW_BIOS_ROM(1FC06634, 0xBFC066B0u, 0,
            hw_label(0xBFC06658u), hw_label(0xBFC0665Cu), hw_label(0xBFC0666Cu), hw_label(0xBFC06674u),
            hw_label(0xBFC06684u), hw_call_reg().returns_to(0xBFC06694u))
HW_BODY(VedoDAZU_func_1FC06634) {
  HW_BEGIN(VedoDAZU_func_1FC06634);
  hw_sw(ctx, r[a0] + kSavedS0, r[s0]);
  hw_sw(ctx, r[a0] + kSavedRa, r[ra]);
  hw_sw(ctx, r[a0] + kSavedSp, r[sp]);
  hw_sw(ctx, r[a0] + kSavedFp, r[fp]);
  hw_sw(ctx, r[a0] + kSavedGp, r[gp]);
  r[t0] = hw_lw(ctx, r[a0] + kBssSize, t0);
  r[t3] = hw_lw(ctx, r[a0] + kStackAddr, t3);
  r[s0] = r[a0];
  hw_cycles(ctx, 7);
  if (r[t0] == 0) HW_GOTO_AT(0xBFC0666Cu);
  HW_LABEL_AT(0xBFC06658u);
  r[t1] = hw_lw(ctx, r[s0] + kBssAddr, t1);
  HW_LABEL_AT(0xBFC0665Cu);  // 0xBFC0665C: the clear; the test follows the store, so one word at least
  r[t0] = add_trapping(ctx, r[t0], 0xFFFFFFFCu);
  hw_sw(ctx, r[t1], 0);
  r[t1] = add_trapping(ctx, r[t1], 4u);
  hw_cycles(ctx, 4);
  if (static_cast<int32_t>(r[t0]) > 0) HW_GOTO_AT(0xBFC0665Cu);
  HW_LABEL_AT(0xBFC0666Cu);
  r[t2] = hw_lw(ctx, r[s0] + kEntry, t2);
  hw_cycles(ctx, 1);
  if (r[t3] == 0) HW_GOTO_AT(0xBFC06684u);
  HW_LABEL_AT(0xBFC06674u);  // 0xBFC06674: its own stack
  r[t1] = hw_lw(ctx, r[s0] + kStackSize, t1);
  hw_cycles(ctx, 1);
  r[sp] = add_trapping(ctx, r[t1], r[t3]);
  r[fp] = r[sp];
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC06684u);
  r[gp] = hw_lw(ctx, r[s0] + kInitGp, gp);
  r[a0] = r[a1];
  r[a1] = r[a2];
  hw_cycles(ctx, 3);
  HW_CALL_REG(5, r[t2]);
  r[ra] = hw_lw(ctx, r[s0] + kSavedRa, ra);
  r[sp] = hw_lw(ctx, r[s0] + kSavedSp, sp);
  r[fp] = hw_lw(ctx, r[s0] + kSavedFp, fp);
  r[gp] = hw_lw(ctx, r[s0] + kSavedGp, gp);
  r[s0] = hw_lw(ctx, r[s0] + kSavedS0, s0);
  r[v0] = 1;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_executable_loading)
