// The CD-ROM core's initialisation, controller reset and CD audio set-up:
// the library's start (banner, state and hooks cleared, the line handler
// installed, pending interrupts flushed, the controller reset, then the drive
// initialised by commands 0x01, 0x0A and 0x0C), the reset after a failure,
// the sound processor's CD volumes with straight-through mixing, and the
// writer of a mixing block.
//
// Timing basis: the described steps (120, 53, 60 and 34 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_cd_initialisation)

namespace {
using namespace cd_library_state;
constexpr uint32_t kBannerText = 0x80011C44u, kBannerFormat = 0x80011C50u;
constexpr uint32_t kCdLine = 2;
constexpr uint32_t kGetStatus = 0x01, kInitDrive = 0x0A, kDemute = 0x0C;
constexpr uint32_t kCommonDelay = 0x1325u;
// Sound processor registers, from its base.
constexpr uint32_t kMainLeft = 0x180, kMainRight = 0x182, kControl = 0x1AA, kCdLeft = 0x1B0, kCdRight = 0x1B2,
                   kCurrentLeft = 0x1B8, kCurrentRight = 0x1BA;
constexpr uint32_t kFullVolume = 0x3FFF, kSpuOnCdIn = 0xC001;
constexpr uint32_t kApplyVolumes = 0x20;
constexpr hw::Frame kInitFrame{24, {{ra, 16}}};
constexpr hw::Frame kAudioFrame{8, {}};

// The controller reset's stores, in order: the data-end state 0, the data
// state from it, the command state 2, index 0, request register 0, the
// common-delay register.
void reset_stores(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 1);  // est: the address half
  hw_sb(ctx, kDataEndState, 0);
  r[v0] = hw_lbu(ctx, kDataEndState, v0);
  hw_sb(ctx, kDataState, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the state, its store
  hw_sb(ctx, kCommandState, cd_result::kComplete);
  port_write(ctx, kIndexPort, 0, v0);
  port_write(ctx, kPort3, 0, v0);
  r[v1] = hw_lw(ctx, kCommonDelayPort, v1);
  r[v0] = kCommonDelay;
  hw_cycles(ctx, 3);  // est: the address half, the value, the store
  hw_sw(ctx, r[v1], r[v0]);
}
// A command issued and waited for: (command, no parameters, no result
// block, wait for the acknowledge).
void issue_args(CPUState* ctx, uint32_t command) {
  uint32_t* const r = ctx->gpr;
  r[a0] = command;
  r[a1] = 0;
  r[a2] = 0;
  r[a3] = 0;
  hw_cycles(ctx, 5);  // est: the four arguments, the call
}
// A mixing block at `block` to the controller: index 2, bytes 0 and 1 to
// ports 2 and 3; index 3, bytes 2 and 3 to ports 1 and 2; apply. The
// controller is left at index 3.
void write_mix(CPUState* ctx, uint32_t block) {
  port_write(ctx, kIndexPort, 2, v0);
  port_write(ctx, kPort2, hw_lbu(ctx, block + 0, hw::regs::v1), v0);
  port_write(ctx, kPort3, hw_lbu(ctx, block + 1, hw::regs::v1), v0);
  port_write(ctx, kIndexPort, 3, v0);
  port_write(ctx, kPort1, hw_lbu(ctx, block + 2, hw::regs::v1), v0);
  port_write(ctx, kPort2, hw_lbu(ctx, block + 3, hw::regs::v1), v0);
  port_write(ctx, kPort3, kApplyVolumes, v0);
}
}  // namespace

// The interrupt flush: while the cause bits of port 3 (index 1) are not 0,
// acknowledge them and enable the interrupts, then look again.
#define CD_INTERRUPT_FLUSH()                                                  \
  port_write(ctx, kIndexPort, 1, v0);                                         \
  r[v1] = port_read(ctx, kPort3, v1) & 7u;                                    \
  hw_cycles(ctx, 3); /* est: the mask, the test and its delay slot */         \
  while (r[v1] != 0) {                                                        \
    port_write(ctx, kIndexPort, 1, v0);                                       \
    port_write(ctx, kPort3, 7, v0);                                           \
    port_write(ctx, kPort2, 7, v0);                                           \
    r[v1] = port_read(ctx, kPort3, v1) & 7u;                                  \
    hw_cycles(ctx, 3); /* est: the mask, the branch back and its delay slot */ \
    HW_LOOP_SAFE_POINT();                                                     \
  }

