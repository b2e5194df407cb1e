// The runtime library's MDEC driver: the reset by mode, the quantisation and
// scale tables, the decode start (output format, then the input transfer of a
// run-level buffer on DMA channel 0), the output transfers on DMA channel 1,
// the two bounded waits with their time-out report and recovery, the sync
// queries and the two completion-callback setters.
//
// The driver reaches the MDEC and the DMA registers only through words of the
// executable's data that hold their addresses; every access loads the word
// first. The waits keep their counter in their frame (sp+16): each step
// stores it and loads it back.
//
// Timing basis: the routines' steps and lengths (13 to 60 words), estimated
// per stretch; loads timed by their helpers; each wait pass charged at least
// the guest loop's instructions.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_mdec_driver)

namespace {
// GameMdecBlocks: the two table command blocks, then the register words.
constexpr uint32_t kQuantBlock = kGameMdecBlocks;            // command word, then 32 words
constexpr uint32_t kLumaTable = kQuantBlock + 0x04;           // 64 bytes
constexpr uint32_t kChromaTable = kQuantBlock + 0x44;         // 64 bytes
constexpr uint32_t kScaleBlock = kQuantBlock + 0x84;          // command word, then 32 words
constexpr uint32_t kScaleTable = kQuantBlock + 0x88;          // 128 bytes
constexpr uint32_t kDma0Address = kQuantBlock + 0x110;        // words holding register addresses
constexpr uint32_t kDma0Block = kQuantBlock + 0x114;
constexpr uint32_t kDma0Control = kQuantBlock + 0x118;
constexpr uint32_t kDma1Address = kQuantBlock + 0x11C;
constexpr uint32_t kDma1Block = kQuantBlock + 0x120;
constexpr uint32_t kDma1Control = kQuantBlock + 0x124;
constexpr uint32_t kMdecCommand = kQuantBlock + 0x140;
constexpr uint32_t kMdecControl = kQuantBlock + 0x144;  // control (write), status (read)
constexpr uint32_t kDmaEnable = kQuantBlock + 0x148;

constexpr uint32_t kBadModeFormat = 0x800114C4u;
constexpr uint32_t kInputText = 0x800114E0u;
constexpr uint32_t kOutputText = 0x800114F0u;
constexpr uint32_t kTimeoutFormat = 0x80011500u;

constexpr uint32_t kReset = 0x80000000u, kEnableRequests = 0x60000000u;
constexpr uint32_t kCommandBusy = 0x20000000u, kChannelBusy = 0x01000000u;
constexpr uint32_t kChannels01 = 0x88u;
constexpr uint32_t kStartIn = 0x01000201u, kStartOut = 0x01000200u;
constexpr uint32_t kWaitCount = 0x00100000u;
constexpr uint32_t kCounter = 16;  // the waits' counter slot

constexpr hw::Frame kSavedFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kCallFrame{24, {{ra, 16}}};
constexpr hw::Frame kTransferFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kWaitFrame{32, {{ra, 24}}};

// A register through its address word.
uint32_t reg_read(CPUState* ctx, uint32_t word, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the word's upper half
  const uint32_t reg = hw_lw(ctx, word, rt);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  return hw_lw(ctx, reg, rt);
}
void reg_write(CPUState* ctx, uint32_t word, uint32_t value) {
  hw_cycles(ctx, 1);  // est: the word's upper half
  const uint32_t reg = hw_lw(ctx, word, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the value, the store
  hw_sw(ctx, reg, value);
}

// The register writes of reset mode 1 and of the time-out recovery.
void soft_reset(CPUState* ctx) {
  reg_write(ctx, kMdecControl, kReset);
  reg_write(ctx, kDma0Control, 0);
  reg_write(ctx, kDma1Control, 0);
  (void)reg_read(ctx, kDma1Control, hw::regs::v0);  // read, not used
  reg_write(ctx, kMdecControl, kEnableRequests);
}

// Words copied in ascending order by a countdown to -1 (v1).
void copy_words(CPUState* ctx, uint32_t to, uint32_t from, uint32_t count) {
  uint32_t* const r = ctx->gpr;
  r[v1] = count - 1;
  hw_cycles(ctx, 1);  // est: the count
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t w = hw_lw(ctx, from + 4 * i, v0);
    hw_sw(ctx, to + 4 * i, w);
    r[v1] -= 1;
    hw_cycles(ctx, 6);  // est: the store, both pointers, the count, the branch and its delay slot
  }
}

// BCR: (size >> 5) blocks of 32 words.
constexpr uint32_t block_control(uint32_t size) { return ((size >> 5) << 16) | 32u; }
}  // namespace

// Reset entry: mode 0 first has the interrupt manager's callbacks reset.
HW_GAME(80079C00, kMdecCopyTables, HW_NO_FLAGS, hw_call(kIrqCallStart).with_args(1),
        hw_call(kMdecResetBody).with_args(1))
