// Stand-in until the serial-port device exists: there are no pads to reset.
#include "runtime/devices/sio.h"

void sio_netplay_canonicalize_session_pads() {}
