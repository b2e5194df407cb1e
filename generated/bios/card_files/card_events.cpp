// The card layer's completion results: the routine that ends a port's
// operation (its state, load phase and load frame cleared) with the software
// card event as a tail call of the delivery, the routine that clears the
// completion word and the four result flags and withdraws the software
// events (specs 4, 0x8000, 0x2000, then 0x100 as a tail call), and the two
// waits, which poll the completion word and then the flags in index order
// until one is set: the first answers 1 for completion and 0 for a flag, the
// second 0 for completion and the flag's index plus 1. Every pass of a wait
// ends at a block end, where the card handlers run. The four words after the
// second wait are the block pump's call template, which the card service
// initialisation copies into the exception entry; no path of the wait
// reaches them, and run in place they call the pump.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_events)

namespace {
namespace co = card_operation;
constexpr hw::Frame kClearFrame{32, {{ra, 28}, {s1, 24}, {s0, 20}}};
constexpr hw::Frame kWaitDoneFrame{32, {{ra, 28}}};
constexpr hw::Frame kWaitCodeFrame{24, {{ra, 20}, {s0, 16}}};
constexpr uint32_t kSavedResult = 16;  // the yes-or-no wait keeps its 0 there across the clear

// One undeliver of the software class through the vector in s0.
void undeliver_arguments(CPUState* ctx, uint32_t spec) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::a0] = r[hw::regs::s1] | 1u;
  r[hw::regs::a1] = spec;
  r[hw::regs::t1] = co::kUndeliver;
  hw_cycles(ctx, 4);  // est: ori a0 / addiu a1 / jalr / addiu t1 (delay slot)
}
}  // namespace

// a0 = port, a1 = spec: the port's words cleared, the delivery a tail call.
HW_BIOS_ROM(1FC00E98, kCardTransferFinished, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC00E98) {
  HW_BEGIN(VedoDAZU_func_1FC00E98);
  r[v0] = 0;
  r[a0] = r[a0] << 2;
  hw_sw(ctx, kCardOpState + r[a0], 0);
  hw_sw(ctx, kCardLoadPhase + r[a0], 0);
  r[a0] = kCardLoadFrame + r[a0];
  hw_sw(ctx, r[a0], 0);
  r[t1] = co::kDeliver;
  r[a0] = co::kSoftwareClass;
  r[t9] = kB0CallVector;
  hw_cycles(ctx, 11);  // est: move / sll / sw / sw / addiu / sw / addiu t1 / lui / ori / addiu t9 / jr
  HW_EXIT_TO(kB0CallVector);
  HW_END();
}

HW_BIOS_ROM(1FC07578, kCardWaitDone, HW_NO_RESULT, hw_call_reg().returns_to(0xBFC075C0u).with_args(2),
            hw_call_reg().returns_to(0xBFC075D0u).with_args(2), hw_call_reg().returns_to(0xBFC075E0u).with_args(2))
HW_BODY(VedoDAZU_func_1FC07578) {
  HW_BEGIN(VedoDAZU_func_1FC07578);
  hw_sw(ctx, kCardOpDone, 0);
  hw_sw(ctx, co::result_flag(0), 0);
  hw_cycles(ctx, 1);  // est: lui of the flags' base
  hw_frame_open(ctx, kClearFrame);
  hw_sw(ctx, co::result_flag(1), 0);
  hw_sw(ctx, co::result_flag(2), 0);
  hw_sw(ctx, co::result_flag(3), 0);
  r[s1] = co::kSoftwareClass & 0xFFFF0000u;
  r[s0] = kB0CallVector;
  hw_cycles(ctx, 2);  // est: lui s1 / addiu s0
  undeliver_arguments(ctx, co::kSpecDone);
  HW_CALL_REG(0, r[s0]);
  undeliver_arguments(ctx, co::kSpecFailed);
  HW_CALL_REG(1, r[s0]);
  undeliver_arguments(ctx, co::kSpecNewCard);
  HW_CALL_REG(2, r[s0]);
  r[a0] = r[s1] | 1u;
  r[a1] = co::kSpecTimedOut;
  r[t1] = co::kUndeliver;
  hw_cycles(ctx, 3);  // est: ori a0 / addiu a1 / addiu t1
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: jr (the last undeliver a tail call)
  HW_EXIT_TO(kB0CallVector);
  HW_END();
}

HW_BIOS_ROM(1FC07604, kCardWaitCode, HW_NO_FLAGS, hw_label(0xBFC07614u), hw_entry(0xBFC07624u),
            hw_call(kCardClearResults).returns_to(0xBFC0762Cu).with_args(0), hw_label(0xBFC07630u),
            hw_label(0xBFC07640u), hw_label(0xBFC07644u), hw_label(0xBFC07654u), hw_label(0xBFC07660u),
            hw_call(kCardClearResults).returns_to(0xBFC0766Cu).with_args(0), hw_label(0xBFC07674u))