HW_BODY(func_80079C00) {
  HW_BEGIN(func_80079C00);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the move, the test
  if (r[s0] == 0) {
    r[a0] = 0;
    hw_cycles(ctx, 3);  // est: the test's delay slot, the call and its delay slot
    HW_CALL(0, kIrqCallStart);
  }
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(1, kMdecResetBody);
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The current tables out: both quantisation tables, then the scale table.
HW_GAME(80079C34, kMdecSetTables, HW_LEAF)
HW_BODY(func_80079C34) {
  HW_BEGIN(func_80079C34);
  r[v0] = r[a0];
  hw_cycles(ctx, 3);  // est: the source's halves, the result
  copy_words(ctx, r[a0], kLumaTable, 16);
  copy_words(ctx, r[a0] + 64, kChromaTable, 16);
  copy_words(ctx, r[a0] + 128, kScaleTable, 32);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Installs both quantisation tables and sends the two blocks; the scale part
// of the caller's table is not read.
HW_GAME(80079CC0, kMdecDecodeIn, HW_NO_FLAGS, hw_call(kMdecSendBlock).with_args(2),
        hw_call(kMdecSendBlock).with_args(2))
HW_BODY(func_80079CC0) {
  HW_BEGIN(func_80079CC0);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the move
  copy_words(ctx, kLumaTable, r[s0], 16);
  copy_words(ctx, kChromaTable, r[s0] + 64, 16);
  r[a0] = kQuantBlock;
  r[a1] = 32;
  hw_cycles(ctx, 4);  // est: the block's halves, the call, the size in its delay slot
  HW_CALL(0, kMdecSendBlock);
  r[a0] = kScaleBlock;
  r[a1] = 32;
  hw_cycles(ctx, 4);  // est: the block's halves, the call, the size in its delay slot
  HW_CALL(1, kMdecSendBlock);
  r[v0] = r[s0];
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Decode start: flags bit 0 clears bit 27 of the command word (set: 24-bit
// pixels with bit 28), bit 1 sets bit 25; then the command and its
// parameters go out.
HW_GAME(80079D58, kMdecDecodeOut, HW_NO_RESULT, hw_call(kMdecSendBlock).with_args(2))
HW_BODY(func_80079D58) {
  HW_BEGIN(func_80079D58);
  hw_frame_open(ctx, kCallFrame);
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // est: the flag's test, its delay slot, the constant's half
  if (r[a1] & 1u) {
    r[v0] &= 0xF7FFFFFFu;
    hw_cycles(ctx, 2);  // est: the mask's second half, the and
  } else {
    r[v0] |= 0x08000000u;
    hw_cycles(ctx, 2);  // est: the bit's half, the or
  }
  hw_sw(ctx, r[a0], r[v0]);
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 4);  // est: the store, the flag's test, its delay slot, the constant's half
  if (r[a1] & 2u) {
    r[v0] |= 0x02000000u;
    hw_cycles(ctx, 1);  // est: the or
  } else {
    r[v0] &= 0xFDFFFFFFu;
    hw_cycles(ctx, 2);  // est: the mask's second half, the and
  }
  hw_sw(ctx, r[a0], r[v0]);
  r[a1] = r[v0] & 0xFFFFu;
  hw_cycles(ctx, 4);  // est: the store, the size's mask, the call and its delay slot
  HW_CALL(0, kMdecSendBlock);
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// An output transfer, with the caller's arguments.
HW_GAME(80079DD4, kMdecInputSync, HW_NO_RESULT, hw_call(kMdecReceive).with_args(2))
HW_BODY(func_80079DD4) {
  HW_BEGIN(func_80079DD4);
  hw_frame_open(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMdecReceive);
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Input side: mode 0 waits (0, or -1 after a time-out); any other mode
// returns 1 while the MDEC is command-busy.
HW_GAME(80079DF4, kMdecOutputSync, HW_NO_FLAGS, hw_call(kMdecWaitInput).with_args(0),
        hw_call(kMdecStatus).with_args(0))
HW_BODY(func_80079DF4) {
  HW_BEGIN(func_80079DF4);
  hw_frame_open(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kMdecWaitInput);
  } else {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kMdecStatus);
    r[v0] = (r[v0] >> 29) & 1u;
    hw_cycles(ctx, 2);  // est: the shift, the mask
  }
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Output side: mode 0 waits; any other mode returns 1 while channel 1 runs.
HW_GAME(80079E30, kMdecSetInputCallback, HW_NO_FLAGS, hw_call(kMdecWaitOutput).with_args(0))
HW_BODY(func_80079E30) {
  HW_BEGIN(func_80079E30);
  hw_frame_open(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kMdecWaitOutput);
  } else {
    r[v0] = (reg_read(ctx, kDma1Control, v0) >> 24) & 1u;
    hw_cycles(ctx, 2);  // est: the shift, the mask
  }
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

namespace {
// The completion-callback setters differ only in their DMA channel.
struct MdecCallback {
  uint32_t channel;
};
constexpr MdecCallback kInputCallback{0}, kOutputCallback{1};
}  // namespace

// The completion callbacks of channel 0 (MDEC in) and channel 1 (MDEC out):
// the interrupt manager's setter with the channel and the routine.
#define MDEC_SET_CALLBACK(P)                                                      \
  hw_frame_open(ctx, kCallFrame);                                                 \
  r[a1] = r[a0];                                                                  \
  r[a0] = P.channel;                                                              \
  hw_cycles(ctx, 3); /* est: the move, the call, the channel in its delay slot */ \
  HW_CALL(0, kIrqCallSetDmaCallback);                                             \
  hw_frame_close(ctx, kCallFrame);                                                \
  hw_cycles(ctx, 1); /* est: the return */                                        \
  HW_RETURN();

HW_GAME(80079E78, kMdecSetOutputCallback, HW_NO_FLAGS, hw_call(kIrqCallSetDmaCallback).with_args(2))
HW_BODY(func_80079E78) {
  HW_BEGIN(func_80079E78);
  MDEC_SET_CALLBACK(kInputCallback)
  HW_END();
}

HW_GAME(80079E9C, kMdecResetBody, HW_NO_FLAGS, hw_call(kIrqCallSetDmaCallback).with_args(2))
HW_BODY(func_80079E9C) {
  HW_BEGIN(func_80079E9C);
  MDEC_SET_CALLBACK(kOutputCallback)
  HW_END();
}

#undef MDEC_SET_CALLBACK

// Reset body: mode 0 resets, enables the requests and sends both table
// blocks; mode 1 only resets and enables; any other mode is reported and
// changes nothing.
HW_GAME(80079EC0, kMdecSendBlock, HW_NO_RESULT, hw_call(kMdecSendBlock).with_args(2),
        hw_call(kMdecSendBlock).with_args(2), hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_80079EC0) {
  HW_BEGIN(func_80079EC0);
  hw_frame_open(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) {
    reg_write(ctx, kMdecControl, kReset);
    reg_write(ctx, kDma0Control, 0);
    reg_write(ctx, kDma1Control, 0);
    reg_write(ctx, kMdecControl, kEnableRequests);
    r[a0] = kQuantBlock;
    r[a1] = 32;
    hw_cycles(ctx, 4);  // est: the block's halves, the call, the size in its delay slot
    HW_CALL(0, kMdecSendBlock);
    r[a0] = kScaleBlock;
    r[a1] = 32;
    hw_cycles(ctx, 4);  // est: the block's halves, the call, the size in its delay slot
    HW_CALL(1, kMdecSendBlock);
  } else {
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[a0] == 1) {
      soft_reset(ctx);
    } else {
      r[a1] = r[a0];
      r[a0] = kBadModeFormat;
      hw_cycles(ctx, 5);  // est: the move, the format's halves, the call and its delay slot
      HW_CALL(2, kGameFormattedPrint);
    }
  }
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Sends a command word and its parameters: after the wait (its result not
// looked at) channel 0 moves (size >> 5) blocks of 32 words from block + 4.
HW_GAME(80079FB0, kMdecReceive, HW_NO_RESULT, hw_call(kMdecWaitInput).with_args(0))
HW_BODY(func_80079FB0) {
  HW_BEGIN(func_80079FB0);
  hw_frame_open(ctx, kTransferFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the two moves, the call's delay slot
  HW_CALL(0, kMdecWaitInput);
  r[v0] = reg_read(ctx, kDmaEnable, v0) | kChannels01;
  hw_cycles(ctx, 1);  // est: the or
  reg_write(ctx, kDmaEnable, r[v0]);
  reg_write(ctx, kDma0Address, r[s0] + 4);
  reg_write(ctx, kDma0Block, block_control(r[s1]));
  hw_cycles(ctx, 3);  // est: the block count's shifts and or
  r[v0] = hw_lw(ctx, r[s0], v0);
  reg_write(ctx, kMdecCommand, r[v0]);
  reg_write(ctx, kDma0Control, kStartIn);
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Receives: after the wait (its result not looked at) channel 1 is stopped,
// then programmed for (size >> 5) blocks of 32 words into the destination.
HW_GAME(8007A040, kMdecWaitInput, HW_NO_RESULT, hw_call(kMdecWaitOutput).with_args(0))
HW_BODY(func_8007A040) {
  HW_BEGIN(func_8007A040);
  hw_frame_open(ctx, kTransferFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the two moves, the call's delay slot
  HW_CALL(0, kMdecWaitOutput);
  r[v0] = reg_read(ctx, kDmaEnable, v0) | kChannels01;
  hw_cycles(ctx, 1);  // est: the or
  reg_write(ctx, kDmaEnable, r[v0]);
  reg_write(ctx, kDma1Control, 0);
  reg_write(ctx, kDma1Address, r[s0]);
  reg_write(ctx, kDma1Block, block_control(r[s1]));
  hw_cycles(ctx, 3);  // est: the block count's shifts and or
  reg_write(ctx, kDma1Control, kStartOut);
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

namespace {
// The two waits differ only in the register, its busy bit and the text.
struct MdecWait {
  uint32_t reg, mask, text;
};
constexpr MdecWait kInputWait{kMdecControl, kCommandBusy, kInputText};
constexpr MdecWait kOutputWait{kDma1Control, kChannelBusy, kOutputText};
}  // namespace

// A wait: the register is read at most 1 + 0x100000 times; the 0x100001st
// decrement of the counter at sp+16 reports and recovers, and the result is
// -1.
#define MDEC_WAIT(P)                                                                                  \
  hw_frame_open(ctx, kWaitFrame);                                                                     \
  hw_cycles(ctx, 2); /* est: the count's upper half, its store */                                     \
  hw_sw(ctx, r[sp] + kCounter, kWaitCount);                                                           \
  r[v0] = reg_read(ctx, P.reg, v0);                                                                   \
  hw_cycles(ctx, 3); /* est: the mask's half, the and, the branch */                                  \
  while (r[v0] & P.mask) {                                                                            \
    /* One pass: the counter loaded, decremented, stored and loaded back, */                          \
    /* the test against -1, the register read and tested. */                                          \
    r[v0] = hw_lw(ctx, r[sp] + kCounter, v0) - 1u;                                                    \
    hw_sw(ctx, r[sp] + kCounter, r[v0]);                                                              \
    r[v1] = hw_lw(ctx, r[sp] + kCounter, v1);                                                         \
    hw_cycles(ctx, 5); /* est: the decrement, the store, the constant -1, the test, its delay slot */ \
    if (r[v1] == 0xFFFFFFFFu) {                                                                       \
      r[a0] = P.text;                                                                                 \
      hw_cycles(ctx, 4); /* est: the text's halves, the call and its delay slot */                    \
      HW_CALL(0, kMdecTimeout);                                                                       \
      r[v0] = 0xFFFFFFFFu;                                                                            \
      hw_cycles(ctx, 2); /* est: the result, the jump to the epilogue */                              \
      goto done;                                                                                      \
    }                                                                                                 \
    r[v0] = reg_read(ctx, P.reg, v0);                                                                 \
    hw_cycles(ctx, 4); /* est: the mask's half, the and, the branch back and its delay slot */        \
    HW_LOOP_SAFE_POINT();                                                                             \
  }                                                                                                   \
  r[v0] = 0;                                                                                          \
  hw_cycles(ctx, 1); /* est: the result */                                                            \
done:                                                                                                 \
  hw_frame_close(ctx, kWaitFrame);                                                                    \
  hw_cycles(ctx, 1); /* est: the return */                                                            \
  HW_RETURN();

// Input side: until the MDEC is not command-busy.
HW_GAME(8007A0CC, kMdecWaitOutput, HW_NO_FLAGS, hw_call(kMdecTimeout).with_args(1))
HW_BODY(func_8007A0CC) {
  HW_BEGIN(func_8007A0CC);
  MDEC_WAIT(kInputWait)
  HW_END();
}

// Output side: until DMA channel 1 is idle.
HW_GAME(8007A160, kMdecStatus, HW_NO_FLAGS, hw_call(kMdecTimeout).with_args(1))
HW_BODY(func_8007A160) {
  HW_BEGIN(func_8007A160);
  MDEC_WAIT(kOutputWait)
  HW_END();
}

#undef MDEC_WAIT

// The status register.
HW_GAME(8007A1F4, kMdecTimeout, HW_LEAF)
HW_BODY(func_8007A1F4) {
  HW_BEGIN(func_8007A1F4);
  r[v0] = reg_read(ctx, kMdecControl, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Time-out: the report, then the register writes of reset mode 1 (the tables
// are not sent again).
HW_GAME(8007A20C, 0x8007A20Cu + 124, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(2))  // the entry + 124 bytes
HW_BODY(func_8007A20C) {
  HW_BEGIN(func_8007A20C);
  hw_frame_open(ctx, kCallFrame);
  r[a1] = r[a0];
  r[a0] = kTimeoutFormat;
  hw_cycles(ctx, 4);  // est: the move, the format's halves, the call's delay slot
  HW_CALL(0, kGameFormattedPrint);
  soft_reset(ctx);
  r[v0] = 0;
  hw_frame_close(ctx, kCallFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_mdec_driver)
