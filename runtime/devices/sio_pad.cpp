// Controller engine behind SIO0: digital and analog pads with configuration
// mode and two rumble motors, and the front end's setters and getters.
#include <cstring>
#include <initializer_list>

#include "runtime/devices/sio_internal.h"

uint16_t pad_buttons[2];
uint8_t pad_stick[2][4];
uint8_t pad_analog[2];
uint8_t pad_in_config[2];
uint8_t analog_mode_locked[2];
uint8_t pad_supports_config[2];
int8_t pad_type_req[2];
uint8_t pad_rumble_map[2][6];
uint8_t pad_rumble_small[2];
uint8_t pad_rumble_large[2];
uint8_t pad_connected;

int32_t pad_state;
int32_t pad_active_logical;
uint8_t pad_current_cmd;
uint8_t pad_response[kPadResponseCap];
uint8_t pad_response_len;
uint8_t pad_response_idx;

int32_t g_pad_legacy_cfg;
int32_t sio_multitap_analog_hack;

namespace {

bool valid_port(int p) { return p == 0 || p == 1; }

void answer(uint8_t v, bool ack) {
  sio_rx_data = v;
  sio_stat |= 0x0007;
  if (ack) sio_stat |= kStatAck;
}

void reset_and_refuse() {
  pad_reset_exchange();
  answer(0xFF, false);
}

uint8_t pad_id(int p) {
  if (pad_in_config[p]) return 0xF3;
  return pad_analog[p] ? 0x73 : 0x41;
}

void set_reply(std::initializer_list<uint8_t> bytes) {
  std::memset(pad_response, 0, sizeof(pad_response));
  int i = 0;
  for (uint8_t b : bytes) pad_response[i++] = b;
  pad_response_len = static_cast<uint8_t>(i);
}

// Buttons low byte first; sticks as right X, right Y, left X, left Y.
void reply_with_inputs(int p, uint8_t id, bool sticks) {
  uint8_t lo = pad_buttons[p] & 0xFF, hi = pad_buttons[p] >> 8;
  if (sticks)
    set_reply({id, 0x5A, lo, hi, pad_stick[p][2], pad_stick[p][3], pad_stick[p][0], pad_stick[p][1]});
  else
    set_reply({id, 0x5A, lo, hi});
}

// The fixed configuration replies; false for a command outside the table.
bool config_table_reply(int p, uint8_t c, bool legacy) {
  switch (c) {
    case 0x44: set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0}); return true;
    case 0x45: set_reply({0xF3, 0x5A, 0x03, uint8_t(pad_analog[p] ? 1 : 0), 0x01, 0x02, 0x01, 0x00}); return true;
    case 0x46: set_reply({0xF3, 0x5A, 0, 0, 0x01, 0x02, 0x00, 0x0A}); return true;
    case 0x47: set_reply({0xF3, 0x5A, 0, 0, 0x02, 0x00, 0x01, 0x00}); return true;
    case 0x4C: set_reply({0xF3, 0x5A, 0, 0, 0x00, 0x04, 0x00, 0x00}); return true;
    case 0x4D:
      if (legacy) {
        set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
      } else {
        const uint8_t* m = pad_rumble_map[p];
        set_reply({0xF3, 0x5A, m[0], m[1], m[2], m[3], m[4], m[5]});
      }
      return true;
    case 0x4F: set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0}); return true;
    default: return false;
  }
}

// Builds the reply to command c on port p; false when the command is not answered.
bool build_reply(int p, uint8_t c) {
  uint8_t id = pad_id(p);
  if (c == 0x42) {
    if (id == 0x41) reply_with_inputs(p, id, false);
    else reply_with_inputs(p, id, true);
    return true;
  }
  if (!pad_supports_config[p]) return false;
  const bool legacy = g_pad_legacy_cfg != 0;
  if (c == 0x43) {
    if (legacy) set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
    else if (pad_in_config[p]) set_reply({id, 0x5A, 0, 0, 0, 0, 0, 0});
    else reply_with_inputs(p, id, pad_analog[p] != 0);
    return true;
  }
  if (legacy) {
    if (c == 0x44 || c == 0x4F) return false;
    return config_table_reply(p, c, true);
  }
  if (!pad_in_config[p]) return false;
  return config_table_reply(p, c, false);
}

}  // namespace

