// The handlers of the four kernel calls that end a card sector transfer, and
// the per-port operation pieces behind the transfer-finished one. That
// handler sets the completion word, takes the port from the done channel
// (B0 0x58) and jumps to the piece the image's state table names for the
// port's operation state (a state of 9 or more takes the failure exit); the
// pieces share its 120-byte frame and its registers (s0 the port, s1 four
// times it, s2 the operation's file control block, s3 and s6 the record's
// bases, s4 the channel, s5 0) and leave through its exits: the plain one,
// the one that ends the port's operation with the spec in a1, and the
// failure one (flag 0 set, spec 0x8000), the last two inside the card
// information load's step.
//
// An asynchronous file read advances buffer, position and file sector per
// sector and ends with the software event, then the per-file event (the
// class in the control block's word 40) as a tail call; a write does the
// same per sector, then issues the card request, whose end delivers the
// per-file event, adds the last sector's 128 bytes and ends the operation.
// The three abort handlers set their flag and end a port's operation only
// when one is under way.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_completion_handlers)

namespace {
namespace co = card_operation;
namespace fb = file_block;
constexpr uint32_t kStateTable = 0xBFC09FACu;  // image data: the piece of each state 0 to 8
constexpr uint32_t kSectorStart = 0xBFC010A4u;  // the read piece's sector start, shared with the write
constexpr uint32_t kStopFormat1 = 0xBFC09638u, kStopText = 0xBFC09620u, kStopFormat2 = 0xBFC09670u;  // image data
constexpr uint32_t kFlagBase = 0x10000u;  // the flags are addressed below it
constexpr hw::Frame kHandlerFrame{120, {{s5, 100}, {ra, 116}, {fp, 112}, {s7, 108}, {s6, 104}, {s4, 96}, {s3, 92},
                                        {s2, 88}, {s1, 84}, {s0, 80}}};
constexpr hw::Frame kAbortFrame{24, {{ra, 20}}};

// A B0 kernel call's registers: the vector in v0, the number in t1.
void kernel_call(CPUState* ctx, uint32_t number) {
  ctx->gpr[hw::regs::v0] = bios_symbols::kB0CallVector;
  ctx->gpr[hw::regs::t1] = number;
  hw_cycles(ctx, 3);  // est: addiu v0 / jalr / addiu t1 (delay slot)
}

// A sector's next step: buffer and position by 128, the file sector by 1;
// a0 = the port, a1 = the first entry, a2 = the file sector for the mapping.
void advance_sector(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  using namespace hw::regs;
  r[v0] = hw_lw(ctx, kCardOpBuffer + r[s1], v0);
  r[v0] += 128;
  hw_sw(ctx, kCardOpBuffer + r[s1], r[v0]);
  r[a1] = hw_lw(ctx, r[s2] + fb::kDeviceData1, a1);
  r[v0] = hw_lw(ctx, r[s2] + fb::kPosition, v0);
  r[v0] += 128;
  hw_sw(ctx, r[s2] + fb::kPosition, r[v0]);
  r[a2] = hw_lw(ctx, kCardOpFileSector + r[s1], a2);
  r[a2] += 1;
  hw_sw(ctx, kCardOpFileSector + r[s1], r[a2]);
  r[a0] = r[s0];
  hw_cycles(ctx, 8);  // est: three adds, three stores, the port, jal
}
}  // namespace

HW_BIOS_ROM(1FC00EE0, kCardRequestEnded, HW_NO_RESULT, hw_call_reg().returns_to(0xBFC00F28u).with_args(0),
            hw_label(0xBFC00F34u), hw_label(0xBFC00F38u), hw_label(0xBFC00F70u))
