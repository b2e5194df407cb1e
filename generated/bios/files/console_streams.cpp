// The console streams on descriptors 0 (input) and 1 (output): the program
// end (every descriptor closed, the console set up again, A0 call 0x3A), the
// console print's output routine (each byte through B0 call 0x3D), the
// reopening of the two standard descriptors, the console set-up (the old
// console device removed, A0 call 0x99 or 0x98 by the mode, boot progress 3
// to 6), one-byte read and write, character output with tab expansion and
// the output column, character input, the editing line input with its echo,
// the string print and the formatted print entry.
//
// Guest quirks kept: a console set-up with a mode other than 0 or 1 removes
// the console device and installs none; the character input ignores a
// failed read and returns whatever its stack byte held.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_console_streams)

namespace {
constexpr uint32_t kConsolePath = 0xBFC097A0u;        // the standard descriptors' path
constexpr uint32_t kConsoleDeviceName = 0xBFC097A8u;  // the device the set-up removes
constexpr uint32_t kNullText = 0xBFC097ACu;           // printed for a null string
constexpr uint32_t kTextBase = 0xBFC10000u;           // the reopen's base for the console path
constexpr uint32_t kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13, kLiteralNext = 22,
                   kDelete = 127, kSpace = 32;
constexpr uint32_t kLineRoom = 125;  // characters a line holds before its zero

constexpr hw::Frame kEndFrame{40, {{ra, 36}}};
constexpr uint32_t kEndIndex = 16, kEndCode = 40;  // the descriptor across each close; the exit code's home
constexpr hw::Frame kOutputFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kReopenFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kSetupFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kByteFrame{32, {{ra, 28}}};  // the byte at sp+16
constexpr uint32_t kByte = 16;
constexpr hw::Frame kCharFrame{32, {{s0, 24}, {ra, 28}}};
constexpr hw::Frame kLineFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr uint32_t kLineCharacter = 36;  // the literal character's frame word
constexpr hw::Frame kStringFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kPrintFrame{32, {{ra, 28}}};
}  // namespace

// Program end: a0 the exit code.
HW_BIOS_ROM(1FC04538, kIsConsole, HW_NO_FLAGS,
            hw_label(0xBFC04554u), hw_call(kCloseFile).returns_to(0xBFC0455Cu).with_args(1),
            hw_label(0xBFC04570u), hw_call(kConsoleSetup).returns_to(0xBFC0457Cu).with_args(1))
HW_BODY(VedoDAZU_func_1FC04538) {
  HW_BEGIN(VedoDAZU_func_1FC04538);
  hw_frame_open(ctx, kEndFrame);
  hw_sw(ctx, r[sp] + kEndCode, r[a0]);
  r[a0] = 0;
  hw_cycles(ctx, 5);  // est: the home store, the first descriptor, three no-ops
  HW_LABEL_AT(0xBFC04554u);  // descriptors 0 to 15, whether open or not
  hw_sw(ctx, r[sp] + kEndIndex, r[a0]);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(1, kCloseFile);
  r[a0] = hw_lw(ctx, r[sp] + kEndIndex, a0);
  r[v0] = static_cast<int32_t>(r[a0]) < 15 ? 1u : 0u;
  r[a0] += 1;
  hw_cycles(ctx, 4);  // nop / slti / bne / addiu (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC04554u);
  HW_LABEL_AT(0xBFC04570u);  // v0 is 0 here
  r[a0] = hw_lw(ctx, r[v0] + kConsoleMode, a0);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(3, kConsoleSetup);
  r[a0] = hw_lw(ctx, r[sp] + kEndCode, a0);
  r[t1] = 0x3Au;
  r[t2] = kA0CallVector;
  hw_frame_close(ctx, kEndFrame);
  hw_cycles(ctx, 3);  // addiu / addiu / jr
  HW_EXIT_TO(r[t2]);  // A0 call 0x3A returns, if at all, to the program end's caller
  HW_END();
}

// The console print's output routine: a0 bytes, a1 count; each byte, signed,
// through B0 call 0x3D.
HW_BIOS_ROM(1FC04668, kOpenFile, HW_NO_FLAGS,
            hw_label(0xBFC04688u), hw_label(0xBFC04690u), hw_label(0xBFC046A8u),
            hw_call_reg().returns_to(0xBFC046B8u))
