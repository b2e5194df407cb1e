#pragma once
// The sound library's voice tables: VoiceStateRecord (56 bytes, voice v at
// kVoiceStates + 56 x v), VoicePendingRecord (16 bytes at kVoicePending +
// 16 x v) with its update-flag byte, the voice-mask pairs, VoiceSetRequest
// (64 bytes, built on the stack for the voice attribute writer), the
// ReverbSetRequest fields, and the note-on context's fields (offsets from
// kNoteContext).
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace voice_tables {

using namespace game_symbols;

inline constexpr uint32_t kVoices = 24, kStateSize = 56, kPendingSize = 16;

// VoiceStateRecord fields.
inline constexpr uint32_t kWaveform = 0, kField2 = 2, kKeyedPitch = 4, kEnvelopeCopy = 6, kField8 = 8, kPan = 10,
                          kField12 = 12, kNote = 14, kOwner = 16, kToneBlock = 18, kProgram = 20, kTone = 22,
                          kBank = 24, kState = 29, kNotify1 = 30, kField32 = 32, kField34 = 34, kField36 = 36,
                          kField38 = 38, kNotify2 = 42, kField44 = 44, kField46 = 46, kField48 = 48, kField50 = 50,
                          kVolume = 54;
// Voice states.
inline constexpr uint32_t kFree = 0, kNoteOwned = 1, kNoiseVoice = 2;
// The owner id of a voice started directly, not by a sequence.
inline constexpr uint32_t kDirectOwner = 33;

// VoicePendingRecord fields and the update-flag bits that send them.
inline constexpr uint32_t kPendLeft = 0, kPendRight = 2, kPendPitch = 4, kPendStart = 6, kPendEnv1 = 8, kPendEnv2 = 10;
inline constexpr uint32_t kSendVolume = 0x1, kSendPitch = 0x4, kSendStart = 0x8, kSendEnvelope = 0x10;

// Voice-mask pairs: the first halfword voices 0-15, the second 16-23.
inline constexpr uint32_t kKeyOnLo = kVoiceKeyMasks, kKeyOnHi = kVoiceKeyMasks + 2, kReverbLo = kVoiceKeyMasks + 4,
                          kReverbHi = kVoiceKeyMasks + 6, kNoiseLo = kVoiceKeyMasks + 8, kNoiseHi = kVoiceKeyMasks + 10,
                          kKeyOffLo = kVoiceKeyOffMask, kKeyOffHi = kVoiceKeyOffMask + 2;

// VoiceSetRequest fields and attribute bits.
inline constexpr uint32_t kReqVoices = 0, kReqMask = 4, kReqLeft = 8, kReqRight = 10, kReqPitch = 20, kReqStart = 28,
                          kReqEnv1 = 58, kReqEnv2 = 60;
inline constexpr uint32_t kAttrLeft = 0x1, kAttrRight = 0x2, kAttrPitch = 0x10, kAttrStart = 0x80, kAttrEnv1 = 0x20000,
                          kAttrEnv2 = 0x40000;

// ReverbSetRequest fields.
inline constexpr uint32_t kRevMask = 0, kRevMode = 4, kRevLeft = 8, kRevRight = 10;

// Note-on context fields, by address.
inline constexpr uint32_t kCtxMono = kNoteContext + 0, kCtxProgramSlots = kNoteContext + 2,
                          kCtxPrograms = kNoteContext + 4, kCtxBankHeader = kNoteContext + 12,
                          kCtxTones = kNoteContext + 16, kCtxVoiceCount = kNoteContext + 20,
                          kCtxWord24 = kNoteContext + 24, kCtxProgramByte0 = kNoteContext + 32,
                          kCtxBank = kNoteContext + 33, kCtxNote = kNoteContext + 34, kCtxFine = kNoteContext + 35,
                          kCtxNoteVolume = kNoteContext + 36, kCtxNotePan = kNoteContext + 37,
                          kCtxProgram = kNoteContext + 38, kCtxToneBlock = kNoteContext + 39,
                          kCtxProgramVolume = kNoteContext + 42, kCtxProgramPan = kNoteContext + 43,
                          kCtxTone = kNoteContext + 44, kCtxToneVolume = kNoteContext + 45,
                          kCtxTonePan = kNoteContext + 46, kCtxToneByte0 = kNoteContext + 47,
                          kCtxCentre = kNoteContext + 48, kCtxFineShift = kNoteContext + 49,
                          kCtxToneFlags = kNoteContext + 50, kCtxOwner = kNoteContext + 52,
                          kCtxWaveform = kNoteContext + 54, kCtxVoice = kNoteContext + 56;

// Program records are 16 bytes, tone records 32.
inline constexpr uint32_t kProgramSize = 16, kToneSize = 32;

constexpr uint32_t state(uint32_t v) { return kVoiceStates + kStateSize * v; }
constexpr uint32_t pending(uint32_t v) { return kVoicePending + kPendingSize * v; }

// A voice's bit in the first and the second halfword of a pair.
constexpr uint32_t bit_lo(uint32_t v) { return v < 16 ? 1u << v : 0u; }
constexpr uint32_t bit_hi(uint32_t v) { return v < 16 ? 0u : 1u << ((v - 16) & 31); }

// A halfword of a mask pair changed by a read, a change and a write.
static inline void or_half(CPUState* ctx, uint32_t addr, uint32_t bits) {
  const uint32_t v = hw_lhu(ctx, addr, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the or and the store
  hw_sh(ctx, addr, v | bits);
}
static inline void clear_half(CPUState* ctx, uint32_t addr, uint32_t bits) {
  const uint32_t v = hw_lhu(ctx, addr, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the complement, the and and the store
  hw_sh(ctx, addr, v & ~bits);
}

}  // namespace voice_tables