HW_BODY(VedoDAZU_func_1FC00EE0) {
  HW_BEGIN(VedoDAZU_func_1FC00EE0);
  hw_frame_open(ctx, kHandlerFrame);
  r[s5] = 0;
  r[v0] = 1;
  hw_sw(ctx, r[s5] + kCardOpDone, r[v0]);
  hw_cycles(ctx, 2);  // est: move s5 / addiu
  kernel_call(ctx, co::kDoneChannel);
  HW_CALL_REG(0, r[v0]);
  r[s4] = r[v0];
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // est: move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC00F38u);
  HW_LABEL_AT(0xBFC00F34u);
  r[s0] = r[v0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC00F38u);
  r[s0] = static_cast<uint32_t>(static_cast<int32_t>(r[s0]) >> 4);
  r[s6] = kCardOpFcb;
  r[s1] = r[s0] << 2;
  r[s3] = kCardOpState;
  hw_cycles(ctx, 4);  // est: sra / addiu s6 / sll / addiu s3
  r[s2] = hw_lw(ctx, r[s1] + r[s6], s2);
  r[v0] = hw_lw(ctx, r[s1] + r[s3], v0);
  r[at] = r[v0] < co::kStates ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: two addu / sltiu / beq / nop
  if (r[at] == 0) HW_EXIT_TO(kCardHandlerFailure);
  HW_LABEL_AT(0xBFC00F70u);  // the state table's piece
  r[v1] = r[v0] << 2;
  r[v0] = hw_lw(ctx, kStateTable + r[v1], v0);
  hw_cycles(ctx, 5);  // est: sll / lui / addu / jr / nop
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// The closing request of a write ended: the per-file event, the last
// sector's 128 bytes, then the operation's end.
HW_BIOS_ROM(1FC00F8C, kCardOperationDone, HW_PIECE | HW_FALLS_INTO_NEXT,
            hw_call_reg().returns_to(0xBFC00FA0u).with_args(2))
HW_BODY(VedoDAZU_func_1FC00F8C) {
  HW_BEGIN(VedoDAZU_func_1FC00F8C);
  r[a0] = hw_lw(ctx, r[s2] + fb::kDescriptor, a0);
  r[a1] = co::kSpecDone;
  hw_cycles(ctx, 1);  // est: addiu a1
  kernel_call(ctx, co::kDeliver);
  HW_CALL_REG(0, r[v0]);
  r[v0] = hw_lw(ctx, r[s2] + fb::kPosition, v0);
  r[v0] += 128;
  hw_sw(ctx, r[s2] + fb::kPosition, r[v0]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_FALL_INTO(kCardOperationDone);
  HW_END();
}

HW_BIOS_ROM(1FC00FB0, kCardAsyncReadNext, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC00FB0) {
  HW_BEGIN(VedoDAZU_func_1FC00FB0);
  r[a1] = co::kSpecDone;
  hw_cycles(ctx, 2);  // est: j / addiu a1 (delay slot)
  HW_EXIT_TO(kCardHandlerEventExit);
  HW_END();
}

// The read continuation; its sector start also serves the write piece.
HW_BIOS_ROM(1FC00FB8, kCardAsyncWriteState, HW_PIECE, hw_label(0xBFC00FD8u),
            hw_call(kCardEndOperation).returns_to(0xBFC00FE8u).with_args(2), hw_label(0xBFC0102Cu),
            hw_call(kCardFileSector).returns_to(0xBFC01078u).with_args(3),
            hw_call(kCardRemapLookup).returns_to(0xBFC01088u).with_args(2), hw_label(0xBFC01094u),
            hw_label(0xBFC01098u), hw_entry(kSectorStart, kCardAsyncWriteSector), hw_entry(0xBFC010A8u),
            hw_call_reg().returns_to(0xBFC010B4u).with_args(3), hw_label(0xBFC010BCu))
HW_BODY(VedoDAZU_func_1FC00FB8) {
  HW_BEGIN(VedoDAZU_func_1FC00FB8);
  r[v0] = hw_lw(ctx, kCardOpLeft + r[s1], v0);
  r[v0] -= 1;
  hw_sw(ctx, kCardOpLeft + r[s1], r[v0]);
  hw_cycles(ctx, 5);  // est: addu / addiu / sw / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0102Cu);
  HW_LABEL_AT(0xBFC00FD8u);  // the last sector: the operation ends
  r[a0] = r[s0];
  r[a1] = co::kSpecDone;
  r[s6] = kCardOpFcb + r[s1];
  hw_cycles(ctx, 4);  // est: move / addiu / addu s6 / jal
  HW_CALL(1, kCardEndOperation);
  r[v0] = hw_lw(ctx, r[s6], v0);
  r[t1] = co::kDeliver;
  r[a0] = hw_lw(ctx, r[v0] + fb::kDescriptor, a0);
  hw_cycles(ctx, 1);  // est: addiu t1
  hw_frame_close(ctx, kHandlerFrame);
  r[a1] = co::kSpecDone;
  hw_cycles(ctx, 2);  // est: addiu a1 / jr (the per-file event a tail call)
  HW_EXIT_TO(kB0CallVector);
  HW_LABEL_AT(0xBFC0102Cu);  // the next sector
  advance_sector(ctx);
  HW_CALL(3, kCardFileSector);
  r[s2] = r[v0];
  r[a0] = r[s0];
  r[a1] = r[v0];
  hw_cycles(ctx, 4);  // est: move / move / jal / move (delay slot)
  HW_CALL(4, kCardRemapLookup);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC01098u);
  HW_LABEL_AT(0xBFC01094u);  // its spare
  r[s2] = r[v0];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC01098u);
  r[a2] = hw_lw(ctx, kCardOpBuffer + r[s1], a2);
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 2);  // est: addu / addiu t1
  HW_ENTRY_AT(kSectorStart);  // t1 and a2 set: read or write
  r[a1] = r[s2];
  hw_cycles(ctx, 1);  // est: move a1
  HW_ENTRY_AT(0xBFC010A8u);
  r[a0] = r[s4];
  r[v0] = kB0CallVector;
  hw_cycles(ctx, 3);  // est: move a0 / addiu v0 / jalr
  HW_CALL_REG(9, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC010BCu);
  r[v0] = kFlagBase;
  hw_cycles(ctx, 2);  // est: j / lui v0 (delay slot)
  HW_EXIT_TO(kCardHandlerExit);
  HW_LABEL_AT(0xBFC010BCu);  // refused
  r[v0] = kFlagBase;
  r[v1] = 1;
  hw_cycles(ctx, 3);  // est: lui / j / addiu v1 (delay slot)
  HW_EXIT_TO(kCardHandlerFailureFlag);
  HW_END();
}

