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
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the named resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_executable_loading)

namespace {
constexpr uint32_t kRamSize = 0x1F801060u;
constexpr uint32_t kRecord = 0x8558u;  // the load-and-execute call's header record
constexpr uint32_t kSavedSize = 0x8550u, kSavedAddr = 0x8554u;
// Header record fields.
constexpr uint32_t kEntry = 0, kInitGp = 4, kTextAddr = 8, kTextSize = 12, kBssAddr = 24, kBssSize = 28;
constexpr uint32_t kStackAddr = 32, kStackSize = 36;
constexpr uint32_t kSavedSp = 40, kSavedFp = 44, kSavedGp = 48, kSavedRa = 52, kSavedS0 = 56;
// The name buffer in the load-and-execute frame: the normalised name, ";1"
// and its zero must fit, and nothing is written past it.
constexpr uint32_t kNameBuf = 16, kNameSize = 36;

constexpr hw::Frame kHeaderReadFrame{24, {{ra, 20}}};
constexpr hw::Frame kNamedHeaderFrame{40, {{ra, 32}, {s1, 28}, {s0, 24}}};
constexpr hw::Frame kLoadFrame{40, {{s1, 28}, {ra, 36}, {s2, 32}, {s0, 24}}};
constexpr hw::Frame kLoadExecFrame{80, {{s2, 60}, {s1, 56}, {ra, 76}, {s5, 72}, {s4, 68}, {s3, 64}, {s0, 52}}};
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
  hw_cycles(ctx, 1);  // est: the register's base
  r[a1] = hw_lw(ctx, kRamSize, a1);
  r[a2] = 8;
  r[v0] = r[a1] & 0xFFFFF8FFu;  // in the first test's delay slot: every path
  hw_cycles(ctx, 3);  // est: the 8, the test, the mask in its slot
  if (r[a0] == r[a2]) {
    r[v0] |= 0x300u;
    hw_cycles(ctx, 2);  // est: the jump, the or in its slot
    HW_GOTO_AT(0xBFC06304u);
  }
  HW_LABEL_AT(0xBFC062C0u);  // above 8?
  r[at] = static_cast<int32_t>(r[a0]) < 9 ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the signed compare, the branch
  if (r[at] != 0) HW_GOTO_AT(0xBFC062E0u);
  HW_LABEL_AT(0xBFC062CCu);  // 16 sets all three bits
  r[a1] |= 0x700u;
  hw_cycles(ctx, 3);  // est: the 16, the test, the or in its slot
  if (r[a0] == 16u) {
    hw_sw(ctx, kRamSize, r[a1]);
    hw_cycles(ctx, 2);  // est: the store, the jump
    HW_GOTO_AT(0xBFC06308u);
  }
  HW_LABEL_AT(0xBFC062D8u);
  hw_cycles(ctx, 2);  // est: the jump to the report and its slot
  HW_GOTO_AT(0xBFC062F8u);
  HW_LABEL_AT(0xBFC062E0u);  // 2 or 4
  r[a1] = 4;
  hw_cycles(ctx, 3);  // est: the 2, the test, the 4 in its slot
  if (r[a0] == 2u) HW_GOTO_AT(0xBFC06304u);
  HW_LABEL_AT(0xBFC062ECu);
  hw_cycles(ctx, 3);  // est: the test, the or in its slot, one no-op
  if (r[a0] == r[a1]) {
    r[v0] |= 0x400u;
    HW_GOTO_AT(0xBFC06304u);
  }
  HW_LABEL_AT(0xBFC062F8u);  // not a size the register knows: report only
  r[a0] = 0xBFC099E8u;
  hw_cycles(ctx, 3);  // est: the message's address in two, the jump
  HW_EXIT_TO(kFormattedPrint);
  HW_LABEL_AT(0xBFC06304u);
  hw_sw(ctx, kRamSize, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(0xBFC06308u);
  hw_sw(ctx, kRamSizeMiB, r[a0]);
  r[a1] = r[a0];
  hw_cycles(ctx, 2);  // est: the store, the size as the argument
  HW_LABEL_AT(0xBFC06310u);
  r[a0] = 0xBFC09A14u;
  hw_cycles(ctx, 4);  // est: the message's address in two, the jump and its slot
  HW_EXIT_TO(kFormattedPrint);
  HW_END();
}

// Header read: a0 descriptor, a1 record; 1 when the whole header arrived (its
// 60 bytes from offset 16 copied to the record), else 0 with the record untouched.
HW_BIOS_ROM(1FC06324, 0xBFC0637Cu, HW_NO_FLAGS,
            hw_call_reg().returns_to(0xBFC06348u), hw_label(0xBFC06354u),
            hw_call(kBlockCopy).returns_to(0xBFC06368u), hw_label(0xBFC0636Cu))
HW_BODY(VedoDAZU_func_1FC06324) {
  HW_BEGIN(VedoDAZU_func_1FC06324);
  hw_frame_open(ctx, kHeaderReadFrame);
  hw_sw(ctx, r[sp] + 28u, r[a1]);  // the record, in the caller's argument slot
  r[t1] = 0x34u;
  r[a1] = kSectorBuffer;
  r[a2] = 0x800u;
  r[t2] = kB0CallVector;
  hw_cycles(ctx, 5);  // est: the record's store, the number, the buffer, the length, the vector
  HW_CALL_REG(0, r[t2]);
  r[at] = static_cast<int32_t>(r[v0]) < 0x800 ? 1u : 0u;  // a failed read counts as short
  hw_cycles(ctx, 3);  // est: the signed compare, the branch, the 0 in its slot
  if (r[at] != 0) {
    r[v0] = 0;
    HW_GOTO_AT(0xBFC0636Cu);
  }
  HW_LABEL_AT(0xBFC06354u);
  r[a0] = hw_lw(ctx, r[sp] + 28u, a0);
  r[a1] = kSectorBuffer + 16u;
  r[a2] = 60u;
  hw_cycles(ctx, 3);  // est: the source, the length, the call
  HW_CALL(2, kBlockCopy);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0xBFC0636Cu);
  hw_frame_close(ctx, kHeaderReadFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Header of a named file: a0 name, a1 record; open, header read, close.
HW_BIOS_ROM(1FC0637C, 0xBFC063E4u, HW_NO_FLAGS,
            hw_call_reg().returns_to(0xBFC063A0u), hw_label(0xBFC063A8u),
            hw_call(kReadExeHeader).returns_to(0xBFC063B8u).with_args(2), hw_call_reg().returns_to(0xBFC063CCu))
HW_BODY(VedoDAZU_func_1FC0637C) {
  HW_BEGIN(VedoDAZU_func_1FC0637C);
  hw_frame_open(ctx, kNamedHeaderFrame);
  hw_sw(ctx, r[sp] + 44u, r[a1]);  // the record, in the caller's argument slot
  r[s1] = kB0CallVector;
  r[t1] = 0x32u;
  r[a1] = 1;
  hw_cycles(ctx, 5);  // est: the record's store, the vector, the number, the mode, the call
  HW_CALL_REG(0, r[s1]);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[v0] = 0;
    hw_frame_close(ctx, kNamedHeaderFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC063A8u);
  hw_sw(ctx, r[sp] + 16u, r[v0]);
  r[a0] = r[v0];
  r[a1] = hw_lw(ctx, r[sp] + 44u, a1);
  hw_cycles(ctx, 2);  // est: the descriptor as the argument, the call
  HW_CALL(2, kReadExeHeader);
  r[s0] = r[v0];
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 3);  // est: the result kept, the number, the call
  HW_CALL_REG(3, r[s1]);
  r[v0] = r[s0];
  hw_frame_close(ctx, kNamedHeaderFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Executable load: a0 name, a1 record; 1 loaded, 0 when the open or the
// header failed (the file closed when it was opened). The block read's own
// result is not looked at.
HW_BIOS_ROM(1FC063E4, 0xBFC0648Cu, HW_NO_FLAGS,
            hw_call_reg().returns_to(0xBFC0640Cu), hw_label(0xBFC06414u),
            hw_call(kReadExeHeader).returns_to(0xBFC06424u).with_args(2), hw_label(0xBFC06430u),
            hw_call_reg().returns_to(0xBFC0643Cu), hw_label(0xBFC06458u), hw_call_reg().returns_to(0xBFC0646Cu),
            hw_call_reg().returns_to(0xBFC0647Cu), hw_call(kFlushCache).returns_to(0xBFC06484u).with_args(0))
HW_BODY(VedoDAZU_func_1FC063E4) {
  HW_BEGIN(VedoDAZU_func_1FC063E4);
  hw_frame_open(ctx, kLoadFrame);
  r[s1] = r[a1];
  r[s2] = kB0CallVector;
  r[t1] = 0x32u;
  r[a1] = 1;
  hw_cycles(ctx, 5);  // est: the record kept, the vector, the number, the mode, the call
  HW_CALL_REG(0, r[s2]);
  r[s0] = r[v0];
  hw_cycles(ctx, 2);  // est: the descriptor kept, the sign test
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[v0] = 0;
    hw_frame_close(ctx, kLoadFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC06414u);
  hw_sw(ctx, r[sp] + 16u, r[s0]);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 4);  // est: the descriptor's store, the two arguments, the call
  HW_CALL(2, kReadExeHeader);
  hw_cycles(ctx, 3);  // est: the test, its slot, one no-op
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06458u);
  HW_LABEL_AT(0xBFC06430u);  // no header: close and fail
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 2);  // est: the number, the call
  HW_CALL_REG(4, r[s2]);
  r[v0] = 0;
  hw_frame_close(ctx, kLoadFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_LABEL_AT(0xBFC06458u);  // the block follows the header in the file
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[a1] = hw_lw(ctx, r[s1] + kTextAddr, a1);
  r[a2] = hw_lw(ctx, r[s1] + kTextSize, a2);
  r[t1] = 0x34u;
  hw_cycles(ctx, 2);  // est: the number, the call
  HW_CALL_REG(6, r[s2]);
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[t1] = 0x36u;
  hw_cycles(ctx, 2);  // est: the number, the call
  HW_CALL_REG(7, r[s2]);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(8, kFlushCache);
  r[v0] = 1;
  hw_frame_close(ctx, kLoadFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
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
            hw_call(kLoadExe).returns_to(0xBFC06560u).with_args(2), hw_label(0xBFC06568u),
            hw_call(kExec).returns_to(0xBFC0657Cu).with_args(3), hw_label(0xBFC06580u),
            hw_call(kFormattedPrint).returns_to(0xBFC0658Cu).with_args(2), hw_syscall_site(),
            hw_call(kLoadExe).returns_to(0xBFC065A0u).with_args(2), hw_label(0xBFC065A8u),
            hw_call(kExec).returns_to(0xBFC065C8u).with_args(3), hw_label(0xBFC065CCu),
            hw_call(kFormattedPrint).returns_to(0xBFC065D4u).with_args(1), hw_label(0xBFC065DCu),
            hw_label(0xBFC065E8u), hw_label(0xBFC065F0u), hw_label(0xBFC065F4u), hw_label(0xBFC06604u),
            hw_label(0xBFC06618u), hw_label(0xBFC06620u), hw_call(kFormattedPrint).returns_to(0xBFC0662Cu).with_args(1))
HW_BODY(VedoDAZU_func_1FC0648C) {
  HW_BEGIN(VedoDAZU_func_1FC0648C);
  hw_frame_open(ctx, kLoadExecFrame);
  r[v1] = r[sp] + kNameBuf;
  r[s2] = r[a1];
  r[s1] = r[a2];
  r[a1] = 0x3Au;
  hw_cycles(ctx, 4);  // est: the buffer's address, the stack address and size kept, the colon
  // The copy stops one short of the buffer's end whatever the name's length,
  // so the suffix below always has room: nothing is written past the frame's
  // buffer (the guest's copy had no bound).
  HW_LABEL_AT(0xBFC064BCu);  // first phase, up to a colon
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 3);  // est: one no-op, the test and its slot
  if (r[t0] == r[a1]) HW_GOTO_AT(0xBFC064DCu);
  HW_LABEL_AT(0xBFC064CCu);
  if (r[v1] - r[sp] >= kNameBuf + kNameSize - 3u) r[t0] = 0;
  hw_sb(ctx, r[v1], r[t0]);
  r[a0] += 1u;
  r[v1] += 1u;
  hw_cycles(ctx, 2);  // est: the zero test, a step in its slot (the store and the other step go uncharged)
  if (r[t0] == 0) HW_GOTO_AT(0xBFC064F4u);
  HW_LABEL_AT(0xBFC064D4u);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC064BCu);
  HW_LABEL_AT(0xBFC064DCu);  // second phase, from the colon: the path in upper case
  r[t0] = hw_lb(ctx, r[a0], t0);
  hw_cycles(ctx, 4);  // est: the two bound tests, the branch and its slot
  if (r[t0] >= 0x61u && r[t0] <= 0x7Au)  // sign-extended: bytes from 0x80 never qualify
    r[t0] = hw_sext8(r[t0] & 0xFFFFFFDFu);
  HW_LABEL_AT(0xBFC064E4u);
  if (r[v1] - r[sp] >= kNameBuf + kNameSize - 3u) r[t0] = 0;
  hw_sb(ctx, r[v1], r[t0]);
  r[a0] += 1u;
  r[v1] += 1u;
  hw_cycles(ctx, 4);  // est: the store, the two steps, the test
  if (r[t0] != 0) HW_GOTO_AT(0xBFC064DCu);
  HW_LABEL_AT(0xBFC064F4u);  // a version given?
  r[v1] = r[sp] + kNameBuf;
  r[a1] = 0x3Bu;
  hw_cycles(ctx, 3);  // est: the buffer's address, the semicolon, one no-op
  HW_LABEL_AT(0xBFC06500u);
  r[t0] = hw_lb(ctx, r[v1], t0);
  hw_cycles(ctx, 3);  // est: one no-op, the test and its slot
  if (r[t0] == r[a1]) HW_GOTO_AT(0xBFC0652Cu);
  HW_LABEL_AT(0xBFC0650Cu);
  r[v1] += 1u;
  hw_cycles(ctx, 2);  // est: the zero test, the step in its slot
  if (r[t0] != 0) HW_GOTO_AT(0xBFC06500u);
  HW_LABEL_AT(0xBFC06514u);  // none: ";1" at the name's end
  r[v1] = r[sp] + kNameBuf;
  hw_cycles(ctx, 4);  // est: the buffer's address, the first byte's test, two no-ops
  HW_LABEL_AT(0xBFC06524u);
  r[t0] = hw_lb(ctx, r[v1], t0);
  hw_cycles(ctx, 2);  // est: the zero test, the step in its slot
  if (r[t0] != 0) {
    r[v1] += 1u;
    HW_GOTO_AT(0xBFC06524u);
  }
  hw_sb(ctx, r[v1], 0x3Bu);
  hw_sb(ctx, r[v1] + 1u, 0x31u);
  hw_sb(ctx, r[v1] + 2u, 0);
  hw_cycles(ctx, 5);  // est: the two characters, the three stores
  HW_LABEL_AT(0xBFC0652Cu);  // the stack fields the record held before this load
  r[s5] = 0x10000u;
  r[s0] = kRecord;
  r[t0] = hw_lw(ctx, kRecord + kStackAddr, t0);
  hw_sw(ctx, kSavedAddr, r[t0]);
  r[t0] = hw_lw(ctx, kRecord + kStackSize, t0);
  hw_sw(ctx, kSavedSize, r[t0]);
  r[a0] = 2;  // leave the critical section: the file services run on interrupts
  hw_cycles(ctx, 6);  // est: s5, the record's address, the two stores, the 2, the system call
  HW_SYSCALL(11, 0);
  r[a0] = r[sp] + kNameBuf;
  r[a1] = kRecord;
  hw_cycles(ctx, 2);  // est: the two arguments (the call goes uncharged)
  HW_CALL(12, kLoadExe);
  r[at] = 1;
  hw_cycles(ctx, 2);  // est: the 1, the test
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC065F0u);
  HW_LABEL_AT(0xBFC06568u);  // the program gets a0 = 1, a1 = 0
  r[a2] = 0;
  r[a1] = 1;
  r[a0] = r[s0];
  hw_sw(ctx, kRecord + kStackAddr, r[s2]);
  hw_sw(ctx, kRecord + kStackSize, r[s1]);
  hw_cycles(ctx, 5);  // est: three arguments, the two stores (the call goes uncharged)
  HW_CALL(14, kExec);
  hw_cycles(ctx, 1);  // est: the jump to the fallback
  HW_LABEL_AT(0xBFC06580u);  // the fallback
  r[a0] = 0xBFC09A4Cu;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the message's address in two, the call
  HW_CALL(16, kFormattedPrint);
  r[a0] = 2;
  hw_cycles(ctx, 1);  // est: the 2
  HW_SYSCALL(17, 0);
  r[a0] = 0;
  r[a1] = kRecord;
  hw_cycles(ctx, 2);  // est: the two arguments
  HW_CALL(18, kLoadExe);
  r[at] = 1;
  hw_cycles(ctx, 2);  // est: the 1, the test
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC065CCu);
  HW_LABEL_AT(0xBFC065A8u);  // the stack the record held before
  r[t0] = hw_lw(ctx, kSavedAddr, t0);
  hw_sw(ctx, kRecord + kStackAddr, r[t0]);
  r[t0] = hw_lw(ctx, kSavedSize, t0);
  hw_sw(ctx, kRecord + kStackSize, r[t0]);
  r[a0] = r[s0];
  r[a1] = 1;
  r[a2] = 0;
  hw_cycles(ctx, 5);  // est: three arguments, the call and its slot (the stores go uncharged)
  HW_CALL(20, kExec);
  HW_LABEL_AT(0xBFC065CCu);  // nothing left to run
  r[a0] = 0xBFC09A68u;
  hw_cycles(ctx, 2);  // est: the message's address in two (the call goes uncharged)
  HW_CALL(22, kFormattedPrint);
  for (;;) {  // a branch to itself at 0xBFC065D4; interrupts still come
    hw_cycles(ctx, 2);  // est: the branch and its no-op
    HW_LOOP_SAFE_POINT();
  }
  HW_LABEL_AT(0xBFC065DCu);
  HW_LABEL_AT(0xBFC065E8u);
  HW_LABEL_AT(0xBFC065F0u);  // the first load failed
  HW_LABEL_AT(0xBFC065F4u);
  HW_LABEL_AT(0xBFC06604u);
  HW_LABEL_AT(0xBFC06618u);
  HW_LABEL_AT(0xBFC06620u);
  r[a0] = 0xBFC09A3Cu;
  hw_cycles(ctx, 3);  // est: the message's address in two, the call
  HW_CALL(30, kFormattedPrint);
  hw_cycles(ctx, 2);  // est: the jump to the fallback and its slot
  HW_GOTO_AT(0xBFC06580u);
  HW_END();
}

