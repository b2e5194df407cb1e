#pragma once
// Ordering-table notes for another title's intro sequence: its generated
// code would report the guest addresses of the batches it builds, and the GPU
// side could ask which batch to treat specially. Nothing in this build calls
// them.
#include <cstdint>

// Each returns a - 0x800F0000 (wrapping) and remembers a when it is a
// multiple of 4 in 0x800F0000..0x800F7FFF.
uint32_t psx_tq_note_wood_batch_ot(uint32_t a);
// The same; a qualifying a is also kept under its four-character tag ("CODE",
// "GLOW" or "BOX_", read as a little-endian word).
uint32_t psx_tq_note_wood_batch_ot_tagged(uint32_t a, uint32_t tag);
// The "CODE" batch, else "GLOW", else "BOX_", else the last one (0: none).
uint32_t psx_tq_wood_batch_ot();
uint32_t psx_tq_note_sibling_ot_hint(uint32_t a);
uint32_t psx_tq_sibling_ot_hint();
// Tests only: forget every note.
void psx_tq_reset();
