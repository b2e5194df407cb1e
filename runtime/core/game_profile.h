#pragma once
// What the runtime knows of this one game and its BIOS: guest addresses that
// its hot paths treat specially. The machine layer installs the game's own
// profile (machine/game_profile_values.cpp); under the quiet profile, which
// tests and tools start from, nothing is special.
#include <cstdint>

struct PsxGameProfile {
  // Word stores into RAM word 0 from these PCs are dropped once the game has
  // started (known late stray stores).
  const uint32_t* null_word_store_pcs;
  uint32_t null_word_store_pc_count;
  // Word stores into the first 16 bytes of RAM from this PC are dropped once
  // the game has started (0: none).
  uint32_t low_ram_store_pc;
  // The kernel's card event-block store that the card event-block guard
  // (PSX_KREL_CARD_EVCB_PROTECT) may drop, and the value it stores (PC 0: none;
  // stores of the value leave the memory map's quick store path, so a profile
  // without the guard names a value guests rarely store).
  uint32_t card_event_block_store_pc;
  uint32_t card_event_block_store_value;
  // The RAM word (offset) whose every store is recorded in the traced-word ring
  // (0xFFFFFFFF: none), and the guest address the interrupt delivery record
  // samples (0: none).
  uint32_t traced_word_offset;
  uint32_t interrupt_record_word;
  // The BIOS copy loop that stores words it has just read from RAM into GP0:
  // the memory map names the RAM word as the word's source (0: none).
  uint32_t bios_gp0_copy_loop_pc;
  // The game's text, physical addresses [text_start, text_start + text_length).
  uint32_t text_start, text_length;
  // Interpreter probe sites (0: none): the call the interpreter hands to
  // compiled code, and the two dispatch targets the probes count.
  uint32_t probe_call_site, probe_dispatch_site_a, probe_dispatch_site_b;
};

// The installed profile, held by value so the store path reads its fields as
// plain globals.
extern PsxGameProfile g_psx_game_profile;
// Installs a copy of a profile (null: the quiet one); the address lists it
// points to must outlive it.
void psx_set_game_profile(const PsxGameProfile* profile);
// The quiet profile: nothing is special.
const PsxGameProfile* psx_quiet_game_profile(void);
