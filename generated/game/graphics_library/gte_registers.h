#pragma once
// The GTE registers and command words the geometry library uses, by the
// numbers MTC2/MFC2 (data) and CTC2/CFC2 (control) take.
#include <cstdint>

#include "handwritten/authoring.h"

namespace gte_reg {

// Data registers.
inline constexpr uint32_t kVxy0 = 0, kVz0 = 1, kVxy1 = 2, kVz1 = 3, kVxy2 = 4, kVz2 = 5;
inline constexpr uint32_t kRgbc = 6, kOtz = 7;
inline constexpr uint32_t kIr0 = 8, kIr1 = 9, kIr2 = 10, kIr3 = 11;
inline constexpr uint32_t kSxy0 = 12, kSxy1 = 13, kSxy2 = 14;
inline constexpr uint32_t kRgb0 = 20, kRgb1 = 21, kRgb2 = 22;
inline constexpr uint32_t kMac0 = 24, kMac1 = 25, kMac2 = 26, kMac3 = 27;
inline constexpr uint32_t kLzcs = 30, kLzcr = 31;

// Control registers.
inline constexpr uint32_t kRotation = 0;     // 0-4
inline constexpr uint32_t kBackRed = 13, kBackGreen = 14, kBackBlue = 15;
inline constexpr uint32_t kLightColour = 16;  // 16-20
inline constexpr uint32_t kFarRed = 21, kFarGreen = 22, kFarBlue = 23;
inline constexpr uint32_t kOfx = 24, kOfy = 25, kH = 26, kDqa = 27, kDqb = 28, kZsf3 = 29, kZsf4 = 30;
inline constexpr uint32_t kFlag = 31;
inline constexpr uint32_t kFlagError = 0x80000000u;  // FLAG bit 31, the error summary

// Command words.
inline constexpr uint32_t kRtps = 0x180001u, kRtpt = 0x280030u, kNclip = 0x1400006u;
inline constexpr uint32_t kAvsz3 = 0x158002Du, kAvsz4 = 0x168002Eu;
inline constexpr uint32_t kNccs = 0x108041Bu, kNcct = 0x118043Fu, kGpf = 0x198003Du;
inline constexpr uint32_t kMvmvaIr = 0x41E012u;         // rotation x IR, no shift
inline constexpr uint32_t kMvmvaIrShifted = 0x49E012u;  // rotation x IR, >> 12
inline constexpr uint32_t kMvmvaV0Shifted = 0x486012u;  // rotation x V0, >> 12

// IR1-IR3 into three guest registers.
inline void read_ir(CPUState* ctx, unsigned a, unsigned b, unsigned c) {
  ctx->gpr[a] = hw_mfc2(ctx, kIr1, a);
  ctx->gpr[b] = hw_mfc2(ctx, kIr2, b);
  ctx->gpr[c] = hw_mfc2(ctx, kIr3, c);
  hw_cycles(ctx, 3);  // est: three mfc2
}

}  // namespace gte_reg
