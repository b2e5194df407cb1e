// Control commands, the frame recorder with its history and fingerprint
// rings, the RAM snapshot slots, the frame-record buffer of memory accesses
// and the commands that read them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "platform/switches.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/display_info.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"

uint64_t debug_unknown_seq(void);
int debug_unknown_unique_count(void);

namespace {

constexpr uint64_t kHistory = 36000;
constexpr int kSnapshots = 4;
constexpr int kSnapshotBytes = 128;
constexpr uint32_t kFingerprints = 32768;
constexpr uint64_t kFingerprintSeed = 0x14650FB0739D0383ull;

struct FrameHistoryRecord {
  uint32_t frame;
  int32_t verify_pass, diff_count;
  uint32_t gpr[32];
  uint32_t cop0_sr, cop0_cause, cop0_epc, i_stat, i_mask;
  uint16_t disp_x, disp_y, disp_w, disp_h;
  uint8_t disp_off;
  uint16_t pad_buttons, sio_stat, sio_ctrl;
  uint32_t dispatch_count;
  uint64_t total_dispatches;
  uint32_t snap_addr[kSnapshots];
  uint8_t snap[kSnapshots][kSnapshotBytes];
};

struct FrameFingerprint {
  uint32_t frame;
  uint64_t wr, pc, wc, mmio, mc, sp, sc, cyc;
};

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

// calloc'd so untouched pages of the 25 MB ring cost nothing.
std::unique_ptr<FrameHistoryRecord[], FreeDeleter> s_frame_history;
uint64_t s_history_count = 0;
FrameFingerprint s_fp_ring[kFingerprints];
uint32_t s_fp_head = 0;
uint64_t s_fp_total = 0;
uint32_t s_snapshot_addrs[kSnapshots];
int s_snapshot_active[kSnapshots];

// The frame-record buffer: the memory accesses of one armed frame.
constexpr uint32_t kRecordCapacity = 400000;
struct RecordedAccess {
  uint8_t kind;
  uint32_t addr, val, pc, ra;
  uint64_t cyc;
};
const char* const kAccessKinds[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
std::unique_ptr<RecordedAccess[], FreeDeleter> s_rec_buf;  // allocated when first armed
int64_t s_rec_frame = -1;
uint32_t s_rec_count = 0;
uint32_t s_rec_overflow = 0;

void arm_record(int64_t frame) {
  s_rec_frame = frame < 0 ? -1 : frame;
  s_rec_count = 0;
  s_rec_overflow = 0;
  if (s_rec_frame >= 0 && !s_rec_buf)
    s_rec_buf.reset(static_cast<RecordedAccess*>(calloc(kRecordCapacity, sizeof(RecordedAccess))));
}

uint64_t oldest_frame() { return s_history_count > kHistory ? s_history_count - kHistory : 0; }

// The record of frame n, or null when it is not in the ring (or, with
// `match`, when its slot holds another frame).
const FrameHistoryRecord* history_record(long long n, bool match) {
  if (!s_frame_history || n < 0) return nullptr;
  uint64_t f = static_cast<uint64_t>(n);
  if (f >= s_history_count || f < oldest_frame()) return nullptr;
  const FrameHistoryRecord& r = s_frame_history[f % kHistory];
  if (match && r.frame != static_cast<uint32_t>(f)) return nullptr;
  return &r;
}

void cmd_ping(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%d}",
                        id, static_cast<unsigned long long>(s_frame_count),
                        static_cast<unsigned long long>(debug_unknown_seq()), debug_unknown_unique_count());
}

void cmd_pause(int id, const char*) {
  debug_reply_error(id, "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) "
                        "instead of synthesizing a snapshot");
}
void cmd_continue(int id, const char*) {
  debug_reply_error(id, "continue is removed (pause is removed; nothing to resume)");
}
void cmd_step(int id, const char*) {
  debug_reply_error(id, "step is removed; query a ring buffer over the window of interest instead of advancing N "
                        "frames synchronously");
}
void cmd_run_to_frame(int id, const char*) {
  debug_reply_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring "
                        "buffer instead");
}

void cmd_quit(int id, const char*) {
  debug_reply_ok(id);
  debug_server_quit_after_reply();
}

void cmd_frame(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, static_cast<unsigned long long>(s_frame_count));
}

void cmd_history(int id, const char*) {
  unsigned long long count = s_history_count;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id, count,
                        static_cast<unsigned long long>(oldest_frame()), count ? count - 1 : 0ull);
}

