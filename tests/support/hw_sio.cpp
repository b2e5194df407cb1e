#include "tests/support/hw_sio.h"

#include "runtime/devices/sio.h"
#include "runtime/devices/sio_internal.h"

namespace test_support {

void hw_sio_latch(uint8_t answer) {
  sio_shift_active = 0;
  sio_tx_buffered = 0;
  sio_pending_ack = 0;
  g_sio_timing_active = 0;
  sio_rx_data = answer;
  sio_stat |= kStatTxReady | kStatRxReady | kStatTxDone;
}

uint16_t hw_sio_control() { return sio_ctrl; }

void hw_sio_connect_pad(int port, uint16_t buttons) {
  sio_connect_pad(port);
  sio_set_pad_state_slot(port, buttons);
}

HwQuietSio::HwQuietSio() { card_handoff_reset_state(); }
HwQuietSio::~HwQuietSio() { card_handoff_reset_state(); }

}  // namespace test_support
