// The controller library's start-up: the set-up with the game's two receive
// buffers, the filling of the routine slots with the clearing of both port
// records, the start and stop of the vertical-blank poll (the library's
// interrupt-chain record at priority 2, the kernel's own vertical-blank
// acknowledge switched off and on) and the reset of one port record.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_library_data_and_startup)

namespace {
using namespace pad_record;
constexpr uint32_t kIStatPtrStartup = 0x800A64F4u;  // word: the interrupt status word's address
constexpr uint32_t kChainRecord = 0x800A657Cu;      // the library's interrupt-chain record
constexpr uint32_t kChainPriority = 2;
constexpr uint32_t kRecordsBytes = 2 * kSize;
constexpr uint32_t kReply0 = 0x800EB080u, kReply1 = 0x800EB0A3u, kTransmit0 = 0x800EB0C8u,
                   kTransmit1 = 0x800EB0EBu;
constexpr uint32_t kVblankCounter = 3;
constexpr hw::Frame kSetupFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kSlotsFrame{24, {{ra, 16}}};
constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kStopFrame{24, {{ra, 16}}};

// The game buffer marked empty, the record's sub-record word and self
// address, the actuator map cleared (step 4 of the set-up, per record).
void prepare_record(CPUState* ctx, uint32_t rec) {
  hw_sw(ctx, rec + kSubRecords, 0);
  hw_sw(ctx, rec + kSelf, rec);
  const uint32_t buffer = hw_lw(ctx, rec + kGameBuffer, hw::regs::v1);
  hw_sb(ctx, buffer, 0xFFu);
  hw_sb(ctx, buffer + 1, 0);
  for (uint32_t i = 0; i < kPositions; i++) hw_sb(ctx, rec + kActuatorMap + i, 0xFFu);
  hw_cycles(ctx, 12);  // est: two stores, the constant, two byte stores, six map stores, the address
}
}  // namespace

// Start polling: the chain record re-queued, the vertical blank acknowledged
// and enabled, the kernel's own acknowledge switched off, both records reset.
HW_GAME(800956C4, kPadLibStopPolling, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kC0Call03).with_args(2), hw_call(kC0Call02).with_args(2), hw_call(kC0Call0A).with_args(2),
        hw_call(kExitCritical).with_args(0), hw_call_reg(), hw_call_reg())
HW_BODY(func_800956C4) {
  HW_BEGIN(func_800956C4);
  hw_frame_open(ctx, kStartFrame);
  hw_sw(ctx, kPadLibStarted, 0);
  hw_cycles(ctx, 4);  // est: the address half, the store, the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[a0] = kChainPriority;
  r[a1] = kChainRecord;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(1, kC0Call03);
  r[a0] = kChainPriority;
  r[a1] = kChainRecord;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(2, kC0Call02);
  r[v1] = hw_lw(ctx, kIStatPtrStartup, v1);
  r[v0] = 0xFFFFFFFEu;
  hw_sw(ctx, r[v1], r[v0]);
  r[v0] = hw_lw(ctx, r[v1] + pad_io::kIMaskOffset, v0) | pad_io::kLineVblank;
  hw_sw(ctx, r[v1] + pad_io::kIMaskOffset, r[v0]);
  r[a0] = kVblankCounter;
  r[a1] = 0;
  hw_cycles(ctx, 10);  // est: the address half, the constant, the store, the or, the store, the arguments, the call and its slot
  HW_CALL(3, kC0Call0A);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kExitCritical);
  r[v0] = hw_lw(ctx, kPadLibSlotResetRecord, v0);
  r[a0] = hw_lw(ctx, kPadLibRecordBase, a0);
  hw_cycles(ctx, 4);  // est: the addresses' halves, the call and its delay slot
  HW_CALL_REG(5, r[v0]);
  r[v1] = hw_lw(ctx, kPadLibSlotResetRecord, v1);
  r[a0] = hw_lw(ctx, kPadLibRecordBase, a0) + kSize;
  hw_cycles(ctx, 5);  // est: the addresses' halves, the addition, the call and its delay slot
  HW_CALL_REG(6, r[v1]);
  hw_sw(ctx, kPadLibAboveRange, 0);
  hw_sw(ctx, kPadLibBelowRange, 0);
  r[v0] = 1;
  hw_sw(ctx, kPadLibStarted, r[v0]);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 7);  // est: the addresses' halves, three stores, the result, the return
  HW_RETURN();
  HW_END();
}

// Stop polling: the kernel acknowledges the vertical blank again and the
// chain record leaves the chain; the flag, the mask and the records stay.
HW_GAME(80095790, kPadLibSetup, HW_NO_RESULT, hw_call(kEnterCritical).with_args(0),
        hw_call(kC0Call0A).with_args(2), hw_call(kC0Call03).with_args(2), hw_call(kExitCritical).with_args(0))
