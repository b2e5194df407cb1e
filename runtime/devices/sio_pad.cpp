// Controller engine behind SIO0: digital and analog pads with configuration
// mode and two rumble motors, and the front end's setters and getters.
#include <cstring>
#include <initializer_list>

#include "runtime/devices/sio_internal.h"

// File-local, but keeping the g_ names the rest of the system knows them by.
static int32_t g_pad_legacy_cfg;
static int32_t sio_multitap_analog_hack;

namespace {

bool valid_port(int p) { return p == 0 || p == 1; }

void answer(uint8_t v, bool ack) {
  g_sio.sio_rx_data = v;
  g_sio.sio_stat |= 0x0007;
  if (ack) g_sio.sio_stat |= kStatAck;
}

void reset_and_refuse() {
  pad_reset_exchange();
  answer(0xFF, false);
}

uint8_t pad_id(int p) {
  if (g_sio.pad_in_config[p]) return 0xF3;
  return g_sio.pad_analog[p] ? 0x73 : 0x41;
}

void set_reply(std::initializer_list<uint8_t> bytes) {
  std::memset(g_sio.pad_response, 0, sizeof(g_sio.pad_response));
  int i = 0;
  for (uint8_t b : bytes) g_sio.pad_response[i++] = b;
  g_sio.pad_response_len = static_cast<uint8_t>(i);
}

// Buttons low byte first; sticks as right X, right Y, left X, left Y.
void reply_with_inputs(int p, uint8_t id, bool sticks) {
  uint8_t lo = g_sio.pad_buttons[p] & 0xFF, hi = g_sio.pad_buttons[p] >> 8;
  if (sticks)
    set_reply({id, 0x5A, lo, hi, g_sio.pad_stick[p][2], g_sio.pad_stick[p][3], g_sio.pad_stick[p][0],
               g_sio.pad_stick[p][1]});
  else
    set_reply({id, 0x5A, lo, hi});
}

// The fixed configuration replies; false for a command outside the table.
bool config_table_reply(int p, uint8_t c, bool legacy) {
  switch (c) {
    case 0x44: set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0}); return true;
    case 0x45: set_reply({0xF3, 0x5A, 0x03, uint8_t(g_sio.pad_analog[p] ? 1 : 0), 0x01, 0x02, 0x01, 0x00}); return true;
    case 0x46: set_reply({0xF3, 0x5A, 0, 0, 0x01, 0x02, 0x00, 0x0A}); return true;
    case 0x47: set_reply({0xF3, 0x5A, 0, 0, 0x02, 0x00, 0x01, 0x00}); return true;
    case 0x4C: set_reply({0xF3, 0x5A, 0, 0, 0x00, 0x04, 0x00, 0x00}); return true;
    case 0x4D:
      if (legacy) {
        set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
      } else {
        const uint8_t* m = g_sio.pad_rumble_map[p];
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
  if (!g_sio.pad_supports_config[p]) return false;
  const bool legacy = g_pad_legacy_cfg != 0;
  if (c == 0x43) {
    if (legacy) set_reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
    else if (g_sio.pad_in_config[p]) set_reply({id, 0x5A, 0, 0, 0, 0, 0, 0});
    else reply_with_inputs(p, id, g_sio.pad_analog[p] != 0);
    return true;
  }
  if (legacy) {
    if (c == 0x44 || c == 0x4F) return false;
    return config_table_reply(p, c, true);
  }
  if (!g_sio.pad_in_config[p]) return false;
  return config_table_reply(p, c, false);
}

}  // namespace

void pad_reset_exchange() {
  g_sio.pad_state = 0;
  g_sio.pad_response_len = 0;
  g_sio.pad_response_idx = 0;
  g_sio.pad_current_cmd = 0;
}

