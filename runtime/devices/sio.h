#pragma once
// Serial ports (controller and memory-card port 0, port 1) as the execution core uses them.
#include <cstdint>

// Register at 0x1F801040-0x1F80105F (exact address for words and halves,
// word-aligned address for bytes).
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
// Advance by n cycles (0 from the memory map before every I_STAT read) and
// raise the pending port interrupt when its countdown ends.
void sio_tick(uint32_t n);
void sio_advance(uint32_t n);
// Guest cycles to the next interrupt-relevant event; 0xFFFFFFFF when none or
// when bit 7 is not in mask.
uint32_t sio_cycles_to_irq(uint32_t mask);
// Memory-card hand-off workaround around I_MASK bit 7.
int sio_card_should_hold_imask_bit7(void);
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
// Resets both pad ports to the canonical session state (connected, digital,
// config-capable, centred sticks, no buttons, no rumble).
void sio_netplay_canonicalize_session_pads();
