// Memory, register and input commands, and the injected-input getters.
// Guest addresses go through the memory map, which defines every address;
// lengths and counts are clamped before any host buffer is sized from them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/devices/sio.h"

namespace {

constexpr int kReadMax = 2097152;
constexpr uint32_t kRouteSteps = 4096;

struct InputRouteStep {
  int32_t frames;
  uint16_t buttons;
};

int s_input_override = -1;
int s_input_frames = 0;
int s_axis_override = 0;
uint8_t s_axis_st[4] = {0x80, 0x80, 0x80, 0x80};
InputRouteStep s_input_route[kRouteSteps];
uint32_t s_input_route_count = 0;
int s_input_route_active = 0;
uint32_t s_input_route_index = 0;
uint32_t s_input_route_remaining = 0;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void read_axes(const char* line) {
  static const char* const kKeys[4] = {"lx", "ly", "rx", "ry"};
  int v[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    v[i] = json_get_int(line, kKeys[i], -1);
    if (v[i] >= 0) any = true;
  }
  if (!any) return;
  s_axis_override = 1;
  for (int i = 0; i < 4; ++i) s_axis_st[i] = static_cast<uint8_t>(v[i] >= 0 ? clamp(v[i], 0, 255) : 128);
}

void cmd_read_ram(int id, const char* line) {
  uint32_t addr;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  int len = clamp(json_get_int(line, "len", 1), 1, kReadMax);
  size_t cap = 2 * static_cast<size_t>(len) + 256;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) return debug_reply_error(id, "alloc failed");
  static const char kHex[] = "0123456789abcdef";
  int p = snprintf(buf.get(), cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr, len);
  char* o = buf.get() + p;
  for (int i = 0; i < len; ++i) {
    uint32_t b = psx_read_byte(addr + static_cast<uint32_t>(i)) & 0xFFu;
    *o++ = kHex[b >> 4];
    *o++ = kHex[b & 15];
  }
  memcpy(o, "\"}", 3);
  debug_server_send_line(buf.get());
}

void cmd_write_ram(int id, const char* line) {
  uint32_t addr, val;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  if (!json_get_hex(line, "val", &val)) return debug_reply_error(id, "missing val");
  psx_write_byte(addr, val & 0xFFu);
  debug_reply_ok(id);
}

void cmd_get_registers(int id, const char*) {
  const CPUState* c = debug_server_cpu();
  if (!c) return debug_reply_error(id, "no cpu");
  char gpr[512];
  size_t pos = 0;
  append_word_array(gpr, sizeof gpr, &pos, c->gpr, 32);
  uint32_t ist = i_stat, imk = i_mask;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":%s,\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\","
      "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
      id, static_cast<unsigned long long>(s_frame_count), gpr, c->hi, c->lo, c->cop0[PSX_COP0_SR],
      c->cop0[PSX_COP0_CAUSE], c->cop0[PSX_COP0_EPC], ist, imk, c->pc);
}

void cmd_mem_words(int id, const char* line) {
  uint32_t addr;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  int count = clamp(json_get_int(line, "count", 16), 1, 256);
  size_t cap = (static_cast<size_t>(count) + 8) * 32;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) return debug_reply_error(id, "oom");
  uint32_t words[256];
  for (int i = 0; i < count; ++i) words[i] = psx_read_word(addr + 4u * static_cast<uint32_t>(i));
  size_t p = static_cast<size_t>(snprintf(buf.get(), cap, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":", id, addr));
  append_word_array(buf.get(), cap, &p, words, count);
  snprintf(buf.get() + p, cap - p, "}");
  debug_server_send_line(buf.get());
}

void cmd_set_input(int id, const char* line) {
  uint32_t buttons;
  if (!json_get_hex(line, "buttons", &buttons)) return debug_reply_error(id, "missing buttons");
  s_input_override = static_cast<int>(buttons & 0x7FFFFFFFu);
  s_input_frames = 0;
  read_axes(line);
  debug_reply_ok(id);
}

void cmd_press(int id, const char* line) {
  int buttons = json_get_int(line, "buttons", -1);
  if (buttons < 0) return debug_reply_error(id, "missing buttons");
  int frames = json_get_int(line, "frames", 2);
  s_input_override = buttons;
  s_input_frames = frames > 0 ? frames : 0;
  read_axes(line);
  debug_reply_ok(id);
}

void cmd_clear_input(int id, const char*) {
  s_input_route_active = 0;
  s_input_route_index = 0;
  s_input_route_remaining = 0;
  s_input_override = -1;
  s_input_frames = 0;
  s_axis_override = 0;
  memset(s_axis_st, 0x80, sizeof s_axis_st);
  debug_reply_ok(id);
}