void cmd_get_frame(int id, const char* line) {
  int frame = json_get_int(line, "frame", -1);
  if (frame < 0) return debug_reply_error(id, "missing frame");
  if (!history_record(frame, false)) return debug_reply_error(id, "frame not in buffer");
  const FrameHistoryRecord* r = history_record(frame, true);
  if (!r) return debug_reply_error(id, "frame record mismatch");
  char gpr[512];
  size_t pos = 0;
  append_word_array(gpr, sizeof gpr, &pos, r->gpr, 32);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
      "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
      "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%d},\"pad_buttons\":\"0x%04X\","
      "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
      "\"last_func\":\"(no tracking)\",\"gpr\":%s}",
      id, r->frame, r->verify_pass, r->diff_count, r->cop0_sr, r->cop0_cause, r->cop0_epc, r->i_stat, r->i_mask,
      r->disp_x, r->disp_y, r->disp_w, r->disp_h, r->disp_off, r->pad_buttons, r->sio_stat, r->sio_ctrl,
      r->dispatch_count, static_cast<unsigned long long>(r->total_dispatches), gpr);
}

// frame_range and frame_timeseries share their checks and their list walk.
void frame_list(int id, const char* line, bool series) {
  int start = json_get_int(line, "start", -1);
  int end = json_get_int(line, "end", -1);
  if (start < 0 || end < 0) return debug_reply_error(id, "missing start/end");
  // At most 200 frames, end included.
  if (static_cast<long long>(end) - start + 1 >= 200) return debug_reply_error(id, "max 200 frames per request");
  std::string out;
  out.reserve(200 * 128 + 64);
  char item[192];
  out += "{\"id\":" + std::to_string(id) + (series ? ",\"ok\":true,\"ts\":[" : ",\"ok\":true,\"frames\":[");
  for (long long f = start; f <= end; ++f) {
    const FrameHistoryRecord* r = history_record(f, true);
    if (f != start) out += ',';
    if (series) {
      if (r)
        snprintf(item, sizeof item,
                 "{\"f\":%u,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\","
                 "\"dc\":%u}",
                 r->frame, r->verify_pass, r->cop0_sr, r->i_stat, r->i_mask, r->pad_buttons, r->dispatch_count);
      else
        snprintf(item, sizeof item, "null");
    } else if (r) {
      snprintf(item, sizeof item, "{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}",
               r->frame, r->verify_pass, r->cop0_sr, r->i_stat, r->pad_buttons);
    } else {
      snprintf(item, sizeof item, "{\"frame\":%lld,\"available\":false}", f);
    }
    out += item;
  }
  out += "]}";
  debug_server_send_line(out.c_str());
}

void cmd_frame_range(int id, const char* line) { frame_list(id, line, false); }
void cmd_frame_timeseries(int id, const char* line) { frame_list(id, line, true); }

void cmd_first_failure(int id, const char*) {
  for (uint64_t f = oldest_frame(); f < s_history_count; ++f) {
    const FrameHistoryRecord* r = history_record(static_cast<long long>(f), true);
    if (r && r->verify_pass == 0)
      return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, r->frame,
                                   r->diff_count);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void cmd_read_frame_ram(int id, const char* line) {
  int frame = json_get_int(line, "frame", -1);
  int len = json_get_int(line, "len", 1);
  len = len < 1 ? 1 : len > kSnapshotBytes ? kSnapshotBytes : len;
  if (frame < 0) return debug_reply_error(id, "missing frame");
  if (!s_frame_history) return debug_reply_error(id, "ring buffer not allocated");
  uint32_t addr;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  const FrameHistoryRecord* r = history_record(frame, false);
  if (!r) return debug_reply_error(id, "frame not in buffer");
  // 64-bit sums: a region near the top of the address space must not wrap
  // into a match and read past the snapshot.
  uint64_t lo = addr, hi = static_cast<uint64_t>(addr) + static_cast<uint64_t>(len);
  for (int s = 0; s < kSnapshots; ++s) {
    uint64_t a = r->snap_addr[s];
    if (a == 0 || a > lo || hi > a + kSnapshotBytes) continue;
    char hex[2 * kSnapshotBytes + 1];
    const uint8_t* bytes = r->snap[s] + (lo - a);
    for (int i = 0; i < len; ++i) snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    hex[2 * len] = '\0';
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}",
                                 id, frame, addr, len, hex);
  }
  debug_reply_error(id, "address not in any snapshot region for this frame");
}

