// BIOS call recording and the BIOS commands: the server's own call record,
// the execution core's HLE call ring and settings, and the BIOS image's
// identity against the loaded file.
#include <cstdio>
#include <cstring>

#include "debug/debug_bios_calls.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/bios_hle.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"

namespace {

struct BiosCallRecord {
  uint64_t seq;
  uint32_t table, index, func, a0, a1, a2, a3, ra, current_func, frame;
  uint8_t in_exc;
};
struct BiosCallCount {
  uint32_t table, index;
  uint64_t count;  // 0 marks a free slot
};
constexpr uint32_t kRing = 65536, kSlots = 2048;
BiosCallRecord s_bioscall_ring[kRing];
uint64_t s_bioscall_seq = 0;
BiosCallCount s_bioscall_unique[kSlots];
uint32_t s_bioscall_unique_count = 0;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_bioscall_dump(int id, const char* line) {
  const int tail = json_get_int(line, "tail", 0);
  const int index = json_get_int(line, "index", -1);
  uint32_t table = 0;
  const bool has_table = key_num32(line, "table", &table);
  TextBuf t;
  if (!t.alloc(2097152)) return debug_reply_error(id, "oom");
  auto wanted = [&](uint32_t tb, uint32_t ix) {
    return (index < 0 || ix == static_cast<uint32_t>(index)) && (!has_table || tb == table);
  };
  if (tail <= 0) {
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"counts\":[", id, ull(s_bioscall_seq),
          static_cast<int>(s_bioscall_unique_count));
    int n = 0;
    for (const BiosCallCount& c : s_bioscall_unique) {
      if (c.count == 0 || !wanted(c.table, c.index)) continue;
      if (t.len() > 0x1FFF00) break;
      t.add("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", n++ ? "," : "", c.table, c.index, ull(c.count));
    }
  } else {
    const uint64_t total = s_bioscall_seq;
    uint64_t n = static_cast<uint64_t>(tail);
    if (n > total) n = total;
    if (n > kRing) n = kRing;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%d,\"entries\":[", id, ull(total), static_cast<int>(n));
    int written = 0;
    for (uint64_t s = total - n; s < total; ++s) {
      const BiosCallRecord& r = s_bioscall_ring[s & (kRing - 1)];
      if (!wanted(r.table, r.index)) continue;
      if (t.len() > 0x1FFE00) break;
      t.add("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
            "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\",\"in_exc\":%u,"
            "\"frame\":%u}",
            written++ ? "," : "", ull(r.seq), r.table, r.index, r.func, r.a0, r.a1, r.a2, r.a3, r.ra, r.current_func,
            r.in_exc, r.frame);
    }
  }
  t.add("]}\n");
  debug_server_send_line(t.str());
}

void cmd_hle_dump(int id, const char* line) {
  const int tail = json_get_int(line, "tail", 0);
  const int fn = json_get_int(line, "fn", -1), route = json_get_int(line, "route", -1);
  const uint64_t total = psx_hle_ring_seq();
  if (tail <= 0) {
    char esc[kJsonEscapeCapacity];
    json_escape_string(esc, psx_bios_hle_backend_name());
    return debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,\"boot_turbo_active\":%d,\"total\":%llu}\n", id, esc,
        psx_bios_hle_boot_skip_enabled(), psx_bios_hle_boot_turbo_active(), ull(total));
  }
  const uint64_t ring = PSX_HLE_RING_SIZE;
  const uint64_t want = static_cast<uint64_t>(tail) < ring ? static_cast<uint64_t>(tail) : ring;
  uint64_t start = total - (want < total ? want : total);
  const int since = json_get_int(line, "since", -1);
  if (since >= 0) {
    start = static_cast<uint64_t>(since);
    if (start + PSX_HLE_RING_SIZE < total) start = total - PSX_HLE_RING_SIZE;
  }
  TextBuf t;
  if (!t.alloc(8388608)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, ull(total), ull(start));
  int truncated = 0, written = 0;
  for (uint64_t s = start; s < total; ++s) {
    const HleRingRecord* r = psx_hle_ring_entry(s);
    if (!r) continue;
    if ((fn >= 0 && r->fn != static_cast<uint32_t>(fn)) || (route >= 0 && r->kind != route)) continue;
    if (t.len() > 0x7FFE00) {
      truncated = 1;
      break;
    }
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\",\"a0\":\"0x%08X\","
          "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\",\"repeat\":%u,"
          "\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
          written++ ? "," : "", ull(r->seq), ull(r->first_cycle), ull(r->last_cycle), r->vector, r->fn, r->a0, r->a1,
          r->a2, r->a3, r->ra, r->result, r->count, r->thread, r->in_exception, r->kind);
  }
  t.add("],\"truncated\":%d}\n", truncated);
  debug_server_send_line(t.str());
}

void cmd_bios_info(int id, const char*) {
  const PsxBiosImage& b = psx_bios_image;
  char image_id[kJsonEscapeCapacity], sha[kJsonEscapeCapacity];
  json_escape_string(image_id, b.id ? b.id : "");
  json_escape_string(sha, b.sha256 ? b.sha256 : "");
  const uint32_t loaded = memory_get_bios_checksum();
  // Room for both escaped texts at their full capacity and the fixed fields.
  char text[2 * kJsonEscapeCapacity + 512];
  snprintf(text, sizeof text,
           "{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\",\"size\":%u,\"bundled\":%d,"
           "\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\",\"kbless_rom_off\":\"0x%X\",\"shell_entry_phys\":"
           "\"0x%X\",\"deliver_event_ret\":\"0x%X\",\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":%d}\n",
           id, image_id, sha, b.crc32, b.size, static_cast<int>(b.bundled), b.kbless_ram_lo, b.kbless_ram_hi,
           b.kbless_rom_off, b.shell_entry_phys, b.deliver_event_ret, b.image_wordsum, loaded,
           loaded == b.image_wordsum ? 1 : 0);
  debug_server_send_line(text);
}

}  // namespace

const DebugCommand g_debug_bios_call_commands[] = {
    {"bioscall_dump", cmd_bioscall_dump},
    {"hle_dump", cmd_hle_dump},
    {"bios_info", cmd_bios_info},
    {nullptr, nullptr},
};

void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra) {
  const uint64_t n = s_bioscall_seq++;
  s_bioscall_ring[n & (kRing - 1)] = {n,  table, index, func, a0, a1, a2, a3, ra, g_debug_current_func_addr,
                                      static_cast<uint32_t>(s_frame_count), static_cast<uint8_t>(psx_get_in_exception() ? 1 : 0)};
  uint32_t slot = (index * 0x9E3779B1u ^ (table >> 2)) & (kSlots - 1);
  for (uint32_t i = 0; i < kSlots; ++i, slot = (slot + 1) & (kSlots - 1)) {
    BiosCallCount& c = s_bioscall_unique[slot];
    if (c.count == 0) {
      c = {table, index, 1};
      ++s_bioscall_unique_count;
      return;
    }
    if (c.table == table && c.index == index) {
      ++c.count;
      return;
    }
  }
}