void cmd_input_route_clear(int id, const char*) {
  s_input_route_active = 0;
  s_input_route_count = 0;
  s_input_route_index = 0;
  s_input_route_remaining = 0;
  debug_reply_ok(id);
}

void cmd_input_route_append(int id, const char* line) {
  int frames = json_get_int(line, "frames", -1);
  int buttons = json_get_int(line, "buttons", -1);
  if (s_input_route_active) return debug_reply_error(id, "input route is active");
  if (frames <= 0) return debug_reply_error(id, "frames must be positive");
  if (buttons < 0 || buttons > 0xFFFF) return debug_reply_error(id, "buttons must be a 16-bit pad word");
  if (s_input_route_count >= kRouteSteps) return debug_reply_error(id, "input route is full");
  s_input_route[s_input_route_count++] = {frames, static_cast<uint16_t>(buttons)};
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}\n", id, s_input_route_count);
}

void cmd_input_route_start(int id, const char*) {
  if (s_input_route_count == 0) return debug_reply_error(id, "input route is empty");
  s_input_override = -1;
  s_input_frames = 0;
  s_axis_override = 0;
  s_input_route_index = 0;
  s_input_route_remaining = static_cast<uint32_t>(s_input_route[0].frames);
  s_input_route_active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"start_frame\":%llu}\n", id, s_input_route_count,
                        static_cast<unsigned long long>(s_frame_count));
}

void cmd_input_route_stop(int id, const char*) {
  s_input_route_active = 0;
  s_input_route_remaining = 0;
  debug_reply_ok(id);
}

void cmd_input_route_status(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"index\":%u,\"remaining\":%u}\n", id,
                        s_input_route_active ? "true" : "false", s_input_route_count, s_input_route_index,
                        s_input_route_remaining);
}

void cmd_pad_status(int id, const char*) {
  char slots[2][160];
  for (int port = 0; port < 2; ++port) {
    uint8_t st[4] = {0, 0, 0, 0};
    sio_get_pad_sticks(port, st);
    snprintf(slots[port], sizeof slots[port],
             "{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"sticks\":[%u,%u,%u,%u]}",
             sio_get_pad_buttons_slot(port) & 0xFFFFu, sio_get_pad_connected(port) ? "true" : "false",
             sio_get_pad_analog(port) ? "true" : "false", st[0], st[1], st[2], st[3]);
  }
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",\"slot0\":%s,\"slot1\":%s,\"override\":%d,\"override_frames\":%d,"
      "\"override_axes\":[%u,%u,%u,%u],\"override_axes_valid\":%s}\n",
      id, sio_get_pad_buttons_slot(0) & 0xFFFFu, slots[0], slots[1], s_input_override, s_input_frames, s_axis_st[0],
      s_axis_st[1], s_axis_st[2], s_axis_st[3], s_axis_override ? "true" : "false");
}

}  // namespace

const DebugCommand g_debug_memory_commands[] = {
    {"get_registers", cmd_get_registers},
    {"read_ram", cmd_read_ram},
    {"dump_ram", cmd_read_ram},
    {"write_ram", cmd_write_ram},
    {"mem_words", cmd_mem_words},
    {"set_input", cmd_set_input},
    {"press", cmd_press},
    {"pad_status", cmd_pad_status},
    {"clear_input", cmd_clear_input},
    {"input_route_clear", cmd_input_route_clear},
    {"input_route_append", cmd_input_route_append},
    {"input_route_start", cmd_input_route_start},
    {"input_route_stop", cmd_input_route_stop},
    {"input_route_status", cmd_input_route_status},
    {nullptr, nullptr},
};

int debug_server_get_input_override(void) {
  if (s_input_route_active && s_input_route_index < s_input_route_count) {
    int result = s_input_route[s_input_route_index].buttons;
    if (--s_input_route_remaining == 0) {
      if (++s_input_route_index < s_input_route_count)
        s_input_route_remaining = static_cast<uint32_t>(s_input_route[s_input_route_index].frames);
      else
        s_input_route_active = 0;
    }
    return result;
  }
  int result = s_input_override;
  if (result >= 0 && s_input_frames > 0 && --s_input_frames == 0) s_input_override = -1;
  return result;
}

int debug_server_get_axis_override(uint32_t* out) {
  if (!s_axis_override) return 0;
  if (out)
    *out = static_cast<uint32_t>(s_axis_st[0]) | static_cast<uint32_t>(s_axis_st[1]) << 8 |
           static_cast<uint32_t>(s_axis_st[2]) << 16 | static_cast<uint32_t>(s_axis_st[3]) << 24;
  return 1;
}
