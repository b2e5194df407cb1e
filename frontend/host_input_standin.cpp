// Stand-in until host input exists: no hotkeys, no controllers, and both
// ports read as released pads.
#include "frontend/host_input.h"
#include "runtime/devices/sio.h"

void host_keymap_load(const char*) {}
int host_keymap_match_event(int, int, int, int) { return 0; }
int host_keymap_down(int, const uint8_t*, int) { return 0; }
void load_input_config(const char*) {}
void refresh_player_devices(void) {}
void sample_pad_into_sio(void) {
  sio_set_pad_state_slot(0, 0xFFFF);
  sio_set_pad_state_slot(1, 0xFFFF);
}
void apply_input_override_to_sio(uint16_t buttons) {
  sio_set_pad_state_slot(0, buttons);
  sio_set_pad_state_slot(1, 0xFFFF);
}