void cmd_set_snapshot(int id, const char* line) {
  int slot = json_get_int(line, "slot", -1);
  if (slot < 0 || slot >= kSnapshots) return debug_reply_error(id, "invalid slot (0-3)");
  uint32_t addr;
  if (!json_get_hex(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  s_snapshot_addrs[slot] = addr;
  s_snapshot_active[slot] = addr != 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void cmd_get_snapshots(int id, const char*) {
  char out[512];
  int n = snprintf(out, sizeof out, "{\"id\":%d,\"ok\":true,\"snapshots\":[", id);
  for (int s = 0; s < kSnapshots; ++s)
    n += snprintf(out + n, sizeof out - static_cast<size_t>(n), "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%d}",
                  s ? "," : "", s, s_snapshot_addrs[s], s_snapshot_active[s]);
  snprintf(out + n, sizeof out - static_cast<size_t>(n), "]}");
  debug_server_send_line(out);
}

void cmd_frame_fingerprint(int id, const char* line) {
  int count = json_get_int(line, "count", 1024);
  count = count < 1 ? 1 : count > static_cast<int>(kFingerprints) ? static_cast<int>(kFingerprints) : count;
  int lo = json_get_int(line, "frame_lo", -1);
  int hi = json_get_int(line, "frame_hi", -1);
  size_t cap = static_cast<size_t>(count) * 224 + 512;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) return debug_reply_error(id, "oom");
  uint32_t avail = s_fp_total < kFingerprints ? static_cast<uint32_t>(s_fp_total) : kFingerprints;
  uint32_t first = s_fp_total < kFingerprints ? 0 : s_fp_head;
  size_t p = static_cast<size_t>(snprintf(buf.get(), cap, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[",
                                          id, static_cast<unsigned long long>(s_fp_total), avail));
  int listed = 0;
  for (uint32_t i = 0; i < avail && listed < count; ++i) {
    const FrameFingerprint& e = s_fp_ring[(first + i) % kFingerprints];
    long long f = e.frame;
    if (lo >= 0 && (f < lo || (hi >= 0 && f > hi))) continue;
    if (lo < 0 && hi >= 0 && f > hi) continue;
    p += static_cast<size_t>(snprintf(
        buf.get() + p, cap - p,
        "%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"mmio\":\"0x%016llx\",\"mc\":%llu,"
        "\"sp\":\"0x%016llx\",\"sc\":%llu,\"cyc\":%llu}",
        listed ? "," : "", e.frame, static_cast<unsigned long long>(e.wr), static_cast<unsigned long long>(e.pc),
        static_cast<unsigned long long>(e.wc), static_cast<unsigned long long>(e.mmio),
        static_cast<unsigned long long>(e.mc), static_cast<unsigned long long>(e.sp),
        static_cast<unsigned long long>(e.sc), static_cast<unsigned long long>(e.cyc)));
    ++listed;
  }
  snprintf(buf.get() + p, cap - p, "]}\n");
  debug_server_send_line(buf.get());
}

void cmd_record_frame(int id, const char* line) {
  arm_record(json_get_int(line, "frame", -1));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id,
                        static_cast<long long>(s_rec_frame), static_cast<unsigned long long>(s_frame_count));
}

int clamp_count(int count) { return count < 1 ? 1 : count > 4000 ? 4000 : count; }

void cmd_record_frame_dump(int id, const char* line) {
  int offset = json_get_int(line, "offset", 0);
  if (offset < 0) offset = 0;
  const int count = clamp_count(json_get_int(line, "count", 1500));
  const int kind = json_get_int(line, "kind", -1);
  const size_t cap = static_cast<size_t>(count) * 160 + 512;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) return debug_reply_error(id, "oom");
  size_t p = static_cast<size_t>(snprintf(buf.get(), cap,
                                          "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,"
                                          "\"offset\":%d,\"entries\":[",
                                          id, static_cast<long long>(s_rec_frame), s_rec_count, s_rec_overflow,
                                          offset));
  int listed = 0;
  const uint32_t used = s_rec_buf ? s_rec_count : 0;
  for (uint32_t i = static_cast<uint32_t>(offset); i < used && listed < count; ++i) {
    const RecordedAccess& e = s_rec_buf[i];
    if (kind >= 0 && e.kind != kind) continue;
    p += static_cast<size_t>(snprintf(buf.get() + p, cap - p,
                                      "%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\","
                                      "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"cyc\":%llu}",
                                      listed ? "," : "", i, e.kind < 5 ? kAccessKinds[e.kind] : "?", e.addr, e.val,
                                      e.pc, e.ra, static_cast<unsigned long long>(e.cyc)));
    ++listed;
  }
  snprintf(buf.get() + p, cap - p, "]}\n");
  debug_server_send_line(buf.get());
}

void cmd_record_reads_dump(int id, const char* line) {
  int offset = json_get_int(line, "offset", 0);
  if (offset < 0) offset = 0;
  const int count = clamp_count(json_get_int(line, "count", 1500));
  const size_t cap = static_cast<size_t>(count) * 112 + 512;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[cap]);
  if (!buf) return debug_reply_error(id, "oom");
  size_t p = static_cast<size_t>(snprintf(buf.get(), cap,
                                          "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,"
                                          "\"entries\":[",
                                          id, static_cast<long long>(s_rec_frame), s_rec_count, offset));
  int skipped = 0, listed = 0;
  const uint32_t used = s_rec_buf ? s_rec_count : 0;
  for (uint32_t i = 0; i < used && listed < count; ++i) {
    const RecordedAccess& e = s_rec_buf[i];
    if (e.kind != 3) continue;
    if (skipped < offset) {
      ++skipped;
      continue;
    }
    p += static_cast<size_t>(snprintf(buf.get() + p, cap - p,
                                      "%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                                      listed ? "," : "", i, e.addr, e.val, e.pc));
    ++listed;
  }
  snprintf(buf.get() + p, cap - p, "]}\n");
  debug_server_send_line(buf.get());
}

// Text built for write(2) without stdio: the freeze dump may run in signal
// context.
struct SignalText {
  char buf[512];
  size_t n = 0;
  void text(const char* t) {
    while (*t && n < sizeof buf) buf[n++] = *t++;
  }
  void dec(uint64_t v) {
    char d[24];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k && n < sizeof buf) buf[n++] = d[--k];
  }
  void sdec(int64_t v) {
    if (v < 0) {
      text("-");
      dec(static_cast<uint64_t>(-(v + 1)) + 1);
    } else {
      dec(static_cast<uint64_t>(v));
    }
  }
  void hex(uint32_t v, int digits) {
    text("\"0x");
    for (int k = digits - 1; k >= 0 && n < sizeof buf; --k) buf[n++] = "0123456789ABCDEF"[(v >> (4 * k)) & 15];
    text("\"");
  }
};

}  // namespace