HW_BODY(VedoDAZU_func_1FC07604) {
  HW_BEGIN(VedoDAZU_func_1FC07604);
  hw_frame_open(ctx, kWaitDoneFrame);
  hw_cycles(ctx, 2);  // est: the bases of the words
  HW_LABEL_AT(0xBFC07614u);  // the poll
  r[v0] = hw_lw(ctx, kCardOpDone, v0);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07630u);
  HW_ENTRY_AT(0xBFC07624u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: j / addiu v0 (delay slot)
  goto epilogue;
  HW_LABEL_AT(0xBFC07630u);  // flag 0
  r[v0] = hw_lw(ctx, co::result_flag(0), v0);
  hw_cycles(ctx, 3);  // est: lui / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07660u);
  HW_LABEL_AT(0xBFC07640u);  // flag 1
  r[v0] = hw_lw(ctx, co::result_flag(1), v0);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07660u);
  HW_LABEL_AT(0xBFC07644u);  // flag 2
  r[v0] = hw_lw(ctx, co::result_flag(2), v0);
  hw_cycles(ctx, 3);  // est: lui / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07660u);
  HW_LABEL_AT(0xBFC07654u);  // flag 3, else the next pass
  r[v0] = hw_lw(ctx, co::result_flag(3), v0);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07614u);
  HW_LABEL_AT(0xBFC07660u);  // a flag: the 0 kept across the clear
  r[v0] = 0;
  hw_sw(ctx, r[sp] + kSavedResult, r[v0]);
  hw_cycles(ctx, 2);  // est: jal / sw (delay slot)
  HW_CALL(8, kCardClearResults);
  r[v0] = hw_lw(ctx, r[sp] + kSavedResult, v0);
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC07674u);
epilogue:
  hw_frame_close(ctx, kWaitDoneFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// s0 = the code a set flag gives (its index plus 1), kept across the clear.
// The range runs on over the pump's call template (its own resume entry).
HW_BIOS_ROM(1FC0767C, kSetCardNoAcknowledge, HW_NO_FLAGS, hw_label(0xBFC07694u), hw_entry(0xBFC076A4u),
            hw_call(kCardClearResults).returns_to(0xBFC076ACu).with_args(0), hw_label(0xBFC076B0u),
            hw_label(0xBFC076C0u), hw_label(0xBFC076C4u), hw_label(0xBFC076D4u),
            hw_call(kCardClearResults).returns_to(0xBFC076DCu).with_args(0), hw_label(0xBFC076E4u),
            hw_label(0xBFC076ECu), hw_entry(kCardPumpCallTemplate),
            hw_call_reg().returns_to(kSetCardNoAcknowledge).with_args(0).returns_elsewhere())
HW_BODY(VedoDAZU_func_1FC0767C) {
  HW_BEGIN(VedoDAZU_func_1FC0767C);
  hw_frame_open(ctx, kWaitCodeFrame);
  r[a1] = 4;
  hw_cycles(ctx, 2);  // est: addiu a1 / the base of the flags
  HW_LABEL_AT(0xBFC07694u);  // the poll
  r[v0] = hw_lw(ctx, kCardOpDone, v0);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: move s0 / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC076B0u);
  HW_ENTRY_AT(0xBFC076A4u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kCardClearResults);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move v0 (delay slot)
  goto epilogue;
  HW_LABEL_AT(0xBFC076B0u);  // flag s0, s0 its code
  r[v1] = co::result_flag(r[s0]);
  r[s0] += 1;
  hw_cycles(ctx, 3);  // est: sll / addu / addiu s0
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC076D4u);
  HW_LABEL_AT(0xBFC076C0u);
  hw_cycles(ctx, 3);  // est: slt against a1 / bne / nop
  if (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(r[a1])) HW_GOTO_AT(0xBFC076B0u);
  HW_LABEL_AT(0xBFC076C4u);  // none set: the next pass
  hw_cycles(ctx, 2);  // est: j / nop
  HW_GOTO_AT(0xBFC07694u);
  HW_LABEL_AT(0xBFC076D4u);  // a flag: its code kept in s0 across the clear
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(7, kCardClearResults);
  HW_LABEL_AT(0xBFC076E4u);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: move v0
  HW_LABEL_AT(0xBFC076ECu);
epilogue:
  hw_frame_close(ctx, kWaitCodeFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_ENTRY_AT(kCardPumpCallTemplate);  // the template run in place: the pump called
  r[v0] = kCardBlockPump;
  hw_cycles(ctx, 4);  // est: lui / ori / jalr / nop
  HW_CALL_OUT(11, r[v0]);
  HW_END();
}

HW_PART_END(bios_card_files_card_events)