void pad_reset_exchange() {
  pad_state = 0;
  pad_response_len = 0;
  pad_response_idx = 0;
  pad_current_cmd = 0;
}

void pad_init() {
  for (int p = 0; p < 2; ++p) {
    pad_buttons[p] = 0xFFFF;
    std::memset(pad_stick[p], 0x80, 4);
    pad_analog[p] = 0;
    pad_in_config[p] = 0;
    analog_mode_locked[p] = 0;
    pad_supports_config[p] = 1;
    pad_type_req[p] = -1;
    std::memset(pad_rumble_map[p], 0xFF, 6);
    pad_rumble_small[p] = 0;
    pad_rumble_large[p] = 0;
  }
  pad_connected = 0;
  pad_reset_exchange();
  pad_active_logical = 0;
  std::memset(pad_response, 0, sizeof(pad_response));
}

void pad_process_byte(uint8_t b) {
  switch (pad_state) {
    case 0: {
      for (int p = 0; p < 2; ++p) {
        if (pad_type_req[p] != -1 && !pad_in_config[p] && !analog_mode_locked[p]) {
          pad_analog[p] = static_cast<uint8_t>(pad_type_req[p]);
          pad_type_req[p] = -1;
        }
      }
      if (b == 0x01 && valid_port(selected_slot) && (pad_connected >> selected_slot & 1)) {
        pad_active_logical = selected_slot;
        pad_state = 1;
        answer(0xFF, true);
      } else {
        answer(0xFF, false);
      }
      return;
    }
    case 1: {
      const int p = pad_active_logical;
      pad_current_cmd = b;
      pad_response_idx = 1;
      if (!valid_port(p) || !(pad_connected >> p & 1)) return reset_and_refuse();
      if (!build_reply(p, b)) return reset_and_refuse();
      pad_state = 2;
      answer(pad_response[0], true);
      return;
    }
    case 2: {
      const int k = pad_response_idx;
      const int p = pad_active_logical;
      const bool p_valid = valid_port(p);
      const int q = p_valid ? p : (valid_port(selected_slot) ? selected_slot : -1);
      const bool newer = g_pad_legacy_cfg == 0;
      if (k >= 2 && k <= 7 && q >= 0) {
        if (pad_current_cmd == 0x42) {
          uint8_t m = pad_rumble_map[q][k - 2];
          if (m == 0x00) pad_rumble_small[q] = b;
          else if (m == 0x01) pad_rumble_large[q] = b;
        } else if (pad_current_cmd == 0x4D) {
          pad_rumble_map[q][k - 2] = b;
        }
      }
      if (newer && p_valid) {
        if (pad_current_cmd == 0x43 && k == 2) {
          pad_in_config[p] = (b == 0x01) ? 1 : 0;
        } else if (pad_current_cmd == 0x44) {
          if (k == 2) {
            pad_analog[p] = (b == 0x01) ? 1 : 0;
            pad_type_req[p] = -1;
          } else if (k == 3) {
            if (b == 0x03) analog_mode_locked[p] = 1;
            else if (b == 0x02) analog_mode_locked[p] = 0;
          }
        }
      }
      // The length never exceeds the buffer: a restored record with a longer one is reset.
      if (k >= pad_response_len || k >= kPadResponseCap) return reset_and_refuse();
      uint8_t v = pad_response[k];
      pad_response_idx = static_cast<uint8_t>(k + 1);
      if (k + 1 >= pad_response_len) {
        pad_reset_exchange();
        answer(v, false);  // the last byte of a reply is never acknowledged
      } else {
        answer(v, true);
      }
      return;
    }
    default:
      reset_and_refuse();
      return;
  }
}

// ---- front-end interface ------------------------------------------------------------

void sio_set_pad_state_slot(int port, uint32_t buttons) {
  if (valid_port(port)) pad_buttons[port] = static_cast<uint16_t>(buttons);
}

void sio_set_pad_state(uint32_t buttons) { pad_buttons[0] = static_cast<uint16_t>(buttons); }

