#include "tests/support/hw_sio.h"

#include "runtime/devices/sio.h"
#include "runtime/devices/sio_internal.h"

namespace test_support {

void hw_sio_latch(uint8_t answer) {
  g_sio.sio_shift_active = 0;
  g_sio.sio_tx_buffered = 0;
  g_sio.sio_pending_ack = 0;
  g_sio.g_sio_timing_active = 0;
  g_sio.sio_rx_data = answer;
  g_sio.sio_stat |= kStatTxReady | kStatRxReady | kStatTxDone;
}

uint16_t hw_sio_control() { return g_sio.sio_ctrl; }

void hw_sio_raise_request() { g_sio.sio_stat |= kStatIrq; }

void hw_sio_connect_pad(int port, uint16_t buttons) {
  sio_connect_pad(port);
  sio_set_pad_state_slot(port, buttons);
}

void hw_sio_connect_analog_pad(int port, uint16_t buttons, const uint8_t sticks[4]) {
  hw_sio_connect_pad(port, buttons);
  sio_set_pad_analog(port, 1, sticks[2], sticks[3], sticks[0], sticks[1]);
}

HwQuietSio::HwQuietSio() { card_handoff_reset_state(); }
HwQuietSio::~HwQuietSio() { card_handoff_reset_state(); }

}  // namespace test_support
