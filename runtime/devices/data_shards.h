#pragma once
// Data shards: the recorded effect of one call of a guest function (the
// memory it read as first read, the memory it wrote as left at the return,
// the registers it returned with and the cycles it took). At the entry of a
// memoised function a stored shard whose arguments and read memory match the
// present state is replayed instead of running the call; otherwise the call is
// recorded and becomes a new shard, kept in memory and in a ".dss" file.
//
// Nothing in this build arms it: the switch starts off and no code calls the
// entry and return hooks, so g_ds_recording (runtime/core/psx_cycles.h) stays
// 0 and the note hooks return at once.
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"
#include "runtime/core/psx_cycles.h"

// The shard folder "<base>/<game id>/datashards", created now; either null: nothing.
void ds_init(const char* base, const char* game_id);
void ds_set_enabled(int on);

// The memory accessors' notes while a capture records (g_ds_recording).
void ds_note_read(uint32_t address, uint32_t width);
void ds_note_write(uint32_t address, uint32_t width);
void ds_note_dma_write(void);
// A BIOS thread switch happened: a running recording becomes unusable.
void ds_note_thread_switch(void);
void ds_note_mmio(void);

// At a memoised function's entry: 1 when a shard was replayed (registers,
// memory and clock updated, resume PC = ra), 0 when the call must run.
int psx_datashard_enter(CPUState* ctx, uint32_t key);
// At its return: finishes the capture into a shard.
void psx_datashard_ret(CPUState* ctx);
// Loads the shard files of one function (once per key).
void ds_load_key(uint32_t key);

// Statistics without the enclosing braces; returns the formatted length.
int ds_stats_json(char* buffer, size_t size);

// Limits a shard file must keep: every record inside the compact space of
// RAM and scratchpad, and the whole file at most 4 MiB.
constexpr uint32_t kDsCompactSpace = 0x200400;
constexpr uint64_t kDsMaxFileBytes = 4u << 20;

// Tests only: forget every shard and loaded key and stop any capture.
void ds_test_reset(void);
// Tests only: shards held in memory.
uint32_t ds_test_shard_count(void);