HW_BODY(VedoDAZU_func_1FC04668) {
  HW_BEGIN(VedoDAZU_func_1FC04668);
  hw_frame_open(ctx, kOutputFrame);
  r[s0] = r[a0];
  r[s1] = r[a0] + r[a1];
  r[s2] = kB0CallVector;
  hw_cycles(ctx, 3);  // move / addu / addiu
  HW_LABEL_AT(0xBFC04688u);
  r[t1] = 0x3Du;
  hw_cycles(ctx, 2);  // bne / addiu (delay slot)
  if (r[s0] != r[s1]) HW_GOTO_AT(0xBFC046A8u);
  HW_LABEL_AT(0xBFC04690u);
  hw_frame_close(ctx, kOutputFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC046A8u);
  r[a0] = hw_lb(ctx, r[s0], a0);
  r[s0] += 1;
  hw_cycles(ctx, 3);  // addiu / jalr / nop
  HW_CALL_REG(3, r[s2]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC04688u);
  HW_END();
}

// Reopen the standard descriptors: both closed, then the console path opened
// with mode 1 (descriptor 0) and, when that gave 0, with mode 2 as a tail call.
HW_BIOS_ROM(1FC04B2C, kConsoleSetup, HW_NO_FLAGS,
            hw_call(kCloseFile).returns_to(0xBFC04B40u).with_args(1),
            hw_call(kCloseFile).returns_to(0xBFC04B4Cu).with_args(1),
            hw_call(kOpenFile).returns_to(0xBFC04B58u).with_args(2), hw_label(0xBFC04B60u), hw_label(0xBFC04B74u))
