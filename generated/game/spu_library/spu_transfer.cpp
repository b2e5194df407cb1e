// SPU RAM transfers: the DMA path (the command function: direction, address,
// start of channel 4 in 64-byte blocks) with its completion handler, the I/O
// path (64 bytes at a time through the data register), the write and read
// entries and a direct read. Every wait reads its register once and at most
// 3840 times more.
//
// Timing basis: the routines' steps and lengths (112, 47, 42, 4, 156, 33 and
// 25 words), estimated per stretch; each wait charged per pass (the register
// read by its helper, the mask, the compare, the count and the branches).
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_spu_transfer)

namespace {
constexpr uint32_t kTransferAddress = 0x800A5970u, kTransferMethod = 0x800A5974u, kAddressShift = 0x800A5980u,
                   kTransferCallback = 0x800A5990u, kDirection = 0x800A59A8u, kDmaAddress = 0x800A59ACu,
                   kDmaBlocks = 0x800A59B0u;
constexpr uint32_t kDmaBasePtr = 0x800A595Cu, kDmaBlockPtr = 0x800A5960u, kDmaChannelPtr = 0x800A5964u;
constexpr uint32_t kAddressReg = 0x1A6, kDataReg = 0x1A8, kControl = 0x1AA, kStatus = 0x1AE;
constexpr uint32_t kModeBits = 0x30, kIoWrite = 0x10, kDmaWrite = 0x20, kDmaRead = 0x30, kBusy = 0x400;
constexpr uint32_t kChannelRead = 0x01000200u, kChannelWrite = 0x01000201u;
constexpr uint32_t kTimeoutFormat = 0x80011D54u, kBusyWaitName = 0x80011D74u, kFinalWaitName = 0x80011D88u;
constexpr uint32_t kWaitPasses = 3841;  // the first read and 3840 more
constexpr uint32_t kEventClass = 0xF0000009u, kEventSpec = 0x20;
constexpr hw::Frame kIoFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kReadFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kCommandFrame{24, {{s0, 16}, {ra, 20}}};

uint32_t base(CPUState* ctx) { return hw_lw(ctx, kSpuRegisterBasePtr, hw::regs::v1); }
uint32_t reg(CPUState* ctx, uint32_t off) { return hw_lhu(ctx, base(ctx) + off, hw::regs::v0); }
void set_reg(CPUState* ctx, uint32_t off, uint32_t v) { hw_sh(ctx, base(ctx) + off, v); }
}  // namespace

// The I/O write: chunks of at most 64 bytes (an odd count writes one byte
// more), each waited for; a wait that runs out is reported and passed.
HW_GAME(8008A3B0, kSpuTransferDone, HW_NO_RESULT, hw_call(kSpuShortDelay).returns_to(0x8008A3F0u).with_args(0),
        hw_call(kSpuShortDelay).returns_to(0x8008A454u).with_args(0),
        hw_call(kGameFormattedPrint).returns_to(0x8008A498u).with_args(2),
        hw_call(kSpuShortDelay).returns_to(0x8008A4C8u).with_args(0), hw_call(kSpuShortDelay).returns_to(0x8008A4D0u).with_args(0),
        hw_call(kGameFormattedPrint).returns_to(0x8008A52Cu).with_args(2))