void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!valid_port(port)) return;
  pad_stick[port][0] = lx;
  pad_stick[port][1] = ly;
  pad_stick[port][2] = rx;
  pad_stick[port][3] = ry;
}

void sio_set_pad_analog(int port, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!valid_port(port)) return;
  pad_analog[port] = analog ? 1 : 0;
  pad_type_req[port] = -1;
  sio_set_pad_sticks(port, lx, ly, rx, ry);
}

void sio_request_pad_type(int port, int analog) {
  if (!valid_port(port)) return;
  int want = analog ? 1 : 0;
  pad_type_req[port] = (pad_analog[port] == want) ? -1 : static_cast<int8_t>(want);
}

void sio_set_pad_connected(int port, int connected) {
  if (!valid_port(port)) return;
  if (connected) {
    pad_connected |= static_cast<uint8_t>(1u << port);
  } else {
    pad_connected &= static_cast<uint8_t>(~(1u << port));
    pad_rumble_small[port] = 0;
    pad_rumble_large[port] = 0;
  }
}

void sio_connect_pad(int port) { sio_set_pad_connected(port, 1); }

void sio_set_pad_config_capable(int port, int capable) {
  if (!valid_port(port)) return;
  pad_supports_config[port] = capable ? 1 : 0;
  if (!capable) {
    pad_in_config[port] = 0;
    pad_rumble_small[port] = 0;
    pad_rumble_large[port] = 0;
  }
}

void sio_set_legacy_cfg(int legacy) {
  g_pad_legacy_cfg = legacy ? 1 : 0;
  pad_in_config[0] = 0;
  pad_in_config[1] = 0;
}

int sio_get_legacy_cfg() { return g_pad_legacy_cfg; }

int sio_get_pad_rumble(int port, uint8_t* small_out, uint8_t* large_out) {
  uint8_t s = 0, l = 0;
  if (valid_port(port) && (pad_connected >> port & 1)) {
    s = pad_rumble_small[port];
    l = pad_rumble_large[port];
  }
  if (small_out) *small_out = s;
  if (large_out) *large_out = l;
  return l;
}

uint32_t sio_get_pad_buttons() { return pad_buttons[0]; }

uint32_t sio_get_pad_buttons_slot(int port) {
  return valid_port(port) ? pad_buttons[port] : 0xFFFFFFFFu;
}

int sio_get_pad_connected(int port) { return valid_port(port) ? (pad_connected >> port & 1) : 0; }

int sio_get_pad_analog(int port) { return valid_port(port) ? (pad_analog[port] ? 1 : 0) : 0; }

void sio_get_pad_sticks(int port, uint8_t* out4) {
  if (!out4) return;
  if (!valid_port(port)) {
    std::memset(out4, 0x80, 4);
    return;
  }
  std::memcpy(out4, pad_stick[port], 4);
}

// No multitap is emulated: the interface only reports that none is present.
void sio_set_multitap(int) {}
void sio_set_multitap_port(int) {}
int sio_get_multitap() { return 0; }
int sio_get_multitap_port() { return 0; }
void sio_set_multitap_analog(int on) { sio_multitap_analog_hack = on ? 1 : 0; }
int sio_get_multitap_analog() { return sio_multitap_analog_hack; }
int sio_pad_on_multitap(int) { return 0; }

void sio_netplay_canonicalize_session_pads() {
  pad_reset_exchange();
  selected_slot = 0;
  pad_active_logical = 0;
  std::memset(pad_response, 0, sizeof(pad_response));
  if (active_device == 1) active_device = 0;
  for (int p = 0; p < 2; ++p) {
    std::memset(pad_stick[p], 0x80, 4);
    pad_connected |= static_cast<uint8_t>(1u << p);
    pad_buttons[p] = 0xFFFF;
    pad_analog[p] = 0;
    pad_supports_config[p] = 1;
    pad_in_config[p] = 0;
    analog_mode_locked[p] = 0;
    pad_type_req[p] = -1;
    std::memset(pad_rumble_map[p], 0xFF, 6);
    pad_rumble_small[p] = 0;
    pad_rumble_large[p] = 0;
  }
}
