#pragma once
// The card device's read and write begin alike: the entry checks (the
// port's operation under way, the card results cleared, the position a
// whole sector below the file size), the file sector and the sector count,
// and the asynchronous start (the port's record filled with the state, the
// first sector mapped through chain and remap and started with the kernel
// call). CARD_TRANSFER_START(P) is that part of both bodies, with their
// registers and frame slots (kFrame, kCountSlot, kPortSlot, kStateBaseSlot
// and signed_shift of the including file); P names each one's labels, its
// state and its kernel call. The synchronous part follows at P.sync. They
// end alike too: CARD_TRANSFER_FINISH(P) counts the completed sectors (a3
// the bytes, from kDoneSlot) into the position and picks the result;
// CARD_TRANSFER_END(P) is the -1, 0 and epilogue tail.
#include <cstdint>

namespace card_transfer {

struct Start {
  uint32_t state, call;  // the asynchronous state; B0 0x4F or 0x4E
  uint32_t negative, port, whole, below_size, bad_position, sectors, mode, async, async_count, async_nothing,
      async_first, async_start, async_started, async_refused, sync, minus_one, zero, busy, busy_async;  // labels
  uint32_t finish, position, compare, all, short_count, status, epilogue;  // the finish's labels
};

}  // namespace card_transfer

