#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Nonzero while a self-check replay phase runs.
int psx_selfcheck_enabled(void);
// Self-check safe-point poll at a dispatchable PC.
void psx_selfcheck_poll(CPUState* ctx, uint32_t pc);
// Binds the self-check to the run's context, BIOS word sum and entry PC.
void psx_selfcheck_init(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);

// What the host frame asks of the self-check each frame.
// 1 while it replays recorded input (the pads are not sampled).
int psx_selfcheck_replay_input(void);
// 1 with a button word when a button-mash test supplies this frame's input.
int psx_selfcheck_mash_override(uint16_t* buttons);
// Ends the self-check's frame (multitap: more than two pads with the multitap still off).
void psx_selfcheck_finish_frame(int multitap);
// A load queued during the frame, carried out after the present.
void psx_selfcheck_flush_load(void);
// 1 in the re-simulation phases (input locked, no second pad sample).
int psx_selfcheck_input_locked(void);
int psx_selfcheck_resim_active(void);