HW_BIOS_ROM(1FC010C4, kCardAsyncWriteNext, HW_LEAF | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_1FC010C4) {
  HW_BEGIN(VedoDAZU_func_1FC010C4);
  r[v0] = co::kAsyncWrite;
  hw_sw(ctx, r[s1] + r[s3], r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / addu / sw
  HW_FALL_INTO(kCardAsyncWriteNext);
  HW_END();
}

// The write continuation: the next sector, or the closing card request
// (state 7 whether it was taken or not).
HW_BIOS_ROM(1FC010D0, kCardHandlerExit, HW_PIECE | HW_FALLS_INTO_NEXT, hw_label(0xBFC010F0u),
            hw_call(kCardProbe).returns_to(0xBFC010FCu).with_args(1), hw_label(0xBFC01104u),
            hw_call(kCardEndOperation).returns_to(0xBFC01118u).with_args(2))
HW_BODY(VedoDAZU_func_1FC010D0) {
  HW_BEGIN(VedoDAZU_func_1FC010D0);
  r[v0] = hw_lw(ctx, kCardOpLeft + r[s1], v0);
  r[v0] -= 1;
  hw_sw(ctx, kCardOpLeft + r[s1], r[v0]);
  hw_cycles(ctx, 5);  // est: addu / addiu / sw / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(kCardAsyncWriteSector);
  HW_LABEL_AT(0xBFC010F0u);  // the last sector written: the closing request
  r[a0] = r[s4];
  hw_sw(ctx, r[s5] + kCardOpDone, 0);
  hw_cycles(ctx, 2);  // est: move a0 / jal
  HW_CALL(1, kCardProbe);
  r[at] = r[v0];
  r[v0] = kFlagBase;
  hw_cycles(ctx, 3);  // est: bne / lui v0 (delay slot) / nop
  if (r[at] != 0) goto state7;
  HW_LABEL_AT(0xBFC01104u);  // refused: flag 0, the failure event
  r[v1] = 1;
  r[a1] = co::kSpecFailed;
  r[a0] = r[s0];
  hw_sw(ctx, r[v0] - 0x5164u, r[v1]);
  hw_cycles(ctx, 5);  // est: addiu v1 / ori a1 / move a0 / jal / sw (delay slot)
  HW_CALL(3, kCardEndOperation);
state7:
  r[v0] = co::kClosingRequest;
  hw_sw(ctx, r[s1] + r[s3], r[v0]);
  hw_cycles(ctx, 3);  // est: addiu / addu / sw
  HW_FALL_INTO(kCardHandlerExit);
  HW_END();
}

// The plain exit: the handler's registers back, its frame popped.
HW_BIOS_ROM(1FC01124, kCardAsyncWriteSector, HW_LEAF | HW_PIECE | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC01124) {
  HW_BEGIN(VedoDAZU_func_1FC01124);
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC01154, kCardAsyncLoadStep, HW_PIECE, hw_call(kCardFileSector).returns_to(0xBFC011A0u).with_args(3),
            hw_call(kCardRemapLookup).returns_to(0xBFC011B0u).with_args(2), hw_label(0xBFC011BCu),
            hw_label(0xBFC011C0u))
HW_BODY(VedoDAZU_func_1FC01154) {
  HW_BEGIN(VedoDAZU_func_1FC01154);
  advance_sector(ctx);
  HW_CALL(0, kCardFileSector);
  r[s2] = r[v0];
  r[a0] = r[s0];
  r[a1] = r[v0];
  hw_cycles(ctx, 4);  // est: move / move / jal / move (delay slot)
  HW_CALL(1, kCardRemapLookup);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC011C0u);
  HW_LABEL_AT(0xBFC011BCu);  // its spare
  r[s2] = r[v0];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC011C0u);
  r[a2] = hw_lw(ctx, kCardOpBuffer + r[s1], a2);
  hw_sw(ctx, kCardOpCardSector + r[s1], r[s2]);
  r[t1] = co::kWriteSector;
  hw_cycles(ctx, 5);  // est: two addu / j / addiu t1 (delay slot)
  HW_EXIT_TO(kSectorStart);
  HW_END();
}