// The mixing block at a0 to the controller; 0.
HW_GAME(80083F38, kCdResetController, HW_LEAF)
HW_BODY(func_80083F38) {
  HW_BEGIN(func_80083F38);
  write_mix(ctx, r[a0]);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// Reset after a failure: the flush, then the reset's stores (v0 is left
// holding 0x1325).
HW_GAME(80083FC0, kCdAudioSetUp, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80083FC0) {
  HW_BEGIN(func_80083FC0);
  CD_INTERRUPT_FLUSH()
  reset_stores(ctx);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// CD audio: the main volume set only when found silent on both sides, the
// CD input volumes and the control register, then the block 80 00 80 00
// (the CD's left into the left output, its right into the right). 0.
HW_GAME(80084094, kCdHookSetUp, HW_LEAF)
HW_BODY(func_80084094) {
  HW_BEGIN(func_80084094);
  hw_frame_open(ctx, kAudioFrame);
  r[a0] = hw_lw(ctx, kSpuBase, a0);
  r[v0] = hw_lhu(ctx, r[a0] + kCurrentLeft, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lhu(ctx, r[a0] + kCurrentRight, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) {
      hw_cycles(ctx, 2);  // est: the volume's halves
      hw_sh(ctx, r[a0] + kMainLeft, kFullVolume);
      hw_sh(ctx, r[a0] + kMainRight, kFullVolume);
      hw_cycles(ctx, 2);  // est: the two stores
    }
  }
  hw_cycles(ctx, 2);  // est: the volume's halves
  hw_sh(ctx, r[a0] + kCdLeft, kFullVolume);
  hw_sh(ctx, r[a0] + kCdRight, kFullVolume);
  hw_cycles(ctx, 4);  // est: two stores, the control's halves
  hw_sh(ctx, r[a0] + kControl, kSpuOnCdIn);
  hw_sb(ctx, r[sp] + 2, 0x80);
  hw_sb(ctx, r[sp] + 0, 0x80);
  hw_sb(ctx, r[sp] + 3, 0);
  hw_sb(ctx, r[sp] + 1, 0);
  hw_cycles(ctx, 6);  // est: the store, the constant, four stores
  write_mix(ctx, r[sp]);
  r[v0] = 0;
  hw_frame_close(ctx, kAudioFrame);
  hw_cycles(ctx, 1);  // est: the result
  HW_RETURN();
  HW_END();
}

// The library's start: 0 with the drive initialised, -1 when command 0x0A or
// 0x0C failed or the final completion wait did not find state 2. The two
// status commands' results are ignored.
HW_GAME(800841D0, kCdWaitTransfer, HW_NO_FLAGS, hw_call(kStringOutput).with_args(1),
        hw_call(kGameFormattedPrint).with_args(2), hw_call(kIrqCallStart).with_args(0),
        hw_call(kIrqCallSetHandler).with_args(2), hw_call(kCdIssueCommand), hw_call(kCdIssueCommand),
        hw_call(kCdIssueCommand), hw_call(kCdIssueCommand), hw_call(kCdWaitCompletion).with_args(2))
HW_BODY(func_800841D0) {
  HW_BEGIN(func_800841D0);
  hw_frame_open(ctx, kInitFrame);
  r[a0] = kBannerText;
  hw_cycles(ctx, 3);  // est: the text's halves, the call
  HW_CALL(0, kStringOutput);
  r[a0] = kBannerFormat;
  r[a1] = kBanner;
  hw_cycles(ctx, 5);  // est: the two addresses' halves, the call
  HW_CALL(1, kGameFormattedPrint);
  hw_sb(ctx, kLastCommand, 0);
  hw_sb(ctx, kModeByte, 0);
  hw_sw(ctx, kDataCallback, 0);
  hw_sw(ctx, kCompletionCallback, 0);
  hw_sw(ctx, kStatusSecond, 0);
  hw_sw(ctx, kStatus, 0);
  hw_cycles(ctx, 9);  // est: the address half, six stores, the call and its delay slot
  HW_CALL(2, kIrqCallStart);
  r[a0] = kCdLine;
  r[a1] = kCdInterruptHandler;
  hw_cycles(ctx, 5);  // est: the line, the handler's halves, the call and its delay slot
  HW_CALL(3, kIrqCallSetHandler);
  CD_INTERRUPT_FLUSH()
  reset_stores(ctx);

  issue_args(ctx, kGetStatus);
  HW_CALL(4, kCdIssueCommand);
  r[v0] = hw_lw(ctx, kStatus, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] & cd_result::kStatusLidOpen) {
    issue_args(ctx, kGetStatus);
    HW_CALL(5, kCdIssueCommand);
  }
  issue_args(ctx, kInitDrive);
  HW_CALL(6, kCdIssueCommand);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) goto failed;
  issue_args(ctx, kDemute);
  HW_CALL(7, kCdIssueCommand);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) goto failed;
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL(8, kCdWaitCompletion);
  r[v0] = r[v0] == cd_result::kComplete ? 0u : 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // est: the constant, the compare, the choice
  goto done;

failed:
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result

done:
  hw_frame_close(ctx, kInitFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef CD_INTERRUPT_FLUSH

HW_PART_END(game_mdec_cdrom_cd_initialisation)