HW_BODY(VedoDAZU_func_1FC04B2C) {
  HW_BEGIN(VedoDAZU_func_1FC04B2C);
  hw_frame_open(ctx, kReopenFrame);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  HW_CALL(0, kCloseFile);
  r[s0] = kTextBase;
  r[a0] = 1;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(1, kCloseFile);
  r[a1] = 1;
  r[a0] = r[s0] - (kTextBase - kConsolePath);
  hw_cycles(ctx, 3);  // addiu / jal / addiu (delay slot)
  HW_CALL(2, kOpenFile);
  r[a0] = r[s0] - (kTextBase - kConsolePath);
  hw_cycles(ctx, 2);  // bne / addiu (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC04B74u);
  HW_LABEL_AT(0xBFC04B60u);
  r[a1] = 2;
  hw_frame_close(ctx, kReopenFrame);
  hw_cycles(ctx, 3);  // addiu / j / lw s0 (delay slot)
  HW_EXIT_TO(kOpenFile);
  HW_LABEL_AT(0xBFC04B74u);  // the first open failed: its result
  hw_frame_close(ctx, kReopenFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Console set-up: a0 the mode (0: A0 call 0x99, 1: A0 call 0x98, any other:
// only the removal).
HW_BIOS_ROM(1FC04B84, kControlFile, HW_NO_FLAGS,
            hw_call(kRemoveDevice).returns_to(0xBFC04BB8u).with_args(1), hw_label(0xBFC04BC8u),
            hw_label(0xBFC04BD0u), hw_label(0xBFC04BE4u), hw_label(0xBFC04BE8u),
            hw_call_reg().returns_to(0xBFC04BF4u), hw_call(kReopenStdStreams).returns_to(0xBFC04C00u).with_args(0))
HW_BODY(VedoDAZU_func_1FC04B84) {
  HW_BEGIN(VedoDAZU_func_1FC04B84);
  hw_frame_open(ctx, kSetupFrame);
  r[s0] = r[a0];
  r[s1] = kBootProgress & 0xFFFF0000u;
  hw_sb(ctx, kBootProgress, 3);
  hw_sw(ctx, kOutputColumn, 0);
  r[a0] = kConsoleDeviceName;
  hw_cycles(ctx, 8);  // est: the mode kept, the register's half, the value, two stores, the name, the call
  HW_CALL(0, kRemoveDevice);
  r[v0] = 4;
  r[v1] = 1;
  hw_sb(ctx, kBootProgress, r[v0]);
  hw_cycles(ctx, 3);  // addiu / addiu / beq (the store in its slot)
  if (r[s0] == 0) HW_GOTO_AT(0xBFC04BE4u);
  HW_LABEL_AT(0xBFC04BC8u);
  r[t1] = 0x98u;
  hw_cycles(ctx, 2);  // beq / addiu (delay slot)
  if (r[s0] == r[v1]) HW_GOTO_AT(0xBFC04BE8u);
  HW_LABEL_AT(0xBFC04BD0u);  // any other mode ends here, and every path after progress 6
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC04BE4u);
  r[t1] = 0x99u;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC04BE8u);
  r[t2] = kA0CallVector;
  hw_cycles(ctx, 3);  // addiu / jalr / nop
  HW_CALL_REG(5, r[t2]);
  hw_sb(ctx, kBootProgress, 5);
  hw_cycles(ctx, 3);  // addiu / jal / sb (delay slot)
  HW_CALL(6, kReopenStdStreams);
  hw_sb(ctx, kBootProgress, 6);
  hw_cycles(ctx, 3);  // addiu / b / sb (delay slot)
  HW_GOTO_AT(0xBFC04BD0u);
  HW_END();
}

// One byte from a descriptor: a0 descriptor; the byte sign-extended, or -1
// when the read gave 0 or less.
HW_BIOS_ROM(1FC04CBC, kWriteByte, HW_NO_FLAGS,
            hw_call(kReadFile).returns_to(0xBFC04CD0u), hw_label(0xBFC04CDCu), hw_label(0xBFC04CE0u))
HW_BODY(VedoDAZU_func_1FC04CBC) {
  HW_BEGIN(VedoDAZU_func_1FC04CBC);
  hw_frame_open(ctx, kByteFrame);
  r[a1] = r[sp] + kByte;
  r[a2] = 1;
  hw_cycles(ctx, 3);  // addiu / jal / addiu (delay slot)
  HW_CALL(0, kReadFile);
  r[v1] = static_cast<int32_t>(r[v0]) <= 0 ? 1u : 0u;
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // nop / blez / addiu (delay slot)
  if (r[v1] != 0) HW_GOTO_AT(0xBFC04CE0u);
  HW_LABEL_AT(0xBFC04CDCu);
  r[v0] = hw_lb(ctx, r[sp] + kByte, v0);
  HW_LABEL_AT(0xBFC04CE0u);
  hw_frame_close(ctx, kByteFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

// One byte to a descriptor: a0 the byte, a1 the descriptor; the write's result.
HW_BIOS_ROM(1FC04CF0, kConsoleOutChar, HW_NO_FLAGS, hw_call(kWriteFile).returns_to(0xBFC04D0Cu))
HW_BODY(VedoDAZU_func_1FC04CF0) {
  HW_BEGIN(VedoDAZU_func_1FC04CF0);
  hw_frame_open(ctx, kByteFrame);
  hw_sb(ctx, r[sp] + kByte, r[a0]);
  r[a0] = r[a1];
  r[a1] = r[sp] + kByte;
  r[a2] = 1;
  hw_cycles(ctx, 5);  // sb / move / addiu / jal / addiu (delay slot)
  HW_CALL(0, kWriteFile);
  hw_frame_close(ctx, kByteFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

// Character output: a0 the character. A tab is spaces up to the next column
// that is a multiple of 8 (at least one); a line feed is a carriage return
// and column 0; anything else counts one column and goes to descriptor 1.
HW_BIOS_ROM(1FC04D1C, kConsoleInChar, HW_NO_FLAGS,
            hw_label(0xBFC04D34u), hw_call(kConsoleOutChar).returns_to(0xBFC04D3Cu).with_args(1),
            hw_label(0xBFC04D50u), hw_label(0xBFC04D60u), hw_label(0xBFC04D6Cu),
            hw_call(kConsoleOutChar).returns_to(0xBFC04D74u).with_args(1), hw_label(0xBFC04D7Cu),
            hw_call(kWriteFile).returns_to(0xBFC04D98u))
HW_BODY(VedoDAZU_func_1FC04D1C) {
  HW_BEGIN(VedoDAZU_func_1FC04D1C);
  hw_frame_open(ctx, kCharFrame);
  r[v0] = kTab;
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // addiu / bne / move (delay slot)
  if (r[a0] != r[v0]) HW_GOTO_AT(0xBFC04D60u);
  HW_LABEL_AT(0xBFC04D34u);  // a tab: one space, then more up to a multiple of 8
  r[a0] = kSpace;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(1, kConsoleOutChar);
  r[v1] = hw_lw(ctx, kOutputColumn, v1);
  r[v1] &= 7u;
  hw_cycles(ctx, 4);  // nop / andi / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC04D34u);
  HW_LABEL_AT(0xBFC04D50u);
  hw_frame_close(ctx, kCharFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC04D60u);
  r[v1] = kLineFeed;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[s0] != r[v1]) HW_GOTO_AT(0xBFC04D7Cu);
  HW_LABEL_AT(0xBFC04D6Cu);  // a line feed: only a carriage return goes out
  r[a0] = kReturn;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(5, kConsoleOutChar);
  hw_sw(ctx, kOutputColumn, 0);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC04D50u);
  HW_LABEL_AT(0xBFC04D7Cu);
  r[v1] = hw_lw(ctx, kOutputColumn, v1);
  hw_sw(ctx, kOutputColumn, r[v1] + 1u);
  hw_sb(ctx, r[sp] + 16, r[s0]);
  r[a0] = 1;
  r[a1] = r[sp] + 16;
  r[a2] = 1;
  hw_cycles(ctx, 7);  // nop / addiu / sw / sb / addiu / addiu / jal (the count in its slot)
  HW_CALL(7, kWriteFile);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC04D50u);
  HW_END();
}

// Character input: the byte read from descriptor 0, AND 0x7F; the read's
// result is not looked at.
HW_BIOS_ROM(1FC04DA0, kConsoleInLine, HW_NO_FLAGS, hw_call(kReadFile).returns_to(0xBFC04DB8u))
HW_BODY(VedoDAZU_func_1FC04DA0) {
  HW_BEGIN(VedoDAZU_func_1FC04DA0);
  hw_frame_open(ctx, kByteFrame);
  r[a0] = 0;
  r[a1] = r[sp] + kByte;
  r[a2] = 1;
  hw_cycles(ctx, 4);  // move / addiu / jal / addiu (delay slot)
  HW_CALL(0, kReadFile);
  r[v0] = hw_lbu(ctx, r[sp] + kByte, v0);
  r[v0] &= 0x7Fu;
  hw_frame_close(ctx, kByteFrame);
  hw_cycles(ctx, 2);  // andi / jr
  HW_RETURN();
  HW_END();
}

// Line input: a0 the buffer (at least 126 bytes); characters up to a line
// feed or carriage return, with backspace and delete erasing, a tab stored
// as a space, 22 taking the next character literally, the bell for what
// does not fit or is not allowed; the line ends with a zero, and a0 returns.
HW_BIOS_ROM(1FC04DCC, kConsoleOutString, HW_NO_FLAGS,
            hw_label(0xBFC04E14u), hw_call(kConsoleInChar).returns_to(0xBFC04E1Cu).with_args(0),
            hw_label(0xBFC04E24u), hw_label(0xBFC04E2Cu), hw_label(0xBFC04E34u),
            hw_call(kConsoleOutChar).returns_to(0xBFC04E3Cu).with_args(1),
            hw_call(kConsoleOutChar).returns_to(0xBFC04E44u).with_args(1), hw_label(0xBFC04E4Cu),
            hw_call(kConsoleOutChar).returns_to(0xBFC04E54u).with_args(1), hw_label(0xBFC04E5Cu),
            hw_label(0xBFC04E64u), hw_label(0xBFC04E6Cu), hw_label(0xBFC04E74u), hw_label(0xBFC04E7Cu),
            hw_call(kConsoleInChar).returns_to(0xBFC04E84u).with_args(0), hw_label(0xBFC04E90u),
            hw_store_site(0xBFC04E90u),
            hw_label(0xBFC04E98u), hw_call(kConsoleOutChar).returns_to(0xBFC04EA0u).with_args(1),
            hw_label(0xBFC04EA8u), hw_label(0xBFC04EB0u), hw_label(0xBFC04EBCu), hw_label(0xBFC04EC4u),
            hw_label(0xBFC04ED0u), hw_label(0xBFC04ED8u),
            hw_call(kConsoleOutChar).returns_to(0xBFC04EE0u).with_args(1), hw_store_site(0xBFC04EF0u))
HW_BODY(VedoDAZU_func_1FC04DCC) {
  HW_BEGIN(VedoDAZU_func_1FC04DCC);
  hw_frame_open(ctx, kLineFrame);
  r[s0] = r[a0];  // the start
  r[s1] = r[a0];  // the cursor
  r[s2] = r[a0] + kLineRoom;
  hw_cycles(ctx, 12);  // est: three registers from the buffer, the character constants' set-up
  HW_LABEL_AT(0xBFC04E14u);  // the next character
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(1, kConsoleInChar);
  r[s3] = r[v0];
  r[v1] = kBackspace;
  hw_cycles(ctx, 2);  // move / beq (the constant in its slot)
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC04E2Cu);
  HW_LABEL_AT(0xBFC04E24u);
  r[v1] = kDelete;
  hw_cycles(ctx, 2);  // bne / addiu (delay slot)
  if (r[s3] != r[v1]) HW_GOTO_AT(0xBFC04E5Cu);
  HW_LABEL_AT(0xBFC04E2Cu);  // backspace or delete
  hw_cycles(ctx, 2);  // bne / nop
  if (r[s1] != r[s0]) HW_GOTO_AT(0xBFC04E34u);
  // At the start: a backspace rings, a delete is an ordinary character.
  hw_cycles(ctx, 2);  // est: the backspace test and its slot
  if (r[s3] == kBackspace) HW_GOTO_AT(0xBFC04EC4u);
  HW_GOTO_AT(0xBFC04EB0u);
  HW_LABEL_AT(0xBFC04E34u);  // erase: back, space, back
  r[a0] = kBackspace;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(5, kConsoleOutChar);
  r[a0] = kSpace;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(6, kConsoleOutChar);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xBFC04E4Cu);
  r[a0] = kBackspace;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(8, kConsoleOutChar);
  r[s1] -= 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC04E14u);
  HW_LABEL_AT(0xBFC04E5Cu);
  hw_cycles(ctx, 2);  // addiu / bne
  if (r[s3] == kTab) {
    r[s3] = kSpace;
    HW_GOTO_AT(0xBFC04EB0u);
  }
  HW_LABEL_AT(0xBFC04E64u);
  hw_cycles(ctx, 2);  // addiu / beq
  if (r[s3] == kLineFeed) HW_GOTO_AT(0xBFC04ED0u);
  HW_LABEL_AT(0xBFC04E6Cu);
  hw_cycles(ctx, 2);  // addiu / beq
  if (r[s3] == kReturn) HW_GOTO_AT(0xBFC04ED0u);
  HW_LABEL_AT(0xBFC04E74u);
  hw_cycles(ctx, 2);  // addiu / bne
  if (r[s3] != kLiteralNext) HW_GOTO_AT(0xBFC04EA8u);
  HW_LABEL_AT(0xBFC04E7Cu);  // the next character, whatever its value
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(14, kConsoleInChar);
  r[s3] = r[v0];
  hw_cycles(ctx, 3);  // est: the character kept, two no-ops
  HW_LABEL_AT(0xBFC04E90u);  // the character also in the frame
  HW_SW_AT(0xBFC04E90u, r[sp] + kLineCharacter, r[s3]);
  hw_cycles(ctx, 3);  // sw / sltu / bne
  if (r[s1] < r[s2]) HW_GOTO_AT(0xBFC04EBCu);
  HW_GOTO_AT(0xBFC04EC4u);
  HW_LABEL_AT(0xBFC04E98u);  // a0 goes out, then the next character
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(18, kConsoleOutChar);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC04E14u);
  HW_LABEL_AT(0xBFC04EA8u);
  hw_cycles(ctx, 2);  // sltiu / bne
  if (r[s3] < kSpace) HW_GOTO_AT(0xBFC04EC4u);
  HW_LABEL_AT(0xBFC04EB0u);  // an ordinary character: stored and echoed when there is room
  hw_cycles(ctx, 3);  // sltu / beq / nop
  if (!(r[s1] < r[s2])) HW_GOTO_AT(0xBFC04EC4u);
  HW_LABEL_AT(0xBFC04EBCu);
  hw_sb(ctx, r[s1], r[s3]);
  r[s1] += 1;
  r[a0] = r[s3];
  hw_cycles(ctx, 2);  // sb / addiu
  HW_GOTO_AT(0xBFC04E98u);
  HW_LABEL_AT(0xBFC04EC4u);
  r[a0] = kBell;
  hw_cycles(ctx, 3);  // b / addiu (delay slot) / nop
  HW_GOTO_AT(0xBFC04E98u);
  HW_LABEL_AT(0xBFC04ED0u);  // the line's end
  r[a0] = kReturn;
  hw_cycles(ctx, 2);  // est: the constant, a no-op
  HW_LABEL_AT(0xBFC04ED8u);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(25, kConsoleOutChar);
  hw_sb(ctx, r[s1], 0);
  HW_SW_AT(0xBFC04EF0u, kOutputColumn, 0);
  r[v0] = r[s0];
  hw_frame_close(ctx, kLineFrame);
  hw_cycles(ctx, 5);  // sb / lui / addiu / sw / move
  HW_RETURN();
  HW_END();
}

