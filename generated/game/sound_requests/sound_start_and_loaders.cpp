// The sound start-up (the static sound area cleared, the SPU library and the
// sound driver started on the sound area, the first levels set) and the two
// resource loaders: a sequence into the sequence buffer of its slot,
// registered with the driver; a bank header into the header buffer of its
// slot, opened in the driver, and the bank body sent to the slot's region of
// SPU RAM. Each loader jumps through a table in the executable by slot to
// the entry that sets the slot's buffer and capacities, then goes on in the
// common tail; both sizes of a bank are tested before anything is copied.
// Failures go to the silent diagnostic print and return -1.
//
// Each loader's entries hold a store into RAM word 0 that the game profile's
// guard drops once the game runs (its site is declared for the guard); the
// loaders' effects include no such store, so it is not made.
//
// The text below the start-up is the executable's read-only data (print
// formats, the two jump tables); its lowest address has a declaration of its
// own that always runs from the player's bytes.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers.
#include "generated/game/sound_requests/sound_area_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_sound_start_and_loaders)

namespace {
constexpr uint32_t kStaticSoundArea = 0x800A69F0u, kStaticSoundAreaBytes = 0x18000;
constexpr uint32_t kSpuModeWord = 4096, kReverbType = 4, kReverbVolume = 48, kFullLevel = 127;
constexpr uint32_t kSequenceTable = 0x80010528u, kBankTable = 0x80010540u;  // jump tables by slot
constexpr uint32_t kLastSlot = 4;
// Diagnostic formats in the executable's read-only data.
constexpr uint32_t kSequenceSlotFormat = 0x8001003Cu, kSequenceSizeFormat = 0x8001008Cu;
constexpr uint32_t kSequenceWhichFormat = 0x800100D8u, kBankSlotFormat = 0x80010138u;
constexpr uint32_t kHeaderSizeFormat = 0x80010194u, kBankWhichFormat = 0x800101D4u;
constexpr uint32_t kBodySizeFormat = 0x80010230u, kBankOpenFormat = 0x8001028Cu, kBankSendFormat = 0x800102C4u;

constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kSequenceFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kBankFrame{
    64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {s7, 52}, {fp, 56}, {ra, 60}}};

// The sequence entries' constants: the buffer's offset in the sound area and its capacity.
void sequence_slot(CPUState* ctx, uint32_t offset, uint32_t capacity) {
  using namespace hw::regs;
  ctx->gpr[s3] = hw_lw(ctx, kSoundAreaPtr, s3) + offset;
  ctx->gpr[s4] = capacity;
  hw_cycles(ctx, 4);  // est: the offset's halves, the sum, the capacity
}
// The bank entries' constants: header buffer and capacity, SPU RAM address, body capacity.
void bank_slot(CPUState* ctx, uint32_t offset, uint32_t header_capacity, uint32_t spu_address,
               uint32_t body_capacity) {
  using namespace hw::regs;
  ctx->gpr[s3] = hw_lw(ctx, kSoundAreaPtr, s3) + offset;
  ctx->gpr[s4] = header_capacity;
  ctx->gpr[s5] = spu_address;
  ctx->gpr[s6] = body_capacity;
  hw_cycles(ctx, 8);  // est: the constants' halves, the sum
}
}  // namespace

// Read-only data from here up to the start-up: never run natively.
HW_GAME(80010000, kSoundStartUp, HW_KEEP_INTERPRETED | HW_NO_RESULT)
HW_BODY(func_80010000) {
  HW_BEGIN(func_80010000);
  hw_cycles(ctx, 1);  // est: the hand-over
  HW_EXIT_TO(0x80010000u);
  HW_END();
}

// No arguments; returns 127.
HW_GAME(8001232C, kSequenceLoader, HW_NO_FLAGS,
        hw_call(kByteFill).with_args(3),
        hw_call(kSetTickMode).with_args(1),
        hw_call(kScheduleSeqTickTimer).with_args(0),
        hw_call(kSndDriverInit).with_args(1),
        hw_call(kSndSpuSetUp).with_args(1),
        hw_call(kSetReverbDepth).with_args(2),
        hw_call(kSetInputVolume).with_args(3))