HW_BODY(func_80095790) {
  HW_BEGIN(func_80095790);
  hw_frame_open(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[a0] = kVblankCounter;
  r[a1] = 1;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(1, kC0Call0A);
  r[a0] = kChainPriority;
  r[a1] = kChainRecord;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(2, kC0Call03);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Set-up with the game's buffers (a0 for record 0, a1 for record 1): both
// game buffers read "no controller", both actuator maps empty.
HW_GAME(800957D4, kPadLibSetupSlots, HW_NO_FLAGS, hw_call(kPadLibSetupSlots).with_args(0))
HW_BODY(func_800957D4) {
  HW_BEGIN(func_800957D4);
  hw_frame_open(ctx, kSetupFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sw(ctx, kPadLibStarted, 0);
  hw_sw(ctx, kPadLibMultiSlotRequest, 0);
  hw_cycles(ctx, 7);  // est: two moves, the address halves, two stores, the call and its delay slot
  HW_CALL(0, kPadLibSetupSlots);
  r[v0] = hw_lw(ctx, kPadLibRecordBase, v0);
  hw_sw(ctx, r[v0] + kGameBuffer, r[s0]);
  hw_sw(ctx, r[v0] + kSize + kGameBuffer, r[s1]);
  hw_cycles(ctx, 3);  // est: the address half, two stores
  prepare_record(ctx, r[v0]);
  prepare_record(ctx, r[v0] + kSize);
  r[v0] = 1;
  hw_sw(ctx, kPadLibStarted, r[v0]);
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 4);  // est: the result, the address half, the store, the return
  HW_RETURN();
  HW_END();
}

// The routine slots and both records: the records cleared, their buffers
// named, every slot filled, the record base stored.
HW_GAME(80095884, kPadLibResetRecord, HW_NO_RESULT, hw_call(kCardLibZeroFill).with_args(2))
HW_BODY(func_80095884) {
  HW_BEGIN(func_80095884);
  hw_frame_open(ctx, kSlotsFrame);
  r[a0] = kPadLibRecords;
  r[a1] = kRecordsBytes;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(0, kCardLibZeroFill);
  hw_sw(ctx, kPadLibRecords + kReplyBuffer, kReply0);
  hw_sw(ctx, kPadLibRecords + kTransmitBuffer, kTransmit0);
  hw_sw(ctx, kPadLibRecords + kSize + kReplyBuffer, kReply1);
  hw_sw(ctx, kPadLibRecords + kSize + kTransmitBuffer, kTransmit1);
  hw_sw(ctx, kPadLibSlotPortFinish, kPadLibPortFinish);
  hw_sw(ctx, kPadLibSlotResetRecord, kPadLibResetRecord);
  hw_sw(ctx, kPadLibSlotTransmitByte, kPadLibTransmitByte);
  hw_sw(ctx, kPadLibSlotPowerAllocate, kPadLibPowerAllocate);
  hw_sw(ctx, kPadLibSlotPortRecord, kPadLibPortRecord);
  hw_sw(ctx, kPadLibSlotCommandChooser, kPadLibCommandChooser);
  hw_sw(ctx, kPadLibSlotRequestGate, kPadLibRequestGate);
  hw_sw(ctx, kPadLibSlotReplyProcess, kPadLibReplyProcess);
  hw_sw(ctx, kPadLibSlotCommandLatch, kPadLibCommandLatch);
  hw_sw(ctx, kPadLibRecordBase, kPadLibRecords);
  hw_frame_close(ctx, kSlotsFrame);
  hw_cycles(ctx, 40);  // est: fourteen values of two halves, fourteen stores, the address halves, the return
  HW_RETURN();
  HW_END();
}

// Reset one record (a0): only a record whose device state is known changes.
HW_GAME(80095974, kPadLibPortFinish, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80095974) {
  HW_BEGIN(func_80095974);
  r[v0] = hw_lbu(ctx, r[a0] + kDeviceState, v0);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the test and its delay slot
  if (r[v0] != 0) {
    hw_sb(ctx, r[a0] + kDeviceState, 0);
    hw_sb(ctx, r[a0] + kPhase, 0);
    hw_sb(ctx, r[a0] + kModeCount, 0);
    hw_sb(ctx, r[a0] + kCurrentMode, 0);
    hw_sb(ctx, r[a0] + kActuatorEntries, 0);
    hw_sb(ctx, r[a0] + kBlockEntries, 0);
    hw_sh(ctx, r[a0] + kCapability, 0);
    hw_sw(ctx, r[a0] + kStepCommand, 0);
    hw_sw(ctx, r[a0] + kStepReply, 0);
    hw_sw(ctx, r[a0] + kTable1, 0);
    hw_sw(ctx, r[a0] + kTable2, 0);
    hw_sw(ctx, r[a0] + kTable3, 0);
    r[v1] = 0xFFu;
    for (uint32_t i = 0; i < kPositions; i++) hw_sb(ctx, r[a0] + kActuatorMap + i, r[v1]);
    hw_cycles(ctx, 19);  // est: twelve stores, the constant, six map stores
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_library_data_and_startup)
