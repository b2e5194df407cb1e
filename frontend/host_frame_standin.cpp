// Stand-in until the host frame exists: it counts the frame and makes the
// per-frame calls of save states and diagnostics (the quit request, the
// self-check's input and frame steps, the latency stamps). With no pads
// sampled, the self-check's mash stands in for pad 1.
#include "frontend/host_frame.h"

#include "frontend/shutdown.h"
#include "runtime/devices/sio.h"
#include "state/latency_ring.h"
#include "state/psx_selfcheck.h"

void sdl_vblank_present(void) {
  shutdown_on_quit_request();
  ++s_frame_count;
  latency_ring_frame_begin();
  uint16_t mashed = 0xFFFF;
  if (!psx_selfcheck_replay_input() && psx_selfcheck_mash_override(&mashed)) {
    sio_set_pad_state_slot(0, mashed);
    psx_selfcheck_note_pad(0, mashed, 0x80, 0x80, 0x80, 0x80, 0);
  }
  psx_selfcheck_finish_frame(0);
  psx_selfcheck_flush_load();
  latency_ring_mark(3);
}
