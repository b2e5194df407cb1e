#pragma once
// The self-check: while the game runs it proves that the machine is
// deterministic and that a state restores it completely. Every so many frames
// it snapshots the machine at a safe point, records the next frames' pad input
// and part digests, then loads the snapshot and re-simulates those frames with
// the recorded input several times, comparing the digests frame by frame. The
// verdicts are log lines on stderr ("tessarin: selfcheck ..."). Switched on by
// PSX_RB_SELFCHECK; needs the HLE thread scheduler (a load resumes the guest
// by its long jump).
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Reads the switches and starts idle (start-up, after the CPU context exists).
void psx_selfcheck_init(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);
// The front end, once per emulated frame after the pads were sampled; hold
// keeps a new window from starting.
void psx_selfcheck_finish_frame(int hold);
// The safe point: takes the window's snapshot, or loads it.
void psx_selfcheck_poll(CPUState* ctx, uint32_t pc);
// The front end after presenting a frame: a load armed for after the present.
void psx_selfcheck_flush_load(void);
// The front end stages each pad it applies to the serial port (slot 0-7).
void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry, int analog);
// 1 and a pad-1 button word (active low) while the random mash applies.
int psx_selfcheck_mash_override(uint16_t* buttons);

// Phase questions: any phase but off; recording or replaying; replaying
// (the self-check sets the pads); a window open.
int psx_selfcheck_enabled(void);
int psx_selfcheck_resim_active(void);
int psx_selfcheck_input_locked(void);
int psx_selfcheck_replay_input(void);
int psx_selfcheck_defer_present(void);

// Tests only: windows passed and failed so far, and back to off.
void psx_selfcheck_counts(uint32_t* passed, uint32_t* failed);
void psx_selfcheck_reset_for_test(void);