// A state whose piece is a stop: two debug prints (image texts), the debug
// break register, then a loop whose passes still take interrupts.
HW_BIOS_ROM(1FC0153C, kCardTransferFailed, HW_PIECE | HW_NO_RESULT,
            hw_call(kDebugPrint).returns_to(0xBFC01554u).with_args(3),
            hw_call(kDebugPrint).returns_to(0xBFC01560u).with_args(3), hw_label(0xBFC01568u))
HW_BODY(VedoDAZU_func_1FC0153C) {
  HW_BEGIN(VedoDAZU_func_1FC0153C);
  r[a0] = kStopFormat1;
  r[a1] = kStopText;
  r[a2] = 5;
  hw_cycles(ctx, 6);  // est: lui / addiu / lui / addiu / jal / addiu a2 (delay slot)
  HW_CALL(0, kDebugPrint);
  r[a0] = kStopFormat2;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(1, kDebugPrint);
  hw_sb(ctx, co::kDebugBreak, 0);
  hw_cycles(ctx, 1);  // est: lui
  HW_LABEL_AT(0xBFC01568u);
  hw_cycles(ctx, 2);  // est: b / nop
  HW_GOTO_AT(0xBFC01568u);
  HW_END();
}

namespace {
// The three abort handlers differ in their flag, their spec and where their
// code lies.
struct AbortHandler {
  uint32_t flag, spec;
  uint32_t positive, shift, idle, busy;  // the labels
};
constexpr AbortHandler kFailed{0, co::kSpecFailed, 0xBFC0159Cu, 0xBFC015A4u, 0xBFC015C4u, 0xBFC015D0u};
constexpr AbortHandler kTimedOut{1, co::kSpecTimedOut, 0xBFC0160Cu, 0xBFC01614u, 0xBFC01634u, 0xBFC01640u};
constexpr AbortHandler kNewCard{2, co::kSpecNewCard, 0xBFC0167Cu, 0xBFC01684u, 0xBFC016A4u, 0xBFC016B0u};
}  // namespace

