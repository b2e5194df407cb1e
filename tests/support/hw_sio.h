#pragma once
// The controller port SIO0 for the tests of hand-written code, without the
// runtime's own headers in the test file: a byte the port has received, the
// control register, and a digital pad on a port.
#include <cstdint>

namespace test_support {

// Ends any exchange in flight without its own answer and latches `answer` as
// the byte received: the next data read returns it and the status register
// shows a byte waiting (bit 1) and the transmitter ready (bit 0).
void hw_sio_latch(uint8_t answer);
// The control register as the guest last wrote it.
uint16_t hw_sio_control();
// Raises the port's interrupt request (status bit 9), as a device's
// acknowledge leaves it: it stays until control bit 4 is written.
void hw_sio_raise_request();
// A digital pad on `port` (0 or 1) holding `buttons` (active low).
void hw_sio_connect_pad(int port, uint16_t buttons);
// An analog pad on `port` holding `buttons` and the four stick bytes (right
// x, right y, left x, left y as they are sent).
void hw_sio_connect_analog_pad(int port, uint16_t buttons, const uint8_t sticks[4]);

// While it lives, and again when it ends, the port's card hand-off history
// is empty: the machine's reset keeps it, so a card exchange one test made
// would arm the title's card workaround (which holds the SIO0 mask bit and
// raises the line again) in a later one.
class HwQuietSio {
 public:
  HwQuietSio();
  ~HwQuietSio();
  HwQuietSio(const HwQuietSio&) = delete;
  HwQuietSio& operator=(const HwQuietSio&) = delete;
};

}  // namespace test_support
