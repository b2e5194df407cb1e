#pragma once
// The sequencer's shared layout: the offsets of SequenceRecord (176 bytes;
// record i of slot s at the word kSeqSlotTable + 4 x s, + 176 x i), its flag
// bits, and the record address and owner id every sequencer routine forms.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace seq_record {

inline constexpr uint32_t kSize = 176;

// SequenceRecord fields.
inline constexpr uint32_t kReadPos = 0, kDataStart = 4, kRestartCopy = 8, kRepeatStart = 12, kRepeatEnd = 16,
                          kPlayState = 20, kRunningStatus = 22, kChannel = 23, kPassByte = 28, kPasses = 32,
                          kPassesDone = 33, kNextSlot = 34, kNextIndex = 35, kChannelPan = 39, kChannelMap = 55,
                          kVolumeRampTotal = 72, kVolumeRampDone = 74, kTempoInterval = 78, kResolution = 80,
                          kDivider = 82, kStep = 84, kStepReset = 86, kVolumeLeft = 88, kVolumeRight = 90,
                          kVolumeCopyLeft = 92, kVolumeCopyRight = 94, kChannelLevels = 96, kDueReset = 132,
                          kElapsed = 136, kTempoReset = 140, kDue = 144, kTempo = 148, kFlags = 152,
                          kVolumeRampLength = 156, kVolumeRampElapsed = 160, kTempoRampCalls = 168,
                          kTempoRampTarget = 172;

// Flag word bits.
inline constexpr uint32_t kPlaying = 0x1, kPauseRequest = 0x2, kStopRequest = 0x4, kResumeRequest = 0x8,
                          kVolumeRamp = 0x10, kVolumeRamp2 = 0x20, kTempoRamp = 0x40, kTempoRamp2 = 0x80,
                          kFlag100 = 0x100, kLastPassEnded = 0x200, kRepeatSet = 0x400;

// Record (slot, index): the slot's table word + 176 x index; both numbers are
// the low 16 bits of the arguments, sign-extended. Never checked.
static inline uint32_t address(CPUState* ctx, uint32_t slot, uint32_t index) {
  const uint32_t base = hw_lw(ctx, game_symbols::kSeqSlotTable + 4 * hw_sext16(slot), hw::regs::v0);
  hw_cycles(ctx, 6);  // est: the slot's shift and table address, the multiply by 176 in shifts and adds
  return base + hw_sext16(index) * kSize;
}

// The owner id of record (slot, index): (index << 8) | slot, sign-extended
// from 16 bits.
constexpr uint32_t owner_id(uint32_t slot, uint32_t index) { return hw_sext16((index << 8) | (slot & 0xFFFFu)); }

// A flag change: a read of the whole word, a mask, a write of the whole word.
static inline void clear_flags(CPUState* ctx, uint32_t record, uint32_t bits) {
  const uint32_t f = hw_lw(ctx, record + kFlags, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the mask's complement and the and
  hw_sw(ctx, record + kFlags, f & ~bits);
}
static inline void set_flags(CPUState* ctx, uint32_t record, uint32_t bits) {
  const uint32_t f = hw_lw(ctx, record + kFlags, hw::regs::v0);
  hw_cycles(ctx, 1);  // est: the or
  hw_sw(ctx, record + kFlags, f | bits);
}

}  // namespace seq_record
