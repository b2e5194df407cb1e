#pragma once
// The save-state container: the whole machine (CPU, RAM, scratchpad,
// interrupt controller, root counters, clock, GPU and VRAM, SPU and sound RAM,
// CD-ROM, DMA, serial ports, MDEC, instruction-cache tags, dirty-RAM bitmap) as
// a 36-byte header of nine words ("BXSP", version 5, the BIOS word sum, the
// game's entry PC and the code-generation identity of this build) followed by
// 16 sections, each optionally zlib-compressed. Little-endian throughout.
//
// A load checks everything before it touches the machine: header, every
// section's framing, inflation and size, and the presence of ids 1-15. Only
// then is the machine saved to memory and the sections applied; when a device
// refuses its record, that copy is put back. A failed load leaves the machine
// as it was.
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Identity words of this build that every state carries.
constexpr uint32_t kBootStateMagic = 0x50535842u;  // "BXSP"
constexpr uint32_t kBootStateVersion = 5;
constexpr uint32_t kBootStateCodegenHash = 0xA4319B6Fu;
constexpr uint32_t kBootStateAbiTag = 21;
constexpr uint32_t kBootStateCodegenVersion = 10;
constexpr uint32_t kBootStateSections = 16;
constexpr size_t kBootStateHeaderBytes = 36;
constexpr uint64_t kBootStateMaxBytes = 64ull << 20;  // a state file, a section, and all sections inflated

// Section ids.
enum BootStateSectionId : uint32_t {
  kSectionCpu = 1,
  kSectionRam = 2,
  kSectionScratchpad = 3,
  kSectionInterrupts = 4,
  kSectionTimers = 5,
  kSectionClock = 6,
  kSectionGpu = 7,
  kSectionVram = 8,
  kSectionSpu = 9,
  kSectionSpuRam = 10,
  kSectionCdrom = 11,
  kSectionDma = 12,
  kSectionSio = 13,
  kSectionDirtyBitmap = 14,
  kSectionMdec = 15,
  kSectionIcache = 16,
};

// The sink of one write: a growing memory buffer. `raw` 1 stores every
// section uncompressed (the self-check's snapshot). The buffer belongs to the
// writer until the save succeeds.
struct BootStateWriter {
  uint8_t* data;
  size_t len;
  size_t cap;
  uint32_t raw;
};

// Writes the header and the 16 sections; 1, or 0 at the first failure.
int boot_state_save_to(BootStateWriter* w, CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);
// A compressed state replacing `path` (temporary file renamed over it, fsync'd):
// a failed save leaves the old file. 1 or 0.
int boot_state_save(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, const char* path);
// A compressed (raw: uncompressed, VRAM from the dirty-row mirror) state in a
// new malloc'd buffer the caller frees; null and 0 on failure. 1 or 0.
int boot_state_save_buffer(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out,
                           uint64_t* out_len);
int boot_state_save_buffer_raw(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out,
                               uint64_t* out_len);
// boot_state_save_buffer in two steps, for a caller with other work to do
// while the sections compress (on threads of their own): begin copies the
// machine into the save (null on failure, nothing left running); finish waits
// for the compression and gives the buffer as boot_state_save_buffer does
// (it cannot fail once begin succeeded), freeing the save. The machine may
// not change in between. The bytes are those of compressing the sections one
// after the other.
struct BootStateSave;
BootStateSave* boot_state_save_begin(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);
int boot_state_save_finish(BootStateSave* save, uint8_t** out, uint64_t* out_len);

// 1 when the header is one this build accepts; else 0 with the reasons, comma
// separated, in why (optional, cap bytes).
int boot_state_check_buffer(const uint8_t* data, uint64_t n, uint32_t bios_checksum, uint32_t entry_pc, char* why,
                            size_t cap);
// Applies a state to the machine; 1, or 0 (with a "boot_state: reject" line)
// and the machine unchanged.
int boot_state_load_buffer(const uint8_t* data, uint64_t n, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState* ctx);
// Reads a state file of 36 bytes to 64 MiB into a new malloc'd buffer the
// caller frees; 0 (with a "boot_state: reject" line for a missing file or a
// bad size) otherwise.
int boot_state_read_file(const char* path, uint8_t** out, uint64_t* out_len);
// The resume PC a state would load, read without touching the machine; 0
// when the state's header or CPU section cannot be read.
int boot_state_peek_pc(const uint8_t* data, uint64_t n, uint32_t* pc);
// Reads a state file (36 bytes to 64 MiB) and applies it. 1 or 0.
int boot_state_load(const char* path, uint32_t bios_checksum, uint32_t entry_pc, CPUState* ctx);

// The boot capture: once armed, the game's start writes one state to the path.
void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_pc);
void boot_state_trigger_capture(CPUState* ctx);

// What the last raw write took of VRAM: dirty rows copied, and whether only those.
uint32_t boot_state_last_vram_dirty_rows(void);
int boot_state_last_vram_incremental(void);
// Forgets the VRAM mirror (the next raw write copies all of VRAM).
void boot_state_vram_mirror_reset(void);
