// A bank's body into SPU RAM: the upload for a slot whose header is
// registered, and the test or wait for the transfer's end.
//
// Timing basis: the routines' steps and lengths (48 and 10 words),
// estimated per stretch.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_bank_upload)

namespace {
using namespace voice_tables;
constexpr uint32_t kSlots = 16, kLoaded = 1, kRegistered = 2;
constexpr uint32_t kDma = 0;
constexpr hw::Frame kUploadFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kWaitFrame{24, {{ra, 16}}};
}  // namespace

// Upload: only a slot in state 2; a refusal marks no transfer pending, so a
// following wait returns at once. The slot is marked loaded as soon as the
// write has started: a transfer that fails later is not seen here.
HW_GAME(80089EA0, kSpuTransferState, HW_NO_FLAGS,
        hw_call(kSpuTransferMethodSet).returns_to(0x80089EFCu).with_args(1),
        hw_call(kSpuTransferAddressSet).returns_to(0x80089F04u).with_args(1),
        hw_call(kSpuTransferWrite).returns_to(0x80089F20u).with_args(2),
        hw_call(kTransferPendingSet).returns_to(0x80089F40u).with_args(1))
HW_BODY(func_80089EA0) {
  HW_BEGIN(func_80089EA0);
  hw_frame_open(ctx, kUploadFrame);
  r[s2] = r[a0];
  r[s0] = r[a1];
  hw_cycles(ctx, 4);  // est: the copies, the mask, the compare
  if ((r[s0] & 0xFFFFu) < kSlots) {
    r[s1] = hw_sext16(r[s0]);
    r[v0] = hw_lbu(ctx, kBankSlotStates + r[s1], v0);
    hw_cycles(ctx, 5);  // est: the extension pair, the address, the compare and its branch
    if (r[v0] == kRegistered) {
      r[s3] = hw_lw(ctx, kBankSpuAddresses + 4 * r[s1], s3);
      r[a0] = kDma;
      hw_cycles(ctx, 5);  // est: the address, the argument, the call and its delay slot
      HW_CALL(0, kSpuTransferMethodSet);
      r[a0] = r[s3];
      hw_cycles(ctx, 2);  // est: the argument and the call
      HW_CALL(1, kSpuTransferAddressSet);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] != 0) {
        r[a0] = r[s2];
        r[a1] = hw_lw(ctx, kBankBodySizes + 4 * r[s1], a1);
        hw_cycles(ctx, 5);  // est: the address, the arguments, the call
        HW_CALL(2, kSpuTransferWrite);
        hw_sb(ctx, kBankSlotStates + r[s1], kLoaded);
        r[v0] = r[s1];
        hw_cycles(ctx, 4);  // est: the address, the value, the store, the result
        hw_frame_close(ctx, kUploadFrame);
        hw_cycles(ctx, 1);  // est: the return
        HW_RETURN();
      }
    }
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the argument and the call
  HW_CALL(3, kTransferPendingSet);
  r[v0] = 0xFFFFFFFFu;
  hw_frame_close(ctx, kUploadFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80089F60, 0x80089F60u + 40, HW_NO_FLAGS,  // the entry + its 40 bytes
        hw_call(kSpuTransferWait).returns_to(0x80089F74u).with_args(1))
HW_BODY(func_80089F60) {
  HW_BEGIN(func_80089F60);
  hw_frame_open(ctx, kWaitFrame);
  r[a0] = hw_sext16(r[a0]);
  hw_cycles(ctx, 4);  // est: the extension pair, the call and its delay slot
  HW_CALL(0, kSpuTransferWait);
  r[v0] = hw_sext16(r[v0]);
  hw_frame_close(ctx, kWaitFrame);
  hw_cycles(ctx, 3);  // est: the extension pair, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_bank_upload)