void debug_server_record_access(int kind, uint32_t addr, uint32_t val, uint32_t pc, uint32_t ra) {
  if (s_rec_frame < 0 || !s_rec_buf || static_cast<int64_t>(s_frame_count) != s_rec_frame) return;
  if (s_rec_count >= kRecordCapacity) {
    ++s_rec_overflow;
    return;
  }
  s_rec_buf[s_rec_count++] = {static_cast<uint8_t>(kind), addr, val, pc, ra, psx_get_cycle_count()};
}

void debug_fingerprints_reset_for_tests(void) {
  s_fp_head = 0;
  s_fp_total = 0;
}

void debug_record_frame_from_env(void) {
  const auto& frame = psx_switches().record_frame;
  if (frame) arm_record(*frame);
}

int debug_server_freeze_dump_frame_history_json(int fd, int count) {
  if (fd < 0) return 0;
  auto put = [fd](const char* data, size_t len) { return ::write(fd, data, len) == static_cast<ssize_t>(len) ? len : 0; };
  if (!s_frame_history || s_history_count == 0 || count <= 0) return static_cast<int>(put("[]", 2));
  size_t written = put("[", 1);
  const uint64_t n = static_cast<uint64_t>(count);
  uint64_t first = s_history_count > n ? s_history_count - n : 0;
  if (first < oldest_frame()) first = oldest_frame();
  bool any = false;
  for (uint64_t f = first; f < s_history_count; ++f) {
    const FrameHistoryRecord& r = s_frame_history[f % kHistory];
    if (r.frame != static_cast<uint32_t>(f)) continue;
    SignalText t;
    t.text(any ? ",{\"frame\":" : "{\"frame\":");
    t.dec(r.frame);
    t.text(",\"verify\":");
    t.sdec(r.verify_pass);
    const struct {
      const char* key;
      uint32_t value;
      int digits;
    } words[] = {{",\"sr\":", r.cop0_sr, 8},         {",\"cause\":", r.cop0_cause, 8}, {",\"epc\":", r.cop0_epc, 8},
                 {",\"i_stat\":", r.i_stat, 8},      {",\"i_mask\":", r.i_mask, 8},    {",\"pad\":", r.pad_buttons, 4},
                 {",\"sio_stat\":", r.sio_stat, 4}, {",\"sio_ctrl\":", r.sio_ctrl, 4}};
    for (const auto& w : words) {
      t.text(w.key);
      t.hex(w.value, w.digits);
    }
    t.text(",\"dispatch_count\":");
    t.dec(r.dispatch_count);
    t.text(",\"total_dispatches\":");
    t.dec(r.total_dispatches);
    t.text(",\"disp\":{\"x\":");
    t.dec(r.disp_x);
    t.text(",\"y\":");
    t.dec(r.disp_y);
    t.text(",\"w\":");
    t.dec(r.disp_w);
    t.text(",\"h\":");
    t.dec(r.disp_h);
    t.text(",\"off\":");
    t.dec(r.disp_off);
    t.text("},\"last_func\":\"(no tracking)\"}");
    written += put(t.buf, t.n);
    any = true;
  }
  written += put("]", 1);
  return static_cast<int>(written);
}


