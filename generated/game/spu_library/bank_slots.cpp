// The sixteen sound-bank slots: the header open (a slot reserved, the header
// checked, tone blocks numbered, every waveform's SPU RAM start written into
// the program records, the body's place from a placement callback), its two
// entries and the callback they pass, the close, and the bank and program
// selection into the note-on context.
//
// Timing basis: the routines' steps and lengths (48, 41, 13, 13, 2 and 251
// words), estimated per stretch; the open's loops charged per pass.
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_bank_slots)

namespace {
using namespace voice_tables;
constexpr uint32_t kSlots = 16, kLoaded = 1, kRegistered = 2;
constexpr uint32_t kBankId = 0x564142;  // "BAV" in bytes +1 to +3 of the header
constexpr uint32_t kSizeEntries = 256, kSpuRamSize = 0x80000;
constexpr int32_t kWideVersion = 5;
constexpr uint32_t kHeaderPrograms = 32;
constexpr hw::Frame kCloseFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kEntryFrame{24, {{ra, 16}}};
constexpr hw::Frame kOpenFrame{
    1072, {{s0, 1040}, {s1, 1044}, {s2, 1048}, {s3, 1052}, {s4, 1056}, {s5, 1060}, {s6, 1064}, {ra, 1068}}};
constexpr uint32_t kSizes = 16;  // the open's 256 waveform sizes in the frame
}  // namespace

// Selection: the bank must be loaded (state 1) and the program below the
// program-slot count. A negative program lies before the program records: it
// is refused as well, which keeps the context intact.
HW_GAME(800898B0, kSpuSetMonoOutput, HW_LEAF)
HW_BODY(func_800898B0) {
  HW_BEGIN(func_800898B0);
  r[v0] = 0xFFFFFFFFu;
  r[a2] = hw_sext16(r[a0]);
  r[a3] = hw_sext16(r[a1]);
  hw_cycles(ctx, 7);  // est: the result, two extension pairs, the mask, the compare and its branch
  if ((r[a0] & 0xFFFFu) >= kSlots) HW_RETURN();
  r[v1] = hw_lbu(ctx, kBankSlotStates + r[a2], v1);
  hw_cycles(ctx, 3);  // est: the address, the compare and its branch
  if (r[v1] != kLoaded) HW_RETURN();
  r[v1] = hw_lh(ctx, kCtxProgramSlots, v1);
  hw_cycles(ctx, 4);  // est: the compares and their branches
  if (static_cast<int32_t>(r[a3]) >= static_cast<int32_t>(r[v1]) || static_cast<int32_t>(r[a3]) < 0) HW_RETURN();
  hw_sb(ctx, kCtxBank, r[a0]);
  hw_sb(ctx, kCtxProgram, r[a1]);
  hw_sw(ctx, kCtxTones, hw_lw(ctx, kBankTones + 4 * r[a2], v0));
  hw_sw(ctx, kCtxBankHeader, hw_lw(ctx, kBankHeaders + 4 * r[a2], v0));
  r[v1] = hw_lw(ctx, kBankPrograms + 4 * r[a2], v1);
  hw_sw(ctx, kCtxPrograms, r[v1]);
  hw_sb(ctx, kCtxToneBlock, hw_lbu(ctx, r[v1] + kProgramSize * r[a3] + 8, v0));
  r[v0] = 0;
  hw_cycles(ctx, 14);  // est: the table addresses, the program's address, six stores, the result, the return
  HW_RETURN();
  HW_END();
}

// Close: slots in state 1 or 2 only; the body's SPU RAM block is freed and a
// transfer still marked pending is marked complete.
HW_GAME(80089990, 0x80089990u + 164, HW_NO_RESULT,  // the entry + its 164 bytes
        hw_call(kSpuRamBlockFree).returns_to(0x800899E8u).with_args(1),
        hw_call(kTransferPending).returns_to(0x80089A10u).with_args(0),
        hw_call(kTransferPendingSet).returns_to(0x80089A24u).with_args(1))