// String print: a0 the text (0: the image's text for it), each byte through
// the character output; no line end is added.
HW_BIOS_ROM(1FC04F1C, kFormattedPrint, HW_NO_FLAGS,
            hw_label(0xBFC04F30u), hw_label(0xBFC04F3Cu), hw_call(kConsoleOutChar).returns_to(0xBFC04F44u).with_args(1),
            hw_label(0xBFC04F54u))
HW_BODY(VedoDAZU_func_1FC04F1C) {
  HW_BEGIN(VedoDAZU_func_1FC04F1C);
  hw_frame_open(ctx, kStringFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // bne / move (delay slot)
  if (r[a0] != 0) {
    r[a0] = hw_lb(ctx, r[s0], a0);
    hw_cycles(ctx, 3);  // nop / bne / nop
    if (r[a0] != 0) HW_GOTO_AT(0xBFC04F3Cu);
    HW_GOTO_AT(0xBFC04F54u);
  }
  HW_LABEL_AT(0xBFC04F30u);  // a null pointer
  r[s0] = kNullText;
  r[a0] = hw_lb(ctx, r[s0], a0);
  hw_cycles(ctx, 5);  // lui / b / addiu (delay slot) / nop / bne
  if (r[a0] == 0) HW_GOTO_AT(0xBFC04F54u);
  HW_LABEL_AT(0xBFC04F3Cu);  // a0 is the byte
  r[s0] += 1;
  hw_cycles(ctx, 2);  // jal / addiu (delay slot)
  HW_CALL(2, kConsoleOutChar);
  r[a0] = hw_lb(ctx, r[s0], a0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a0] != 0) HW_GOTO_AT(0xBFC04F3Cu);
  HW_LABEL_AT(0xBFC04F54u);
  hw_frame_close(ctx, kStringFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Formatted print: a0 the format, the values in a1-a3 and the caller's stack
// words; a1-a3 go to the caller's argument words, so that every value lies
// in consecutive words from the caller's sp + 4, and the library print
// engine gets the output routine above, context 0, the format and them.
HW_BIOS_ROM(1FC04F64, kRenameFile, HW_NO_FLAGS, hw_call(kLibPrintEngine).returns_to(0xBFC04F94u))
HW_BODY(VedoDAZU_func_1FC04F64) {
  HW_BEGIN(VedoDAZU_func_1FC04F64);
  hw_frame_open(ctx, kPrintFrame);
  hw_sw(ctx, r[sp] + 36, r[a1]);
  hw_sw(ctx, r[sp] + 40, r[a2]);
  hw_sw(ctx, r[sp] + 44, r[a3]);
  r[a3] = r[sp] + 36;
  r[a2] = r[a0];
  r[a0] = kConsolePrintOutput;
  r[a1] = 0;
  hw_sw(ctx, r[sp] + 16, r[a3]);
  hw_cycles(ctx, 10);  // sw / sw / sw / addiu / move / lui / addiu / move / jal / sw (delay slot)
  HW_CALL(0, kLibPrintEngine);
  hw_frame_close(ctx, kPrintFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_files_console_streams)