const DebugCommand g_debug_control_commands[] = {
    {"ping", cmd_ping},
    {"frame", cmd_frame},
    {"frame_fingerprint", cmd_frame_fingerprint},
    {"pause", cmd_pause},
    {"continue", cmd_continue},
    {"step", cmd_step},
    {"run_to_frame", cmd_run_to_frame},
    {"history", cmd_history},
    {"get_frame", cmd_get_frame},
    {"frame_range", cmd_frame_range},
    {"frame_timeseries", cmd_frame_timeseries},
    {"first_failure", cmd_first_failure},
    {"read_frame_ram", cmd_read_frame_ram},
    {"set_snapshot", cmd_set_snapshot},
    {"get_snapshots", cmd_get_snapshots},
    {"quit", cmd_quit},
    {"record_frame", cmd_record_frame},
    {"record_frame_dump", cmd_record_frame_dump},
    {"record_reads_dump", cmd_record_reads_dump},
    {nullptr, nullptr},
};

void debug_frame_history_init(void) {
  if (!s_frame_history)
    s_frame_history.reset(static_cast<FrameHistoryRecord*>(calloc(kHistory, sizeof(FrameHistoryRecord))));
  s_history_count = 0;
  for (int s = 0; s < kSnapshots; ++s) {
    s_snapshot_addrs[s] = 0;
    s_snapshot_active[s] = 0;
  }
}

void debug_server_record_frame(void) {
  if (debug_server_fmv_quiet()) {
    // A movie plays: the frame is counted, nothing is recorded.
    s_history_count = ++s_frame_count;
    return;
  }
  const CPUState* cpu = debug_server_cpu();
  if (!s_frame_history || !cpu) return;
  uint64_t n = s_frame_count;
  FrameHistoryRecord& r = s_frame_history[n % kHistory];
  r.frame = static_cast<uint32_t>(n);
  r.verify_pass = -1;
  r.diff_count = 0;
  memcpy(r.gpr, cpu->gpr, sizeof r.gpr);
  r.cop0_sr = cpu->cop0[PSX_COP0_SR];
  r.cop0_cause = cpu->cop0[PSX_COP0_CAUSE];
  r.cop0_epc = cpu->cop0[PSX_COP0_EPC];
  r.i_stat = i_stat;
  r.i_mask = i_mask;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  r.disp_x = static_cast<uint16_t>(info.x);
  r.disp_y = static_cast<uint16_t>(info.y);
  r.disp_w = static_cast<uint16_t>(info.width);
  r.disp_h = static_cast<uint16_t>(info.height);
  r.disp_off = info.disabled ? 1 : 0;
  r.pad_buttons = static_cast<uint16_t>(sio_get_pad_buttons());
  r.sio_stat = sio_peek_stat();
  r.sio_ctrl = sio_peek_ctrl();
  r.dispatch_count = 0;
  r.total_dispatches = n;
  for (int s = 0; s < kSnapshots; ++s) {
    bool active = s_snapshot_active[s] && s_snapshot_addrs[s] != 0;
    r.snap_addr[s] = s_snapshot_addrs[s];
    for (int i = 0; i < kSnapshotBytes; ++i)
      r.snap[s][i] = active ? static_cast<uint8_t>(psx_read_byte(s_snapshot_addrs[s] + static_cast<uint32_t>(i))) : 0;
  }
  debug_display_ring_record(static_cast<uint32_t>(n));
  s_frame_count = n + 1;
  s_history_count = n + 1;
  // Nothing in this build updates the fingerprint inputs: they keep their seeds.
  s_fp_ring[s_fp_head] = {static_cast<uint32_t>(n + 1), kFingerprintSeed, kFingerprintSeed, 0, kFingerprintSeed, 0,
                          kFingerprintSeed, 0, psx_get_cycle_count()};
  ++s_fp_total;
  s_fp_head = (s_fp_head + 1) % kFingerprints;
}
