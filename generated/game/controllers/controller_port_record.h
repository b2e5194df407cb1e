#pragma once
// The controller library's port record (ControllerPortRecord, 240 bytes;
// record 0 serves port byte 0x00, record 1 port byte 0x10, at kPadLibRecords
// + 240 x index), its configuration phases and device states, and the serial
// port 0 and interrupt-controller offsets the library's interrupt-time
// routines use through the address words of its data. The library's shared
// words are in the game's symbol header.
#include <cstdint>

#include "handwritten/authoring.h"

namespace pad_record {

inline constexpr uint32_t kSize = 240;

// ControllerPortRecord fields.
inline constexpr uint32_t kTable1 = 0x00, kTable2 = 0x04, kTable3 = 0x08, kSubRecords = 0x0C, kSelf = 0x10,
                          kStepCommand = 0x14, kStepReply = 0x18, kMapRequest = 0x20, kConfigArgument = 0x24,
                          kActuatorData = 0x28, kCommandArgs = 0x2C, kGameBuffer = 0x30, kActuatorCount = 0x34,
                          kReplyLength = 0x35, kCommandArgCount = 0x36, kCommand = 0x37, kCommandInUse = 0x38,
                          kIdleFlag = 0x39, kReplyBuffer = 0x3C, kTransmitBuffer = 0x40, kReplyIndex = 0x44,
                          kPosition = 0x45, kPhase = 0x46, kInfoIndex = 0x47, kBlockRemaining = 0x48,
                          kDeviceState = 0x49, kMissesInRow = 0x4A, kMisses = 0x4C, kHold = 0x50,
                          kRequestedMode = 0x51, kRequestedLock = 0x52, kModeUnchanged = 0x53,
                          kEnableFlags = 0x57, kActuatorMap = 0x5D, kTableArea = 0x63, kModeCount = 0xE3,
                          kCurrentMode = 0xE4, kCapability = 0xE6, kDeviceType = 0xE8, kActuatorEntries = 0xE9,
                          kBlockEntries = 0xEA, kInfoScratch = 0xEB, kBlockTotal = 0xEC, kLastAnswer = 0xEE;
inline constexpr uint32_t kPositions = 6;  // actuator map positions, enable flags

// Configuration phases (+0x46).
inline constexpr uint32_t kPhaseNone = 0x00, kPhaseEnter = 0x01, kPhaseFirstStep = 0x02, kPhaseLeave = 0xFE,
                          kPhaseDone = 0xFF;
// The identification byte of a reply given in configuration mode.
inline constexpr uint32_t kConfigModeId = 0xF3;

// The idle test of a record or sub-record (v1 scratch): nothing queued or in
// use, its own record or one without the idle flag, and a controller in its
// game buffer. The device-state query folds the state on its negation.
static inline bool record_idle(CPUState* ctx, uint32_t rec) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::v1] = hw_lbu(ctx, rec + kCommand, hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[hw::regs::v1] != 0) return false;
  r[hw::regs::v1] = hw_lbu(ctx, rec + kCommandInUse, hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[hw::regs::v1] != 0) return false;
  r[hw::regs::v1] = hw_lw(ctx, rec + kSelf, hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[hw::regs::v1] != rec) {
    r[hw::regs::v1] = hw_lbu(ctx, rec + kIdleFlag, hw::regs::v1);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[hw::regs::v1] != 0) return false;
  }
  r[hw::regs::v1] = hw_lw(ctx, rec + kGameBuffer, hw::regs::v1);
  r[hw::regs::v1] = hw_lbu(ctx, r[hw::regs::v1], hw::regs::v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  return r[hw::regs::v1] == 0;
}

}  // namespace pad_record

namespace pad_io {

// Serial port 0's registers from the block the library's address word names.
inline constexpr uint32_t kData = 0, kStatus = 4, kMode = 8, kControl = 10, kBaud = 14;
inline constexpr uint32_t kStatusTxReady = 0x0001, kStatusReceived = 0x0002, kStatusAckLine = 0x0080,
                          kStatusIrq = 0x0200;
inline constexpr uint32_t kControlSelect = 0x0002, kControlAcknowledge = 0x0010;
inline constexpr uint32_t kBaudNormal = 0x0088, kBaudFast = 0x0022;
// The interrupt controller: status word, mask word after it.
inline constexpr uint32_t kIMaskOffset = 4;
inline constexpr uint32_t kLineVblank = 0x01, kLineSio = 0x80;
inline constexpr uint32_t kAckSioLine = 0xFFFFFF7Fu;
// Root counter 2, read at its fixed addresses.
inline constexpr uint32_t kTimer2Count = 0x1F801120u, kTimer2Mode = 0x1F801124u, kTimer2Target = 0x1F801128u;
inline constexpr uint32_t kTimer2ClockDiv8 = 0x0200;

}  // namespace pad_io