// clang-format off
#define CARD_TRANSFER_START(P) \
  hw_frame_open(ctx, kFrame);                                                                                  \
  r[s0] = r[a0];                                                                                               \
  r[s1] = r[a1];                                                                                               \
  hw_sw(ctx, r[sp] + kCountSlot, r[a2]);                                                                       \
  r[s2] = hw_lw(ctx, r[a0] + fb::kUnit, s2);                                                                   \
  r[v0] = r[s2];                                                                                               \
  hw_cycles(ctx, 5); /* est: move / move / sw / bgez / move (delay slot) */                                    \
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(P.port);                                                    \
  HW_LABEL_AT(P.negative);                                                                                     \
  r[v0] = r[s2] + 15;                                                                                          \
  hw_cycles(ctx, 1); /* est: addiu */                                                                          \
  HW_LABEL_AT(P.port);                                                                                         \
  r[s3] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);                                             \
  hw_sw(ctx, r[sp] + kPortSlot, r[s3]);                                                                        \
  r[v0] = kCardOpState;                                                                                        \
  hw_sw(ctx, r[sp] + kStateBaseSlot, r[v0]);                                                                   \
  r[v1] = hw_lw(ctx, co::op_state(r[s3]), v1);                                                                 \
  hw_cycles(ctx, 7); /* est: sra / sw / addiu / sw / sll / addu / bne (nop in the slot) */                     \
  if (r[v1] != 0) HW_GOTO_AT(P.busy);                                                                          \
  hw_cycles(ctx, 2); /* est: jal / nop */                                                                      \
  HW_CALL(2, kCardClearResults);                                                                               \
  r[v0] = hw_lw(ctx, r[s0] + fb::kPosition, v0);                                                               \
  hw_cycles(ctx, 1); /* est: nop */                                                                            \
  HW_LABEL_AT(P.whole); /* the position: a whole sector */                                                     \
  r[v1] = r[v0] & (cf::kFrameBytes - 1);                                                                       \
  hw_cycles(ctx, 3); /* est: andi / bne / nop */                                                               \
  if (r[v1] != 0) HW_GOTO_AT(P.bad_position);                                                                  \
  HW_LABEL_AT(P.below_size); /* below the size, unsigned */                                                    \
  r[v1] = hw_lw(ctx, r[s0] + fb::kDeviceData0, v1);                                                            \
  hw_cycles(ctx, 3); /* est: sltu / bne / nop */                                                               \
  if (r[v0] < r[v1]) HW_GOTO_AT(P.sectors);                                                                    \
  HW_LABEL_AT(P.bad_position); /* a bad position */                                                            \
  r[v0] = co::kErrPosition;                                                                                    \
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);                                                                       \
  hw_cycles(ctx, 3); /* est: addiu / j / sw (delay slot) */                                                    \
  HW_GOTO_AT(P.minus_one);                                                                                     \
  HW_LABEL_AT(P.sectors); /* file sector and sectors */                                                        \
  r[s4] = signed_shift(r[v0], 127, 7);                                                                         \
  r[v0] = hw_lw(ctx, r[sp] + kCountSlot, v0);                                                                  \
  r[s5] = signed_shift(r[v0], 127, 7);                                                                         \
  hw_cycles(ctx, 6); /* est: sra / bgez / addiu / sra (the count's sign handled) */                            \
  HW_LABEL_AT(P.mode);                                                                                         \
  r[v0] = hw_lw(ctx, r[s0] + fb::kMode, v0);                                                                   \
  r[v0] &= co::kModeAsync;                                                                                     \
  hw_cycles(ctx, 3); /* est: andi / beq / nop */                                                               \
  if (r[v0] == 0) HW_GOTO_AT(P.sync);                                                                          \
  HW_LABEL_AT(P.async); /* asynchronous: the record, then the first sector */                                  \
  r[v1] = hw_lw(ctx, co::op_state(r[s3]), v1);                                                                 \
  hw_cycles(ctx, 4); /* est: sll / addu / bne / nop */                                                         \
  if (r[v1] != 0) HW_GOTO_AT(P.busy_async);                                                                    \
  r[v0] = P.state;                                                                                             \
  hw_sw(ctx, co::op_state(r[s3]), r[v0]);                                                                      \
  hw_sw(ctx, co::op_file_sector(r[s3]), r[s4]);                                                                \
  hw_sw(ctx, co::op_left(r[s3]), r[s5]);                                                                       \
  hw_sw(ctx, co::op_buffer(r[s3]), r[s1]);                                                                     \
  hw_sw(ctx, co::op_fcb(r[s3]), r[s0]);                                                                        \
  hw_cycles(ctx, 8); /* est: addiu / sll / five stores / jal (the last store in its slot) */                   \
  HW_CALL(9, kCardClearResults);                                                                               \
  HW_LABEL_AT(P.async_count);                                                                                  \
  hw_cycles(ctx, 2); /* est: bne / nop */                                                                      \
  if (r[s5] != 0) HW_GOTO_AT(P.async_first);                                                                   \
  HW_LABEL_AT(P.async_nothing); /* nothing to read: done at once */                                            \
  hw_sw(ctx, r[s0] + fb::kError, 0);                                                                           \
  r[v0] = 1;                                                                                                   \
  hw_sw(ctx, kCardOpDone, r[v0]);                                                                              \
  r[a0] = r[s3];                                                                                               \
  r[a1] = co::kSpecDone;                                                                                       \
  hw_cycles(ctx, 5); /* est: sw / addiu / sw / move a0 / jal (a1 in the slot) */                               \
  HW_CALL(12, kCardEndOperation);                                                                              \
  hw_cycles(ctx, 2); /* est: j / nop */                                                                        \
  HW_GOTO_AT(P.zero);                                                                                          \
  HW_LABEL_AT(P.async_first); /* the first sector through chain and remap */                                   \
  r[a0] = r[s3];                                                                                               \
  r[a1] = hw_lw(ctx, r[s0] + fb::kDeviceData1, a1);                                                            \
  r[a2] = r[s4];                                                                                               \
  hw_cycles(ctx, 3); /* est: move / jal / move (delay slot) */                                                 \
  HW_CALL(14, kCardFileSector);                                                                                \
  r[s7] = r[v0];                                                                                               \
  r[a0] = r[s3];                                                                                               \
  r[a1] = r[v0];                                                                                               \
  hw_cycles(ctx, 3); /* est: move / jal / move (delay slot) */                                                 \
  HW_CALL(15, kCardRemapLookup);                                                                               \
  hw_cycles(ctx, 3); /* est: addiu / beq / nop */                                                              \
  if (r[v0] == 0xFFFFFFFFu) HW_GOTO_AT(P.async_start);                                                         \
  r[s7] = r[v0];                                                                                               \
  hw_cycles(ctx, 1); /* est: move */                                                                           \
  HW_LABEL_AT(P.async_start);                                                                                  \
  hw_sw(ctx, co::op_card_sector(r[s3]), r[s7]);                                                                \
  r[v0] = co::kErrBusy;                                                                                        \
  hw_sw(ctx, r[s0] + fb::kError, r[v0]);                                                                       \
  r[a0] = r[s2];                                                                                               \
  r[a1] = r[s7];                                                                                               \
  r[a2] = r[s1];                                                                                               \
  r[v0] = kB0CallVector;                                                                                       \
  r[t1] = P.call;                                                                                              \
  hw_cycles(ctx, 9); /* est: sll / sw / addiu / sw / move / move / addiu v0 / jalr / addiu t1 (delay slot) */  \
  HW_CALL_REG(17, r[v0]);                                                                                      \
  hw_cycles(ctx, 2); /* est: beq / nop */                                                                      \
  if (r[v0] == 0) HW_GOTO_AT(P.async_refused);                                                                 \
  HW_LABEL_AT(P.async_started); /* started: the handlers go on */                                              \
  hw_sw(ctx, r[s0] + fb::kError, 0);                                                                           \
  hw_cycles(ctx, 2); /* est: j / sw (delay slot) */                                                            \
  HW_GOTO_AT(P.zero);                                                                                          \
  HW_LABEL_AT(P.async_refused); /* refused: the state and error 16 stay */                                     \
  hw_cycles(ctx, 2); /* est: j / nop */                                                                        \
  HW_GOTO_AT(P.minus_one);
