// The SPU hardware reset: DMA channel 4 enabled, the SPU muted and stopped,
// a bounded wait for its status to settle, the address units, the common
// register settings; in mode 0 also every voice cleared onto a 16-byte block
// written at SPU RAM 0x1000 and key-on and key-off pulsed for all 24 voices;
// last the SPU enabled with no transfer pending.
//
// Timing basis: the routine's steps and length (160 words), estimated per
// stretch; the settle wait charged per pass (the status read by its helper,
// the count, compare and branch); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_spu_reset)

namespace {
constexpr uint32_t kDmaControlPtr = 0x800A5968u;
constexpr uint32_t kChannel4Enable = 0xB0000;
constexpr uint32_t kTransferMethod = 0x800A5974u, kCleared5978 = 0x800A5978u, kTransferAddress = 0x800A5970u;
constexpr uint32_t kRoundSwitch = 0x800A597Cu, kAddressShift = 0x800A5980u, kAddressUnit = 0x800A5984u,
                   kAddressMask = 0x800A5988u, kTransferIdle = 0x800A598Cu, kTransferCallback = 0x800A5990u,
                   kCleared5994 = 0x800A5994u;
constexpr uint32_t kResetBlock = 0x800A5998u;  // the 16 bytes every voice points at after a full reset
constexpr uint32_t kKeyShadow = 0x800E8468u;   // ten halfwords of the key functions' shadow
constexpr uint32_t kTimeoutFormat = 0x80011D54u, kSettleWaitName = 0x80011D64u;
constexpr uint32_t kSettleReads = 3841;  // the first read and 3840 more
// Register offsets from the base.
constexpr uint32_t kMainLeft = 0x180, kMainRight = 0x182, kReverbLeft = 0x184, kReverbRight = 0x186,
                   kKeyOnLo = 0x188, kKeyOnHi = 0x18A, kKeyOffLo = 0x18C, kKeyOffHi = 0x18E, kControl = 0x1AA,
                   kTransferControl = 0x1AC, kStatus = 0x1AE;
constexpr uint32_t kClearedInFullReset[] = {0x190, 0x192, 0x194, 0x196, 0x1B0, 0x1B2, 0x1B4, 0x1B6};
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

HW_GAME(8008A130, kSpuWriteIo, HW_NO_FLAGS, hw_call(kSpuShortDelay).returns_to(0x8008A18Cu).with_args(0),
        hw_call(kGameFormattedPrint).returns_to(0x8008A1D8u).with_args(2),
        hw_call(kSpuWriteIo).returns_to(0x8008A2C8u).with_args(2),
        hw_call(kSpuShortDelay).returns_to(0x8008A324u).with_args(0), hw_call(kSpuShortDelay).returns_to(0x8008A32Cu).with_args(0),
        hw_call(kSpuShortDelay).returns_to(0x8008A334u).with_args(0), hw_call(kSpuShortDelay).returns_to(0x8008A33Cu).with_args(0),
        hw_call(kSpuShortDelay).returns_to(0x8008A354u).with_args(0), hw_call(kSpuShortDelay).returns_to(0x8008A35Cu).with_args(0),
        hw_call(kSpuShortDelay).returns_to(0x8008A364u).with_args(0), hw_call(kSpuShortDelay).returns_to(0x8008A36Cu).with_args(0))
HW_BODY(func_8008A130) {
  HW_BEGIN(func_8008A130);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v1] = hw_lw(ctx, kDmaControlPtr, v1);
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_sw(ctx, r[v1], r[v0] | kChannel4Enable);
  hw_sw(ctx, kTransferMethod, 0);
  hw_sw(ctx, kCleared5978, 0);
  hw_sh(ctx, kTransferAddress, 0);
  r[s1] = hw_lw(ctx, kSpuRegisterBasePtr, s1);
  hw_sh(ctx, r[s1] + kMainLeft, 0);
  hw_sh(ctx, r[s1] + kMainRight, 0);
  hw_sh(ctx, r[s1] + kControl, 0);
  hw_cycles(ctx, 12);  // est: the copy, the constant's halves, the or, seven stores, the call
  HW_CALL(0, kSpuShortDelay);
  hw_sh(ctx, r[s1] + kMainLeft, 0);
  hw_sh(ctx, r[s1] + kMainRight, 0);
  r[v0] = hw_lhu(ctx, r[s1] + kStatus, v0) & 0x7FFu;
  hw_cycles(ctx, 5);  // est: two stores, the mask, the test and its branch
  if (r[v0] != 0) {
    r[v1] = 0;
    do {
      r[v1] += 1;
      hw_cycles(ctx, 3);  // est: the count, the compare and its branch
      if (r[v1] >= kSettleReads) break;
      r[v0] = hw_lhu(ctx, r[s1] + kStatus, v0) & 0x7FFu;
      hw_cycles(ctx, 3);  // est: the mask, the test and its branch
      HW_LOOP_SAFE_POINT();
    } while (r[v0] != 0);
    if (r[v0] != 0) {
      r[a0] = kTimeoutFormat;
      r[a1] = kSettleWaitName;
      hw_cycles(ctx, 5);  // est: the two addresses' halves, the call
      HW_CALL(1, kGameFormattedPrint);
    }
  }
  hw_sw(ctx, kRoundSwitch, 2);
  hw_sw(ctx, kAddressShift, 3);
  hw_sw(ctx, kAddressUnit, 8);
  hw_sw(ctx, kAddressMask, 7);
  r[s1] = hw_lw(ctx, kSpuRegisterBasePtr, s1);
  hw_sh(ctx, r[s1] + kTransferControl, 4);
  hw_sh(ctx, r[s1] + kReverbLeft, 0);
  hw_sh(ctx, r[s1] + kReverbRight, 0);
  hw_sh(ctx, r[s1] + kKeyOffLo, 0xFFFF);
  hw_sh(ctx, r[s1] + kKeyOffHi, 0xFFFF);
  hw_sh(ctx, r[s1] + 0x198, 0);
  hw_sh(ctx, r[s1] + 0x19A, 0);
  for (uint32_t i = 0; i < 10; i++) hw_sh(ctx, kKeyShadow + 2 * i, 0);
  hw_cycles(ctx, 30);  // est: the constants, twenty-one stores, the mode's test and its branch
  if (r[s0] == 0) {
    hw_sh(ctx, kTransferAddress, 0x200);
    for (uint32_t off : kClearedInFullReset) hw_sh(ctx, r[s1] + off, 0);
    r[a0] = kResetBlock;
    r[a1] = 16;
    hw_cycles(ctx, 13);  // est: the constant, nine stores, the arguments' halves, the call
    HW_CALL(2, kSpuWriteIo);
    r[s1] = hw_lw(ctx, kSpuRegisterBasePtr, s1);
    r[v1] = 0;
    hw_cycles(ctx, 1);  // est: the counter
    do {
      r[a0] = r[s1] + 16 * r[v1];
      hw_sh(ctx, r[a0] + 0, 0);
      hw_sh(ctx, r[a0] + 2, 0);
      hw_sh(ctx, r[a0] + 4, 0x3FFF);
      hw_sh(ctx, r[a0] + 6, 0x200);
      hw_sh(ctx, r[a0] + 8, 0);
      hw_sh(ctx, r[a0] + 10, 0);
      r[v1] += 1;
      hw_cycles(ctx, 12);  // est: the address, the constants, six stores, the count, the branch
      HW_LOOP_SAFE_POINT();
    } while (r[v1] < 24);
    hw_sh(ctx, r[s1] + kKeyOnLo, 0xFFFF);
    hw_sh(ctx, r[s1] + kKeyOnHi, 0xFF);
    hw_cycles(ctx, 5);  // est: the constants, two stores, the call
    HW_CALL(3, kSpuShortDelay);
    HW_CALL(4, kSpuShortDelay);
    HW_CALL(5, kSpuShortDelay);
    HW_CALL(6, kSpuShortDelay);
    r[s1] = hw_lw(ctx, kSpuRegisterBasePtr, s1);
    hw_sh(ctx, r[s1] + kKeyOffLo, 0xFFFF);
    hw_sh(ctx, r[s1] + kKeyOffHi, 0xFF);
    hw_cycles(ctx, 5);  // est: the constants, two stores, the call
    HW_CALL(7, kSpuShortDelay);
    HW_CALL(8, kSpuShortDelay);
    HW_CALL(9, kSpuShortDelay);
    HW_CALL(10, kSpuShortDelay);
  }
  hw_sw(ctx, kTransferIdle, 1);
  r[s1] = hw_lw(ctx, kSpuRegisterBasePtr, s1);
  hw_sh(ctx, r[s1] + kControl, 0xC000);
  hw_sw(ctx, kTransferCallback, 0);
  hw_sw(ctx, kCleared5994, 0);
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 7);  // est: the constants, four stores, the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_spu_reset)