// Exec: a0 record; the program gets a1 and a2 as its a0 and a1. The caller's
// sp, fp, gp, ra and s0 are kept in the record; 1 when the program returns.
HW_BIOS_ROM(1FC06634, 0xBFC066B0u, HW_NO_FLAGS,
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
  hw_cycles(ctx, 7);  // est: the five stores, the test, the record kept in its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC0666Cu);
  HW_LABEL_AT(0xBFC06658u);
  r[t1] = hw_lw(ctx, r[s0] + kBssAddr, t1);
  HW_LABEL_AT(0xBFC0665Cu);  // the clear; the test follows the store, so one word at least
  r[t0] = hw_add_trapping(ctx, r[t0], 0xFFFFFFFCu);
  hw_sw(ctx, r[t1], 0);
  r[t1] = hw_add_trapping(ctx, r[t1], 4u);
  hw_cycles(ctx, 4);  // est: the count, the store, the test, the pointer in its slot
  if (static_cast<int32_t>(r[t0]) > 0) HW_GOTO_AT(0xBFC0665Cu);
  HW_LABEL_AT(0xBFC0666Cu);
  r[t2] = hw_lw(ctx, r[s0] + kEntry, t2);
  hw_cycles(ctx, 1);  // est: the stack test (the entry's load in its slot)
  if (r[t3] == 0) HW_GOTO_AT(0xBFC06684u);
  HW_LABEL_AT(0xBFC06674u);  // its own stack
  r[t1] = hw_lw(ctx, r[s0] + kStackSize, t1);
  hw_cycles(ctx, 1);  // est: one no-op
  r[sp] = hw_add_trapping(ctx, r[t1], r[t3]);
  r[fp] = r[sp];
  hw_cycles(ctx, 2);  // est: the add, the copy
  HW_LABEL_AT(0xBFC06684u);
  r[gp] = hw_lw(ctx, r[s0] + kInitGp, gp);
  r[a0] = r[a1];
  r[a1] = r[a2];
  hw_cycles(ctx, 3);  // est: the argument, the call, the second argument in its slot
  HW_CALL_REG(5, r[t2]);
  r[ra] = hw_lw(ctx, r[s0] + kSavedRa, ra);
  r[sp] = hw_lw(ctx, r[s0] + kSavedSp, sp);
  r[fp] = hw_lw(ctx, r[s0] + kSavedFp, fp);
  r[gp] = hw_lw(ctx, r[s0] + kSavedGp, gp);
  r[s0] = hw_lw(ctx, r[s0] + kSavedS0, s0);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the return, the result in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_executable_loading)