HW_BODY(func_8008A3B0) {
  HW_BEGIN(func_8008A3B0);
  hw_frame_open(ctx, kIoFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s3] = reg(ctx, kStatus) & 0x7FFu;
  set_reg(ctx, kAddressReg, hw_lhu(ctx, kTransferAddress, v0));
  hw_cycles(ctx, 6);  // est: the copies, the mask, the store, the call
  HW_CALL(0, kSpuShortDelay);
  while (r[s1] != 0) {
    r[s2] = r[s1] < 65 ? r[s1] : 64u;
    r[v1] = base(ctx) + kDataReg;
    for (r[t0] = 0; r[t0] < r[s2]; r[t0] += 2) {
      hw_sh(ctx, r[v1], hw_lhu(ctx, r[s0], v0));
      r[s0] += 2;
      hw_cycles(ctx, 4);  // est: the store, two additions, the branch
    }
    set_reg(ctx, kControl, (reg(ctx, kControl) & 0xFFCFu) | kIoWrite);
    hw_cycles(ctx, 6);  // est: the chunk's compare, the mask, the or, the store, the call
    HW_CALL(1, kSpuShortDelay);
    r[t1] = 0;
    while ((reg(ctx, kStatus) & kBusy) != 0) {
      r[t1] += 1;
      hw_cycles(ctx, 5);  // est: the mask, the test, the count, the compare and its branch
      if (r[t1] >= kWaitPasses) break;
      HW_LOOP_SAFE_POINT();
    }
    if (r[t1] >= kWaitPasses) {
      r[a0] = kTimeoutFormat;
      r[a1] = kBusyWaitName;
      hw_cycles(ctx, 5);  // est: the two texts' halves, the call
      HW_CALL(2, kGameFormattedPrint);
    }
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kSpuShortDelay);
    r[s1] -= r[s2];
    hw_cycles(ctx, 2);  // est: the subtraction and the call
    HW_CALL(4, kSpuShortDelay);
    HW_LOOP_SAFE_POINT();
  }
  set_reg(ctx, kControl, reg(ctx, kControl) & 0xFFCFu);
  r[t1] = 0;
  hw_cycles(ctx, 3);  // est: the mask, the store, the counter
  while ((reg(ctx, kStatus) & 0x7FFu) != r[s3]) {
    r[t1] += 1;
    hw_cycles(ctx, 5);  // est: the mask, the compare, the count, the bound's compare and its branch
    if (r[t1] >= kWaitPasses) break;
    HW_LOOP_SAFE_POINT();
  }
  if (r[t1] >= kWaitPasses) {
    r[a0] = kTimeoutFormat;
    r[a1] = kFinalWaitName;
    hw_cycles(ctx, 5);  // est: the two texts' halves, the call
    HW_CALL(5, kGameFormattedPrint);
  }
  hw_frame_close(ctx, kIoFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The completion handler: the transfer mode stopped, then the callback if one
// is installed, else the transfer-complete event delivered.
HW_GAME(8008A570, kSpuDirectRead, HW_NO_RESULT, hw_call(kSpuShortDelay).returns_to(0x8008A58Cu).with_args(0),
        hw_call_reg().returns_to(0x8008A608u), hw_call(kB0Call07).returns_to(0x8008A61Cu).with_args(2))
HW_BODY(func_8008A570) {
  HW_BEGIN(func_8008A570);
  hw_frame_open(ctx, kSmallFrame);
  r[v0] = hw_lw(ctx, kDirection, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its branch
  if (r[v0] == 0) {
    hw_cycles(ctx, 1);  // est: the call
    HW_CALL(0, kSpuShortDelay);
  }
  set_reg(ctx, kControl, reg(ctx, kControl) & 0xFFCFu);
  r[t1] = 0;
  hw_cycles(ctx, 3);  // est: the mask, the store, the counter
  while ((reg(ctx, kControl) & kModeBits) != 0) {
    r[t1] += 1;
    hw_cycles(ctx, 5);  // est: the mask, the test, the count, the bound's compare and its branch
    if (r[t1] >= kWaitPasses) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = hw_lw(ctx, kTransferCallback, v0);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] != 0) {
    r[a0] = 0xF0000000u;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(1, r[v0]);
  } else {
    r[a0] = kEventClass;
    r[a1] = kEventSpec;
    hw_cycles(ctx, 4);  // est: the arguments' halves, the call
    HW_CALL(2, kB0Call07);
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A DMA read without the command function: no wait for the address register.
HW_GAME(8008A62C, kSpuCommand, HW_NO_FLAGS, hw_call(kSpuShortDelay).returns_to(0x8008A654u).with_args(0),
        hw_call(kSpuShortDelay).returns_to(0x8008A678u).with_args(0), hw_call(kSpuBusRead).returns_to(0x8008A680u).with_args(0))
HW_BODY(func_8008A62C) {
  HW_BEGIN(func_8008A62C);
  hw_frame_open(ctx, kReadFrame);
  r[s0] = r[a0];
  r[s1] = r[a2] & 0xFFFFu;
  set_reg(ctx, kAddressReg, r[a1]);
  hw_cycles(ctx, 4);  // est: the copies, the store, the call
  HW_CALL(0, kSpuShortDelay);
  set_reg(ctx, kControl, reg(ctx, kControl) | kDmaRead);
  hw_cycles(ctx, 3);  // est: the or, the store, the call
  HW_CALL(1, kSpuShortDelay);
  hw_cycles(ctx, 1);  // est: the call
  HW_CALL(2, kSpuBusRead);
  hw_sw(ctx, hw_lw(ctx, kDmaBasePtr, v0), r[s0]);
  hw_sw(ctx, hw_lw(ctx, kDmaBlockPtr, v0), (r[s1] << 16) | 0x10u);
  hw_sw(ctx, kDirection, 1);
  hw_sw(ctx, hw_lw(ctx, kDmaChannelPtr, v0), kChannelRead);
  r[v0] = 1;
  hw_frame_close(ctx, kReadFrame);
  hw_cycles(ctx, 8);  // est: the shift, the or, the constants, four stores, the result, the return
  HW_RETURN();
  HW_END();
}

// The command entry keeps its arguments in the caller's argument slots.
HW_GAME(8008A6D4, kSpuCommandBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_8008A6D4) {
  HW_BEGIN(func_8008A6D4);
  hw_sw(ctx, r[sp] + 0, r[a0]);
  hw_sw(ctx, r[sp] + 4, r[a1]);
  hw_sw(ctx, r[sp] + 8, r[a2]);
  hw_sw(ctx, r[sp] + 12, r[a3]);
  hw_cycles(ctx, 4);  // sw / sw / sw / sw
  HW_FALL_INTO(kSpuCommandBody);
  HW_END();
}

// Commands: 0 prepare a read, 1 prepare a write, 2 set the address, 3 start;
// -2 when a wait runs out, 0 otherwise (other commands do nothing).
HW_GAME(8008A6E4, kSpuWrite, HW_NO_FLAGS, hw_call(kSpuBusRead).returns_to(0x8008A8A8u).with_args(0),
        hw_call(kSpuBusWrite).returns_to(0x8008A8B8u).with_args(0))
HW_BODY(func_8008A6E4) {
  HW_BEGIN(func_8008A6E4);
  hw_frame_open(ctx, kCommandFrame);
  hw_sw(ctx, r[sp] + 24, r[a0]);
  r[s0] = r[sp] + 28;
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: the store, the slot's address, the result, the compares
  if (r[a0] == 0 || r[a0] == 1) {
    hw_sw(ctx, kDirection, r[a0] == 0 ? 1u : 0u);
    r[t1] = 0;
    while (reg(ctx, kAddressReg) != hw_lhu(ctx, kTransferAddress, a1)) {
      r[t1] += 1;
      hw_cycles(ctx, 5);  // est: the compare, the count, the bound's compare and its branches
      if (r[t1] >= kWaitPasses) break;
      HW_LOOP_SAFE_POINT();
    }
    if (r[t1] >= kWaitPasses) {
      r[v0] = 0xFFFFFFFEu;
    } else if (hw_lw(ctx, r[sp] + 24, a0) == 0) {
      set_reg(ctx, kControl, reg(ctx, kControl) | kDmaRead);
      hw_cycles(ctx, 2);  // est: the or and the store
    } else {
      set_reg(ctx, kControl, (reg(ctx, kControl) & 0xFFCFu) | kDmaWrite);
      hw_cycles(ctx, 3);  // est: the mask, the or and the store
    }
  } else if (r[a0] == 2) {
    r[v1] = hw_lw(ctx, r[s0], v1) >> (hw_lw(ctx, kAddressShift, v0) & 31);
    hw_sh(ctx, kTransferAddress, r[v1]);
    set_reg(ctx, kAddressReg, r[v1]);
    r[v0] = 0;
    hw_cycles(ctx, 4);  // est: the shift, two stores, the result
  } else if (r[a0] == 3) {
    r[t2] = hw_lw(ctx, kDirection, t2) == 1 ? kDmaRead : kDmaWrite;
    r[t1] = 0;
    while ((reg(ctx, kControl) & kModeBits) != r[t2]) {
      r[t1] += 1;
      hw_cycles(ctx, 5);  // est: the mask, the compare, the count, the bound's compare and its branch
      if (r[t1] >= kWaitPasses) break;
      HW_LOOP_SAFE_POINT();
    }
    if (r[t1] >= kWaitPasses) {
      r[v0] = 0xFFFFFFFEu;
      goto out;
    }
    hw_cycles(ctx, 2);  // est: the direction's test and its branch
    if (r[t2] == kDmaRead) {
      HW_CALL(0, kSpuBusRead);
    } else {
      HW_CALL(1, kSpuBusWrite);
    }
    r[a1] = hw_lw(ctx, r[s0], a1);
    r[a2] = hw_lw(ctx, r[s0] + 4, a2);
    hw_sw(ctx, kDmaAddress, r[a1]);
    hw_sw(ctx, kDmaBlocks, (r[a2] >> 6) + ((r[a2] & 63u) ? 1u : 0u));
    hw_sw(ctx, hw_lw(ctx, kDmaBasePtr, v0), hw_lw(ctx, kDmaAddress, v1));
    hw_sw(ctx, hw_lw(ctx, kDmaBlockPtr, v0), (hw_lw(ctx, kDmaBlocks, v1) << 16) | 0x10u);
    hw_sw(ctx, hw_lw(ctx, kDmaChannelPtr, v0), hw_lw(ctx, kDirection, v1) == 1 ? kChannelRead : kChannelWrite);
    r[v0] = 0;
    hw_cycles(ctx, 14);  // est: the shift, the rounding test, the sum, the shift, the or, the constants, five stores
  }
out:
  hw_frame_close(ctx, kCommandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The write: the DMA path starts the transfer and returns; the I/O path
// returns when the data is in SPU RAM. The commands' results are not looked at.
HW_GAME(8008A954, kSpuRead, HW_NO_FLAGS, hw_call(kSpuCommand).returns_to(0x8008A994u),
        hw_call(kSpuCommand).returns_to(0x8008A99Cu), hw_call(kSpuCommand).returns_to(0x8008A9ACu),
        hw_call(kSpuWriteIo).returns_to(0x8008A9C0u).with_args(2))
HW_BODY(func_8008A954) {
  HW_BEGIN(func_8008A954);
  hw_frame_open(ctx, kReadFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = hw_lw(ctx, kTransferMethod, v0);
  hw_cycles(ctx, 4);  // est: the copies, the test and its branch
  if (r[v0] == 0) {
    r[a0] = 2;
    r[a1] = hw_lhu(ctx, kTransferAddress, a1) << (hw_lw(ctx, kAddressShift, v0) & 31);
    hw_cycles(ctx, 3);  // est: the command, the shift, the call
    HW_CALL(0, kSpuCommand);
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: the command and the call
    HW_CALL(1, kSpuCommand);
    r[a0] = 3;
    r[a1] = r[s0];
    r[a2] = r[s1];
    hw_cycles(ctx, 4);  // est: the arguments and the call
    HW_CALL(2, kSpuCommand);
  } else {
    r[a0] = r[s0];
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the arguments and the call
    HW_CALL(3, kSpuWriteIo);
  }
  r[v0] = r[s1];
  hw_frame_close(ctx, kReadFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008A9D8, kSpuWriteRegister, HW_NO_FLAGS, hw_call(kSpuCommand).returns_to(0x8008AA0Cu),
        hw_call(kSpuCommand).returns_to(0x8008AA14u), hw_call(kSpuCommand).returns_to(0x8008AA24u))
HW_BODY(func_8008A9D8) {
  HW_BEGIN(func_8008A9D8);
  hw_frame_open(ctx, kReadFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = 2;
  r[a1] = hw_lhu(ctx, kTransferAddress, a1) << (hw_lw(ctx, kAddressShift, v0) & 31);
  hw_cycles(ctx, 5);  // est: the copies, the command, the shift, the call
  HW_CALL(0, kSpuCommand);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the command and the call
  HW_CALL(1, kSpuCommand);
  r[a0] = 3;
  r[a1] = r[s0];
  r[a2] = r[s1];
  hw_cycles(ctx, 4);  // est: the arguments and the call
  HW_CALL(2, kSpuCommand);
  r[v0] = r[s1];
  hw_frame_close(ctx, kReadFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_spu_transfer)