HW_BODY(func_80089990) {
  HW_BEGIN(func_80089990);
  hw_frame_open(ctx, kCloseFrame);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if ((r[a0] & 0xFFFFu) < kSlots) {
    r[s0] = hw_sext16(r[a0]);
    r[v0] = hw_lbu(ctx, kBankSlotStates + r[s0], v0);
    hw_cycles(ctx, 5);  // est: the extension pair, the address, the two tests
    if (r[v0] != 0 && r[v0] <= kRegistered) {
      r[a0] = hw_lw(ctx, kBankSpuAddresses + 4 * r[s0], a0);
      hw_cycles(ctx, 3);  // est: the address, the call and its delay slot
      HW_CALL(0, kSpuRamBlockFree);
      hw_sb(ctx, kBankSlotStates + r[s0], 0);
      hw_sh(ctx, kBankSlotsInUse, hw_lhu(ctx, kBankSlotsInUse, v0) - 1);
      hw_cycles(ctx, 5);  // est: the address, the store, the decrement, the store, the call
      HW_CALL(1, kTransferPending);
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (r[v0] == 1) {
        r[a0] = 0;
        hw_cycles(ctx, 2);  // est: the argument and the call
        HW_CALL(2, kTransferPendingSet);
      }
    }
  }
  hw_frame_close(ctx, kCloseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The two open entries: the placement callback that keeps the caller's
// address, and the result cut to 16 bits.
#define BANK_OPEN_ENTRY()                                                          \
  hw_frame_open(ctx, kEntryFrame);                                                 \
  r[a3] = r[a2];                                                                   \
  r[a2] = kBankPlaceAsked;                                                         \
  hw_cycles(ctx, 4); /* est: the move, the callback's halves, the call */          \
  HW_CALL(0, kBankOpenWith);                                                       \
  r[v0] = hw_sext16(r[v0]);                                                        \
  hw_frame_close(ctx, kEntryFrame);                                                \
  hw_cycles(ctx, 3); /* est: the extension pair, the return */                     \
  HW_RETURN();

HW_GAME(80089A40, kBankOpenAgain, HW_NO_FLAGS, hw_call(kBankOpenWith).returns_to(0x80089A60u))
HW_BODY(func_80089A40) {
  HW_BEGIN(func_80089A40);
  BANK_OPEN_ENTRY();
  HW_END();
}

HW_GAME(80089A74, kBankPlaceAsked, HW_NO_FLAGS, hw_call(kBankOpenWith).returns_to(0x80089A94u))
HW_BODY(func_80089A74) {
  HW_BEGIN(func_80089A74);
  BANK_OPEN_ENTRY();
  HW_END();
}

#undef BANK_OPEN_ENTRY

HW_GAME(80089AA8, kBankOpenWith, HW_LEAF)
HW_BODY(func_80089AA8) {
  HW_BEGIN(func_80089AA8);
  r[v0] = r[a1];
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// Open: refused while a transfer is pending; from the reservation on, a
// failure frees the slot again. A request below -1 names no slot: it is
// refused before anything is reserved.
HW_GAME(80089AB0, 0x80089AB0u + 1004, HW_NO_FLAGS,  // the entry + its 1004 bytes
        hw_call(kTransferPending).returns_to(0x80089AECu).with_args(0),
        hw_call(kTransferPendingSet).returns_to(0x80089B00u).with_args(1),
        hw_call(kTransferPendingSet).returns_to(0x80089BC0u).with_args(1), hw_call_reg().returns_to(0x80089D68u),
        hw_call(kTransferPendingSet).returns_to(0x80089DA0u).with_args(1))
HW_BODY(func_80089AB0) {
  HW_BEGIN(func_80089AB0);
  hw_frame_open(ctx, kOpenFrame);
  r[s2] = r[a0];
  r[s3] = hw_sext16(r[a1]);
  r[s5] = r[a2];
  r[s6] = r[a3];
  hw_cycles(ctx, 6);  // est: the copies, the extension pair, the call
  HW_CALL(0, kTransferPending);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v0] == 1) {
    r[v0] = 0xFFFFFFFFu;
    goto out;
  }
  r[a0] = 1;
  hw_cycles(ctx, 2);  // est: the argument and the call
  HW_CALL(1, kTransferPendingSet);
  // The slot: the lowest free one for -1, else the one asked for if free.
  r[s0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: the compares and their branches
  if (static_cast<int32_t>(r[s3]) == -1) {
    for (r[v1] = 0; r[v1] < kSlots; r[v1]++) {
      hw_cycles(ctx, 4);  // est: the address, the test, its branch, the count
      if (hw_lbu(ctx, kBankSlotStates + r[v1], v0) == 0) {
        r[s0] = r[v1];
        break;
      }
    }
  } else if (static_cast<int32_t>(r[s3]) >= 0 && static_cast<int32_t>(r[s3]) < static_cast<int32_t>(kSlots)) {
    hw_cycles(ctx, 3);  // est: the address, the test and its branch
    if (hw_lbu(ctx, kBankSlotStates + r[s3], v0) == 0) r[s0] = r[s3];
  }
  if (r[s0] == 0xFFFFFFFFu) {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the argument and the call
    HW_CALL(2, kTransferPendingSet);
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
    goto out;
  }
  hw_sb(ctx, kBankSlotStates + r[s0], kLoaded);
  hw_sh(ctx, kBankSlotsInUse, hw_lhu(ctx, kBankSlotsInUse, v0) + 1);
  hw_sw(ctx, kBankHeaders + 4 * r[s0], r[s2]);
  hw_sw(ctx, kCtxWord24, 0);
  hw_cycles(ctx, 8);  // est: the addresses, the constant, four stores, the increment
  if ((hw_lw(ctx, r[s2], v0) >> 8) != kBankId) goto fail;
  r[s4] = (hw_lbu(ctx, r[s2], v0) == 0x70 && static_cast<int32_t>(hw_lw(ctx, r[s2] + 4, v1)) >= kWideVersion) ? 128u
                                                                                                             : 64u;
  hw_sh(ctx, kCtxProgramSlots, r[s4]);
  hw_cycles(ctx, 9);  // est: the shift, the id's halves, the compares and their branches, the store
  if (static_cast<int32_t>(r[s4]) < static_cast<int32_t>(hw_lhu(ctx, r[s2] + 18, v0))) goto fail;
  {
    r[s1] = r[s2] + kHeaderPrograms;
    hw_sw(ctx, kBankPrograms + 4 * r[s0], r[s1]);
    // Programs with tones get tone blocks 0, 1, 2 ... in order.
    r[v1] = 0;
    r[a1] = 0;
    hw_cycles(ctx, 5);  // est: the records' address, the table address, the store, two counters
    while (r[v1] < r[s4]) {
      hw_sw(ctx, r[s1] + kProgramSize * r[v1] + 8, r[a1]);
      if (hw_lbu(ctx, r[s1] + kProgramSize * r[v1], v0) != 0) r[a1] += 1;
      r[v1] += 1;
      hw_cycles(ctx, 7);  // est: the record's address, the store, the test, the count, the increment, the branch
      HW_LOOP_SAFE_POINT();
    }
    r[s3] = r[s1] + kProgramSize * r[s4];
    hw_sw(ctx, kBankTones + 4 * r[s0], r[s3]);
    r[a2] = r[s3] + 512 * hw_lhu(ctx, r[s2] + 18, v0);
    r[a3] = hw_lbu(ctx, r[s2] + 22, a3);
    r[t0] = static_cast<int32_t>(hw_lw(ctx, r[s2] + 4, t0)) < kWideVersion ? 2u : 3u;
    r[s4] = 0;
    r[v1] = 0;
    hw_cycles(ctx, 10);  // est: the tone records' address, the store, the size table's address, the shift, two counters
    while (r[v1] < kSizeEntries) {
      if (r[v1] <= r[a3]) {
        r[v0] = hw_lhu(ctx, r[a2] + 2 * r[v1], v0) << r[t0];
        hw_sw(ctx, r[sp] + kSizes + 4 * r[v1], r[v0]);
        r[s4] += r[v0];
        hw_cycles(ctx, 5);  // est: the entry's address, the shift, the store, the sum
      }
      r[v1] += 1;
      hw_cycles(ctx, 3);  // est: the compare, the count, the branch
      HW_LOOP_SAFE_POINT();
    }
    r[a0] = (r[s4] + 63) & ~63u;
    r[s1] = r[a0];
    r[a1] = r[s6];
    r[a2] = r[s0];
    hw_cycles(ctx, 6);  // est: the padding, the arguments, the call and its delay slot
  }
  HW_CALL_REG(3, r[s5]);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v0] == 0xFFFFFFFFu) goto out;
  hw_cycles(ctx, 3);  // est: the end's sum, the compare and its branch
  if (r[v0] + r[s1] > kSpuRamSize) goto fail;
  {
    hw_sw(ctx, kBankSpuAddresses + 4 * r[s0], r[v0]);
    // Waveform i starts after the sizes before it: program record i / 2, +12 or +14.
    r[a0] = hw_lw(ctx, kBankPrograms + 4 * r[s0], a0);
    r[a3] = hw_lbu(ctx, hw_lw(ctx, kBankHeaders + 4 * r[s0], v1) + 22, a3);
    r[s4] = 0;
    r[v1] = 0;
    hw_cycles(ctx, 5);  // est: the addresses, the store, two counters
    while (r[v1] <= r[a3]) {
      r[s4] += hw_lw(ctx, r[sp] + kSizes + 4 * r[v1], a1);
      hw_sh(ctx, r[a0] + kProgramSize * (r[v1] >> 1) + ((r[v1] & 1u) ? 14u : 12u), (r[v0] + r[s4]) >> 3);
      r[v1] += 1;
      hw_cycles(ctx, 9);  // est: the size's address, the sum, the record's address, the parity, the shift, the store, the count, the branch
      HW_LOOP_SAFE_POINT();
    }
    hw_sw(ctx, kBankBodySizes + 4 * r[s0], r[s4]);
    hw_sb(ctx, kBankSlotStates + r[s0], kRegistered);
    r[v0] = r[s0];
    hw_cycles(ctx, 5);  // est: the addresses, the constant, two stores
  }
  goto out;
fail:
  hw_sb(ctx, kBankSlotStates + r[s0], 0);
  hw_sh(ctx, kBankSlotsInUse, hw_lhu(ctx, kBankSlotsInUse, v0) - 1);
  r[a0] = 0;
  hw_cycles(ctx, 6);  // est: the address, the store, the decrement, the store, the argument, the call
  HW_CALL(4, kTransferPendingSet);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_bank_slots)