HW_BODY(func_8001232C) {
  HW_BEGIN(func_8001232C);
  hw_frame_open(ctx, kStartFrame);
  r[a0] = kStaticSoundArea;
  r[a1] = 0;
  r[a2] = kStaticSoundAreaBytes;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call's delay slot
  HW_CALL(0, kByteFill);
  r[a0] = kSpuModeWord;
  hw_cycles(ctx, 1);  // est: the argument
  HW_CALL(1, kSetTickMode);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(2, kScheduleSeqTickTimer);
  r[a0] = hw_lw(ctx, kSoundAreaPtr, a0);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(3, kSndDriverInit);
  r[a0] = kReverbType;
  hw_cycles(ctx, 1);  // est: the argument
  HW_CALL(4, kSndSpuSetUp);
  r[a0] = kReverbVolume;
  r[a1] = kReverbVolume;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(5, kSetReverbDepth);
  r[a0] = 0;
  r[a1] = kFullLevel;
  r[a2] = kFullLevel;
  hw_cycles(ctx, 3);  // est: the arguments
  HW_CALL(6, kSetInputVolume);
  r[v1] = hw_lw(ctx, kSoundAreaPtr, v1);
  r[v0] = kFullLevel;
  hw_sh(ctx, r[v1] + sound_area::kMusicVolume, r[v0]);
  hw_sh(ctx, r[v1] + sound_area::kSecondVolume, r[v0]);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 4);  // est: the constant, two stores, the return
  HW_RETURN();
  HW_END();
}

// a0 sequence slot, a1 pack, a2 entry index: s0 slot, s1 pack, s2 index,
// s3 the buffer, s4 its capacity. The slot's entry comes from the table.
HW_ALIAS_BODY(800123AC, kBankLoader, HW_NO_FLAGS,
              hw_call(kDiagnosticPrint).with_args(2),
              hw_entry(kSequenceEntry0), hw_entry(kSequenceEntry1), hw_entry(kSequenceEntry2),
              hw_entry(kSequenceEntry3), hw_store_site(0x80012434u), hw_entry(kSequenceEntry4),
              hw_call(kPackEntrySize).with_args(2),
              hw_call(kDiagnosticPrint).with_args(3),
              hw_call(kDiagnosticPrint).with_args(3),
              hw_call(kPackEntryData).with_args(2),
              hw_call(kUnpackImage).with_args(2),
              hw_call(kSndRegisterBank).with_args(2))