void pad_process_byte(uint8_t b) {
  switch (g_sio.pad_state) {
    case 0: {
      for (int p = 0; p < 2; ++p) {
        if (g_sio.pad_type_req[p] != -1 && !g_sio.pad_in_config[p] && !g_sio.analog_mode_locked[p]) {
          g_sio.pad_analog[p] = static_cast<uint8_t>(g_sio.pad_type_req[p]);
          g_sio.pad_type_req[p] = -1;
        }
      }
      if (b == 0x01 && valid_port(g_sio.selected_slot) && (g_sio.pad_connected >> g_sio.selected_slot & 1)) {
        g_sio.pad_active_logical = g_sio.selected_slot;
        g_sio.pad_state = 1;
        answer(0xFF, true);
      } else {
        answer(0xFF, false);
      }
      return;
    }
    case 1: {
      const int p = g_sio.pad_active_logical;
      g_sio.pad_current_cmd = b;
      g_sio.pad_response_idx = 1;
      if (!valid_port(p) || !(g_sio.pad_connected >> p & 1)) return reset_and_refuse();
      if (!build_reply(p, b)) return reset_and_refuse();
      g_sio.pad_state = 2;
      answer(g_sio.pad_response[0], true);
      return;
    }
    case 2: {
      const int k = g_sio.pad_response_idx;
      const int p = g_sio.pad_active_logical;
      const bool p_valid = valid_port(p);
      const int q = p_valid ? p : (valid_port(g_sio.selected_slot) ? g_sio.selected_slot : -1);
      const bool newer = g_pad_legacy_cfg == 0;
      if (k >= 2 && k <= 7 && q >= 0) {
        if (g_sio.pad_current_cmd == 0x42) {
          uint8_t m = g_sio.pad_rumble_map[q][k - 2];
          if (m == 0x00) g_sio.pad_rumble_small[q] = b;
          else if (m == 0x01) g_sio.pad_rumble_large[q] = b;
        } else if (g_sio.pad_current_cmd == 0x4D) {
          g_sio.pad_rumble_map[q][k - 2] = b;
        }
      }
      if (newer && p_valid) {
        if (g_sio.pad_current_cmd == 0x43 && k == 2) {
          g_sio.pad_in_config[p] = (b == 0x01) ? 1 : 0;
        } else if (g_sio.pad_current_cmd == 0x44) {
          if (k == 2) {
            g_sio.pad_analog[p] = (b == 0x01) ? 1 : 0;
            g_sio.pad_type_req[p] = -1;
          } else if (k == 3) {
            if (b == 0x03) g_sio.analog_mode_locked[p] = 1;
            else if (b == 0x02) g_sio.analog_mode_locked[p] = 0;
          }
        }
      }
      // The length never exceeds the buffer: a restored record with a longer one is reset.
      if (k >= g_sio.pad_response_len || k >= kPadResponseCap) return reset_and_refuse();
      uint8_t v = g_sio.pad_response[k];
      g_sio.pad_response_idx = static_cast<uint8_t>(k + 1);
      if (k + 1 >= g_sio.pad_response_len) {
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
  if (valid_port(port)) g_sio.pad_buttons[port] = static_cast<uint16_t>(buttons);
}

void sio_set_pad_state(uint32_t buttons) { g_sio.pad_buttons[0] = static_cast<uint16_t>(buttons); }

void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!valid_port(port)) return;
  g_sio.pad_stick[port][0] = lx;
  g_sio.pad_stick[port][1] = ly;
  g_sio.pad_stick[port][2] = rx;
  g_sio.pad_stick[port][3] = ry;
}

void sio_set_pad_analog(int port, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (!valid_port(port)) return;
  g_sio.pad_analog[port] = analog ? 1 : 0;
  g_sio.pad_type_req[port] = -1;
  sio_set_pad_sticks(port, lx, ly, rx, ry);
}

void sio_request_pad_type(int port, int analog) {
  if (!valid_port(port)) return;
  int want = analog ? 1 : 0;
  g_sio.pad_type_req[port] = (g_sio.pad_analog[port] == want) ? -1 : static_cast<int8_t>(want);
}

void sio_set_pad_connected(int port, int connected) {
  if (!valid_port(port)) return;
  if (connected) {
    g_sio.pad_connected |= static_cast<uint8_t>(1u << port);
  } else {
    g_sio.pad_connected &= static_cast<uint8_t>(~(1u << port));
    g_sio.pad_rumble_small[port] = 0;
    g_sio.pad_rumble_large[port] = 0;
  }
}

void sio_connect_pad(int port) { sio_set_pad_connected(port, 1); }

void sio_set_pad_config_capable(int port, int capable) {
  if (!valid_port(port)) return;
  g_sio.pad_supports_config[port] = capable ? 1 : 0;
  if (!capable) {
    g_sio.pad_in_config[port] = 0;
    g_sio.pad_rumble_small[port] = 0;
    g_sio.pad_rumble_large[port] = 0;
  }
}

void sio_set_legacy_cfg(int legacy) {
  g_pad_legacy_cfg = legacy ? 1 : 0;
  g_sio.pad_in_config[0] = 0;
  g_sio.pad_in_config[1] = 0;
}

int sio_get_legacy_cfg() { return g_pad_legacy_cfg; }

int sio_get_pad_rumble(int port, uint8_t* small_out, uint8_t* large_out) {
  uint8_t s = 0, l = 0;
  if (valid_port(port) && (g_sio.pad_connected >> port & 1)) {
    s = g_sio.pad_rumble_small[port];
    l = g_sio.pad_rumble_large[port];
  }
  if (small_out) *small_out = s;
  if (large_out) *large_out = l;
  return l;
}

uint32_t sio_get_pad_buttons() { return g_sio.pad_buttons[0]; }

uint32_t sio_get_pad_buttons_slot(int port) {
  return valid_port(port) ? g_sio.pad_buttons[port] : 0xFFFFFFFFu;
}

int sio_get_pad_connected(int port) { return valid_port(port) ? (g_sio.pad_connected >> port & 1) : 0; }

int sio_get_pad_analog(int port) { return valid_port(port) ? (g_sio.pad_analog[port] ? 1 : 0) : 0; }

void sio_get_pad_sticks(int port, uint8_t* out4) {
  if (!out4) return;
  if (!valid_port(port)) {
    std::memset(out4, 0x80, 4);
    return;
  }
  std::memcpy(out4, g_sio.pad_stick[port], 4);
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
  g_sio.selected_slot = 0;
  g_sio.pad_active_logical = 0;
  std::memset(g_sio.pad_response, 0, sizeof(g_sio.pad_response));
  if (g_sio.active_device == 1) g_sio.active_device = 0;
  for (int p = 0; p < 2; ++p) {
    std::memset(g_sio.pad_stick[p], 0x80, 4);
    g_sio.pad_connected |= static_cast<uint8_t>(1u << p);
    g_sio.pad_buttons[p] = 0xFFFF;
    g_sio.pad_analog[p] = 0;
    g_sio.pad_supports_config[p] = 1;
    g_sio.pad_in_config[p] = 0;
    g_sio.analog_mode_locked[p] = 0;
    g_sio.pad_type_req[p] = -1;
    std::memset(g_sio.pad_rumble_map[p], 0xFF, 6);
    g_sio.pad_rumble_small[p] = 0;
    g_sio.pad_rumble_large[p] = 0;
  }
}