#define CARD_TRANSFER_FINISH(P) \
  HW_LABEL_AT(P.finish); /* the finish: what was counted */                 \
  r[v0] = hw_lw(ctx, r[sp] + kDoneSlot, v0);                                \
  r[a3] = r[v0] << 7;                                                       \
  hw_cycles(ctx, 1); /* est: sll */                                         \
  HW_LABEL_AT(P.position);                                                  \
  hw_sw(ctx, r[s0] + fb::kError, 0);                                        \
  r[v0] = hw_lw(ctx, r[s0] + fb::kPosition, v0);                            \
  r[v0] += r[a3];                                                           \
  hw_sw(ctx, r[s0] + fb::kPosition, r[v0]);                                 \
  hw_sw(ctx, co::op_state(r[s3]), 0);                                       \
  hw_cycles(ctx, 4); /* est: addu / sw / sll / sw */                        \
  HW_LABEL_AT(P.compare);                                                   \
  r[v1] = hw_lw(ctx, r[sp] + kCountSlot, v1);                               \
  hw_cycles(ctx, 2); /* est: bne / nop */                                   \
  if (r[a3] != r[v1]) HW_GOTO_AT(P.short_count);                            \
  HW_LABEL_AT(P.all); /* all of it */                                       \
  r[v0] = r[a3];                                                            \
  hw_cycles(ctx, 2); /* est: j / move v0 (delay slot) */                    \
  HW_GOTO_AT(P.epilogue);                                                   \
  HW_LABEL_AT(P.short_count); /* short: the port's last status, negated */  \
  hw_cycles(ctx, 1); /* est: sll */                                         \
  HW_LABEL_AT(P.status);                                                    \
  r[v0] = hw_lw(ctx, co::last_status(r[s3]), v0);                           \
  r[v0] = 0u - r[v0];                                                       \
  hw_cycles(ctx, 4); /* est: addu / subu / j / nop */                       \
  HW_GOTO_AT(P.epilogue);

#define CARD_TRANSFER_END(P) \
  HW_LABEL_AT(P.minus_one); /* -1 */                       \
  r[v0] = 0xFFFFFFFFu;                                     \
  hw_cycles(ctx, 2); /* est: j / addiu v0 (delay slot) */  \
  HW_GOTO_AT(P.epilogue);                                  \
  HW_LABEL_AT(P.zero); /* 0 */                             \
  r[v0] = 0;                                               \
  hw_cycles(ctx, 1); /* est: move v0 */                    \
  HW_LABEL_AT(P.epilogue);                                 \
  hw_frame_close(ctx, kFrame);                             \
  hw_cycles(ctx, 1); /* est: jr ra */                      \
  HW_RETURN();
// clang-format on