HW_ALIAS_BODY_HEAD(psx_alias_body_800123AC) {
  HW_ALIAS_BEGIN(psx_alias_body_800123AC);
  hw_frame_open(ctx, kSequenceFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  hw_cycles(ctx, 5);  // est: three moves, the compare, its branch
  if (r[s0] > kLastSlot) {
    r[a0] = kSequenceSlotFormat;
    r[a1] = r[s0];
    hw_cycles(ctx, 3);  // est: the format's halves, the call's delay slot
    HW_CALL(0, kDiagnosticPrint);
    goto refused;
  }
  r[v0] = hw_lw(ctx, kSequenceTable + 4 * r[s0], v0);
  hw_cycles(ctx, 4);  // est: the index, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kSequenceEntry0);
  sequence_slot(ctx, 50848, 4096);
  goto load;
  HW_ENTRY_AT(kSequenceEntry1);
  sequence_slot(ctx, 54944, 27136);
  goto load;
  HW_ENTRY_AT(kSequenceEntry2);
  sequence_slot(ctx, 82080, 2048);
  goto load;
  HW_ENTRY_AT(kSequenceEntry3);
  sequence_slot(ctx, 84128, 2048);
  goto load;
  HW_ENTRY_AT(kSequenceEntry4);
  sequence_slot(ctx, 86176, 8192);

load:
  r[s2] &= 0xFFFFu;
  r[a0] = r[s2];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the mask, the arguments
  HW_CALL(7, kPackEntrySize);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[s4] < r[v0]) {
    // A size equal to the capacity is accepted.
    r[a0] = kSequenceSizeFormat;
    r[a1] = r[v0];
    r[a2] = r[s4];
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(8, kDiagnosticPrint);
    r[a0] = kSequenceWhichFormat;
    r[a1] = r[s0];
    r[a2] = r[s1];
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(9, kDiagnosticPrint);
    goto refused;
  }
  r[a0] = r[s2];
  r[a1] = r[s1];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(10, kPackEntryData);
  r[a0] = r[v0];
  r[a1] = r[s3];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(11, kUnpackImage);
  r[a0] = r[s0];
  r[a1] = r[s3];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(12, kSndRegisterBank);
  goto done;

refused:
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kSequenceFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The slot table's targets first: the body's resume rows go to the first.
HW_ALIAS_THUNK(800123F8, 800123AC)
HW_ALIAS_THUNK(800123AC, 800123AC)
HW_ALIAS_THUNK(8001240C, 800123AC)
HW_ALIAS_THUNK(80012420, 800123AC)
HW_ALIAS_THUNK(8001242C, 800123AC)
HW_ALIAS_THUNK(80012444, 800123AC)

// a0 bank slot, a1 pack, a2 header entry, a3 body entry, stack: wait flag.
// s0 slot, s1 pack, s2 header entry, s7 body entry; the slot's entry sets
// s3 header buffer, s4 its capacity, s5 SPU RAM address, s6 body capacity.
HW_ALIAS_BODY(80012504, kSetLoadStepEntry, HW_NO_FLAGS,
              hw_call(kDiagnosticPrint).with_args(2),
              hw_entry(kBankEntry0), hw_entry(kBankEntry1), hw_entry(kBankEntry2), hw_store_site(0x800125ACu),
              hw_entry(kBankEntry3), hw_entry(kBankEntry4),
              hw_call(kPackEntrySize).with_args(2),
              hw_call(kDiagnosticPrint).with_args(3),
              hw_call(kDiagnosticPrint),
              hw_call(kPackEntrySize).with_args(2),
              hw_call(kDiagnosticPrint).with_args(3),
              hw_call(kDiagnosticPrint),
              hw_call(kPackEntryData).with_args(2),
              hw_call(kUnpackImage).with_args(2),
              hw_call(kSndReleaseToneBank).with_args(1),
              hw_call(kSndRegisterToneBank).with_args(3),
              hw_call(kDiagnosticPrint).with_args(1),
              hw_call(kPackEntryData).with_args(2),
              hw_call(kSpuSendBankBody).with_args(2),
              hw_call(kDiagnosticPrint).with_args(1),
              hw_call(kSpuTransferState).with_args(1))
HW_ALIAS_BODY_HEAD(psx_alias_body_80012504) {
  HW_ALIAS_BEGIN(psx_alias_body_80012504);
  hw_frame_open(ctx, kBankFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s7] = r[a3];
  hw_cycles(ctx, 6);  // est: four moves, the compare, its branch
  if (r[s0] > kLastSlot) {
    r[a0] = kBankSlotFormat;
    r[a1] = r[s0];
    hw_cycles(ctx, 3);  // est: the format's halves, the call's delay slot
    HW_CALL(0, kDiagnosticPrint);
    goto refused;
  }
  r[v0] = hw_lw(ctx, kBankTable + 4 * r[s0], v0);
  hw_cycles(ctx, 4);  // est: the index, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kBankEntry0);
  bank_slot(ctx, 17952, 6144, 0x1010, 8192);
  goto sizes;
  HW_ENTRY_AT(kBankEntry1);
  bank_slot(ctx, 24096, 10304, 0x3010, 131072);
  goto sizes;
  HW_ENTRY_AT(kBankEntry2);
  bank_slot(ctx, 34400, 4128, 0x23010, 47360);
  goto sizes;
  HW_ENTRY_AT(kBankEntry3);
  bank_slot(ctx, 38528, 4128, 0x2E910, 47360);
  goto sizes;
  HW_ENTRY_AT(kBankEntry4);
  bank_slot(ctx, 42656, 8192, 0x3A210, 249856);

sizes:
  r[s2] &= 0xFFFFu;
  r[a0] = r[s2];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the mask, the arguments
  HW_CALL(7, kPackEntrySize);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[s4] < r[v0]) {
    r[a0] = kHeaderSizeFormat;
    r[a1] = r[v0];
    r[a2] = r[s4];
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(8, kDiagnosticPrint);
    r[a0] = kBankWhichFormat;
    r[a1] = r[s0];
    r[a2] = r[s1];
    r[a3] = hw_lw(ctx, r[sp] + kBankFrame.size + 16, a3);
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(9, kDiagnosticPrint);
    goto refused;
  }
  r[s7] &= 0xFFFFu;
  r[a0] = r[s7];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the mask, the arguments
  HW_CALL(10, kPackEntrySize);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[s6] < r[v0]) {
    r[a0] = kBodySizeFormat;
    r[a1] = r[v0];
    r[a2] = r[s6];
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(11, kDiagnosticPrint);
    r[a0] = kBankWhichFormat;
    r[a1] = r[s0];
    r[a2] = r[s1];
    r[a3] = hw_lw(ctx, r[sp] + kBankFrame.size + 16, a3);
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(12, kDiagnosticPrint);
    goto refused;
  }
  r[a0] = r[s2];
  r[a1] = r[s1];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(13, kPackEntryData);
  r[a0] = r[v0];
  r[a1] = r[s3];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(14, kUnpackImage);
  // The bank's id is its slot: the library must hand that id back.
  r[fp] = hw_sext16(r[s0]);
  r[a0] = r[fp];
  hw_cycles(ctx, 3);  // est: the shift pair, the argument
  HW_CALL(15, kSndReleaseToneBank);
  r[a0] = r[s3];
  r[a1] = r[fp];
  r[a2] = r[s5];
  hw_cycles(ctx, 3);  // est: the arguments
  HW_CALL(16, kSndRegisterToneBank);
  hw_cycles(ctx, 4);  // est: the shift pair, the compare, its branch
  if (hw_sext16(r[v0]) != r[s0]) {
    r[a0] = kBankOpenFormat;
    hw_cycles(ctx, 2);  // est: the format's halves
    HW_CALL(17, kDiagnosticPrint);
    goto refused;
  }
  r[a0] = r[s7];
  r[a1] = r[s1];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(18, kPackEntryData);
  r[a0] = r[v0];
  r[a1] = r[fp];
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(19, kSpuSendBankBody);
  hw_cycles(ctx, 4);  // est: the shift pair, the compare, its branch
  if (hw_sext16(r[v0]) != r[s0]) {
    r[a0] = kBankSendFormat;
    hw_cycles(ctx, 2);  // est: the format's halves
    HW_CALL(20, kDiagnosticPrint);
    goto refused;
  }
  r[v0] = hw_lw(ctx, r[sp] + kBankFrame.size + 16, v0);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (r[v0] != 0) {
    r[a0] = 1;
    hw_cycles(ctx, 1);  // est: the argument
    HW_CALL(21, kSpuTransferState);
  }
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  goto done;

refused:
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kBankFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_ALIAS_THUNK(80012568, 80012504)
HW_ALIAS_THUNK(80012504, 80012504)
HW_ALIAS_THUNK(80012580, 80012504)
HW_ALIAS_THUNK(80012598, 80012504)
HW_ALIAS_THUNK(800125B8, 80012504)
HW_ALIAS_THUNK(800125D8, 80012504)

HW_PART_END(game_sound_requests_sound_start_and_loaders)
