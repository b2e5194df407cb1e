#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Safe-point poll: performs a pending slot save or load (a load resumes through
// the scheduler's long jump and does not return).
void savestate_poll(CPUState* ctx, uint32_t pc);

// Slot folder and identity of the states this run makes: folder, BIOS word
// sum, entry PC, BIOS tag text and the legacy word sum.
void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_pc, const char* bios_tag,
                         uint32_t legacy_checksum);
// Disc index of a multi-disc game (0 = none).
void savestate_set_disc_scope(uint32_t disc_index);
// Queue a slot (0..11) for the next safe point; nonzero when queued.
int savestate_request_save(int slot);
int savestate_request_load(int slot);