#define CARD_ABORT_HANDLER(H)                                                              \
  hw_frame_open(ctx, kAbortFrame);                                                         \
  r[v0] = kFlagBase;                                                                       \
  r[v1] = 1;                                                                               \
  hw_sw(ctx, co::result_flag(H.flag), r[v1]);                                              \
  hw_cycles(ctx, 2); /* est: lui / addiu v1 */                                             \
  kernel_call(ctx, co::kDoneChannel);                                                      \
  HW_CALL_REG(0, r[v0]);                                                                   \
  r[v1] = r[v0];                                                                           \
  hw_cycles(ctx, 2); /* est: bgez / move (delay slot) */                                   \
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(H.shift);                               \
  HW_LABEL_AT(H.positive);                                                                 \
  r[v1] = r[v0] + 15;                                                                      \
  hw_cycles(ctx, 1); /* est: addiu */                                                      \
  HW_LABEL_AT(H.shift);                                                                    \
  r[a0] = static_cast<uint32_t>(static_cast<int32_t>(r[v1]) >> 4);                         \
  r[v0] = hw_lw(ctx, kCardOpState + (r[a0] << 2), v0);                                     \
  r[a1] = H.spec;                                                                          \
  hw_cycles(ctx, 6); /* est: sra / sll / addu / the spec / bne / nop */                    \
  if (r[v0] != 0) HW_GOTO_AT(H.busy);                                                      \
  HW_LABEL_AT(H.idle); /* nothing under way: only the flag */                              \
  r[v0] = 0;                                                                               \
  hw_frame_close(ctx, kAbortFrame);                                                        \
  hw_cycles(ctx, 2); /* est: move v0 / jr ra */                                            \
  HW_RETURN();                                                                             \
  HW_LABEL_AT(H.busy); /* the port's operation ends, a tail call */                        \
  hw_frame_close(ctx, kAbortFrame);                                                        \
  hw_cycles(ctx, 1); /* est: j */                                                          \
  HW_EXIT_TO(kCardEndOperation);

HW_BIOS_ROM(1FC01570, kCardTransferTimedOut, HW_NO_RESULT, hw_call_reg().returns_to(0xBFC01594u).with_args(0),
            hw_label(kFailed.positive), hw_label(kFailed.shift), hw_label(kFailed.idle), hw_label(kFailed.busy))
HW_BODY(VedoDAZU_func_1FC01570) {
  HW_BEGIN(VedoDAZU_func_1FC01570);
  CARD_ABORT_HANDLER(kFailed)
  HW_END();
}

HW_BIOS_ROM(1FC015E0, kCardNewCard, HW_NO_RESULT, hw_call_reg().returns_to(0xBFC01604u).with_args(0),
            hw_label(kTimedOut.positive), hw_label(kTimedOut.shift), hw_label(kTimedOut.idle),
            hw_label(kTimedOut.busy))
HW_BODY(VedoDAZU_func_1FC015E0) {
  HW_BEGIN(VedoDAZU_func_1FC015E0);
  CARD_ABORT_HANDLER(kTimedOut)
  HW_END();
}

HW_BIOS_ROM(1FC01650, kCardLoadInfoAsync, HW_NO_RESULT, hw_call_reg().returns_to(0xBFC01674u).with_args(0),
            hw_label(kNewCard.positive), hw_label(kNewCard.shift), hw_label(kNewCard.idle), hw_label(kNewCard.busy))
HW_BODY(VedoDAZU_func_1FC01650) {
  HW_BEGIN(VedoDAZU_func_1FC01650);
  CARD_ABORT_HANDLER(kNewCard)
  HW_END();
}

#undef CARD_ABORT_HANDLER

HW_PART_END(bios_card_files_card_completion_handlers)
