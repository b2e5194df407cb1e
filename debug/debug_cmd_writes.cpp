// Write tracing: the range table, the main write ring and the boot,
// all-writes and transition rings. The store hook records nothing in this
// build, so the rings stay empty unless a writer appends to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "debug/debug_write_trace.h"

namespace {

constexpr uint32_t kMain = 262144, kBoot = 262144, kAll = 4194304, kTrans = 1048576;
constexpr int kMaxRanges = 64;

struct WtraceRange {
  uint32_t lo, hi;
};
WtraceRange s_wtrace_ranges[kMaxRanges];
int s_wtrace_range_count = 0;

LazyRing<WtraceRecord, kMain> s_wtrace;
uint64_t s_wtrace_seq = 0;
uint32_t s_wtrace_head = 0;

LazyRing<WtraceRecord, kBoot> s_wtrace_boot;
uint32_t s_wtrace_boot_count = 0;
uint64_t s_wtrace_boot_total = 0;
int32_t s_wtrace_boot_range_count = 0;

LazyRing<WtraceAllRecord, kAll> s_wtrace_all;
uint64_t s_wtrace_all_seq = 0;
uint32_t s_wtrace_all_head = 0;

LazyRing<WtraceTransRecord, kTrans> s_wtrace_trans;
uint64_t s_wtrace_trans_seq = 0;
int32_t s_wtrace_trans_range_count = 0;

constexpr WtraceRange kDefaultRanges[22] = {
    {0x00079EB0, 0x00079EC0}, {0x00079DF0, 0x00079E04}, {0x0000E044, 0x0000E054}, {0x00066940, 0x00066954},
    {0x001B6810, 0x001B6830}, {0x00007514, 0x00007518}, {0x00007528, 0x00007530}, {0x0000755A, 0x0000755C},
    {0x00007520, 0x00007524}, {0x000074A4, 0x000074A8}, {0x000075C0, 0x000075C8}, {0x000074B8, 0x000074C0},
    {0x000072F0, 0x000072F4}, {0x0000B9D0, 0x0000B9F0}, {0x00066BC0, 0x00066BD0}, {0x00097420, 0x00097430},
    {0x000B4E2C, 0x000B4E40}, {0x000B4E50, 0x000B4E68}, {0x000B4ECC, 0x000B4ED4}, {0x000E3880, 0x000E3888},
    {0x0013AF50, 0x0013AF60}, {0x00007260, 0x00007270}};

bool phys_key(const char* line, const char* key, uint32_t* out) {
  if (!json_get_hex(line, key, out)) return false;
  *out &= 0x1FFFFFFFu;
  return true;
}

// addr_lo/addr_hi of the dumps: physical, defaults 0 and 0xFFFFFFFF.
void addr_window(const char* line, uint32_t* lo, uint32_t* hi) {
  *lo = 0;
  *hi = 0xFFFFFFFFu;
  phys_key(line, "addr_lo", lo);
  phys_key(line, "addr_hi", hi);
}

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_wtrace_add(int id, const char* line) {
  if (s_wtrace_range_count >= kMaxRanges) return debug_reply_error(id, "range table full (max 64)");
  uint32_t lo = 0, hi = 0;
  if (!phys_key(line, "lo", &lo)) return debug_reply_error(id, "missing lo");
  if (!phys_key(line, "hi", &hi)) return debug_reply_error(id, "missing hi");
  const int slot = s_wtrace_range_count++;
  s_wtrace_ranges[slot] = {lo, hi};
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, lo, hi);
}

void cmd_wtrace_del(int id, const char* line) {
  const int slot = json_get_int(line, "slot", -1);
  if (slot < 0 || slot >= s_wtrace_range_count) return debug_reply_error(id, "invalid slot");
  memmove(&s_wtrace_ranges[slot], &s_wtrace_ranges[slot + 1],
          sizeof(WtraceRange) * static_cast<size_t>(s_wtrace_range_count - slot - 1));
  --s_wtrace_range_count;
  debug_reply_ok(id);
}

void cmd_wtrace_disarm_all(int id, const char*) {
  s_wtrace_range_count = 0;
  debug_reply_ok(id);
}

void cmd_wtrace_range(int id, const char* line) {
  uint32_t lo = 0, hi = 0;
  if (!phys_key(line, "lo", &lo)) return debug_reply_error(id, "missing lo");
  if (!phys_key(line, "hi", &hi)) return debug_reply_error(id, "missing hi");
  s_wtrace_ranges[0] = {lo, hi};
  s_wtrace_range_count = lo == hi ? 0 : 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void cmd_wtrace_ranges(int id, const char*) {
  TextBuf t;
  if (!t.alloc(kMaxRanges * 64 + 128)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, s_wtrace_range_count);
  for (int i = 0; i < s_wtrace_range_count; ++i)
    t.add("%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i, s_wtrace_ranges[i].lo,
          s_wtrace_ranges[i].hi);
  t.add("]}");
  debug_server_send_line(t.str());
}

void write_entry(TextBuf& t, const WtraceRecord& r, const char* sep) {
  t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\",\"func\":\"0x%08X\","
        "\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\","
        "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\","
        "\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"s4\":\"0x%08X\",\"s5\":\"0x%08X\",\"frame\":%u,"
        "\"w\":%u,\"dma_ch\":%d}",
        sep, ull(r.seq), r.addr, r.old_value, r.new_value, r.ra, r.func, r.pc, r.cpu_pc, r.sp, r.v0, r.v1, r.a0, r.a1,
        r.a2, r.a3, r.t0, r.t1, r.s0, r.s1, r.s2, r.s3, r.s4, r.s5, r.frame, r.w, r.dma_ch);
}

void cmd_wtrace_dump(int id, const char* line) {
  WtraceRecord* p = s_wtrace.get();
  if (!p) return debug_reply_error(id, "trace not initialized");
  uint32_t lo, hi;
  addr_window(line, &lo, &hi);
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const int count = clamp_int(json_get_int(line, "count", 256), 1, 2048);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 512 + 256)) return debug_reply_error(id, "oom");
  const uint64_t total = s_wtrace_seq;
  const uint32_t available = total < kMain ? static_cast<uint32_t>(total) : kMain;
  const uint32_t oldest = total < kMain ? 0 : s_wtrace_head;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, ull(total), available);
  uint32_t emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 512;
  for (uint32_t k = 0; k < available && emitted < static_cast<uint32_t>(count) && t.len() < stop; ++k) {
    const uint32_t slot = newest ? (s_wtrace_head - 1 - k) & (kMain - 1) : (oldest + k) & (kMain - 1);
    const WtraceRecord& r = p[slot];
    if (!(r.addr >= lo && r.addr < hi)) continue;
    if (frame_lo >= 0 && static_cast<int32_t>(r.frame) < frame_lo) continue;
    if (frame_hi >= 0 && static_cast<int32_t>(r.frame) > frame_hi) continue;
    write_entry(t, r, emitted ? "," : "");
    ++emitted;
  }
  t.add("],\"emitted\":%u}", emitted);
  debug_server_send_line(t.str());
}

void cmd_wtrace_stats(int id, const char*) {
  const uint64_t total = s_wtrace_seq;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%d}", id,
      ull(total), static_cast<int>(kMain), ull(total < kMain ? 0 : total - kMain), ull(total ? total - 1 : 0),
      s_wtrace_range_count);
}

void cmd_wtrace_clear(int id, const char*) {
  s_wtrace_seq = 0;
  s_wtrace_head = 0;
  s_wtrace.clear();
  debug_reply_ok(id);
}

void write_boot_entry(TextBuf& t, const WtraceRecord& r, const char* sep) {
  t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\",\"func\":\"0x%08X\","
        "\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\","
        "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
        sep, ull(r.seq), r.addr, r.old_value, r.new_value, r.ra, r.func, r.pc, r.cpu_pc, r.sp, r.v0, r.v1, r.a0, r.a1,
        r.a2, r.a3, r.t0, r.t1, r.frame, r.w);
}

void cmd_wtrace_boot_dump(int id, const char* line) {
  WtraceRecord* p = s_wtrace_boot.get();
  if (!p) return debug_reply_error(id, "boot trace not initialized");
  uint32_t lo, hi;
  addr_window(line, &lo, &hi);
  const int count = clamp_int(json_get_int(line, "count", 256), 1, 1024);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 512 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"entries\":[", id, ull(s_wtrace_boot_total),
        s_wtrace_boot_count);
  uint32_t emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 512;
  for (uint32_t k = 0; k < s_wtrace_boot_count && emitted < static_cast<uint32_t>(count) && t.len() < stop; ++k) {
    const WtraceRecord& r = p[newest ? s_wtrace_boot_count - 1 - k : k];
    if (!(r.addr >= lo && r.addr < hi)) continue;
    write_boot_entry(t, r, emitted ? "," : "");
    ++emitted;
  }
  t.add("],\"emitted\":%u}", emitted);
  debug_server_send_line(t.str());
}

struct WtraceBootSummary {
  uint32_t addr;
  uint64_t writes, first_seq, last_seq;
  uint32_t first_new, last_new, first_pc, last_pc, first_ra, last_ra, first_func, last_func, first_frame, last_frame,
      first_w, last_w;
  uint32_t nonzero_writes, min_new, max_new, or_new;
  bool has_ff, has_ffff;
  uint64_t first_nonzero_seq;
  uint32_t first_nonzero_new, first_nonzero_pc, first_nonzero_frame;
  uint32_t transition_count;
  uint32_t transitions[8];
};

void cmd_wtrace_boot_summary(int id, const char* line) {
  WtraceRecord* p = s_wtrace_boot.get();
  if (!p) return debug_reply_error(id, "boot trace not initialized");
  uint32_t lo, hi;
  addr_window(line, &lo, &hi);
  const int max_addrs = clamp_int(json_get_int(line, "max_addrs", 256), 1, 1024);
  WtraceBootSummary* sums = static_cast<WtraceBootSummary*>(calloc(static_cast<size_t>(max_addrs), sizeof *sums));
  if (!sums) return debug_reply_error(id, "oom");
  int distinct = 0;
  bool overflow = false;
  for (uint32_t k = 0; k < s_wtrace_boot_count; ++k) {
    const WtraceRecord& r = p[k];
    if (!(r.addr >= lo && r.addr < hi)) continue;
    WtraceBootSummary* s = nullptr;
    for (int i = 0; i < distinct && !s; ++i)
      if (sums[i].addr == r.addr) s = &sums[i];
    if (!s) {
      if (distinct >= max_addrs) {
        overflow = true;
        continue;
      }
      s = &sums[distinct++];
      s->addr = r.addr;
      s->first_seq = r.seq;
      s->first_new = r.new_value;
      s->first_pc = r.pc;
      s->first_ra = r.ra;
      s->first_func = r.func;
      s->first_frame = r.frame;
      s->first_w = r.w;
      s->min_new = s->max_new = s->or_new = r.new_value;
      s->transitions[0] = r.new_value;
      s->transition_count = 1;
    } else if (r.new_value != s->last_new) {
      if (s->transition_count < 8) s->transitions[s->transition_count] = r.new_value;
      ++s->transition_count;
    }
    ++s->writes;
    s->last_seq = r.seq;
    s->last_new = r.new_value;
    s->last_pc = r.pc;
    s->last_ra = r.ra;
    s->last_func = r.func;
    s->last_frame = r.frame;
    s->last_w = r.w;
    if (r.new_value < s->min_new) s->min_new = r.new_value;
    if (r.new_value > s->max_new) s->max_new = r.new_value;
    s->or_new |= r.new_value;
    if (r.new_value == 0xFF) s->has_ff = true;
    if (r.new_value == 0xFFFF) s->has_ffff = true;
    if (r.new_value != 0) {
      if (s->nonzero_writes == 0) {
        s->first_nonzero_seq = r.seq;
        s->first_nonzero_new = r.new_value;
        s->first_nonzero_pc = r.pc;
        s->first_nonzero_frame = r.frame;
      }
      ++s->nonzero_writes;
    }
  }
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(distinct) * 768 + 512)) {
    free(sums);
    return debug_reply_error(id, "oom");
  }
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"distinct\":%d,\"overflow\":%s,\"entries\":[", id,
        ull(s_wtrace_boot_total), s_wtrace_boot_count, distinct, overflow ? "true" : "false");
  const size_t stop = static_cast<size_t>(distinct) * 768;
  for (int i = 0; i < distinct && t.len() < stop; ++i) {
    const WtraceBootSummary& s = sums[i];
    t.add("%s{\"addr\":\"0x%08X\",\"writes\":%llu,\"first_seq\":%llu,\"last_seq\":%llu,\"first_new\":\"0x%08X\","
          "\"last_new\":\"0x%08X\",\"first_pc\":\"0x%08X\",\"last_pc\":\"0x%08X\",\"first_ra\":\"0x%08X\",\"last_ra\":"
          "\"0x%08X\",\"first_func\":\"0x%08X\",\"last_func\":\"0x%08X\",\"first_frame\":%u,\"last_frame\":%u,"
          "\"first_w\":%u,\"last_w\":%u,\"nonzero_writes\":%u,\"min_new\":\"0x%08X\",\"max_new\":\"0x%08X\",\"or_new\":"
          "\"0x%08X\",\"has_ff\":%s,\"has_ffff\":%s",
          i ? "," : "", s.addr, ull(s.writes), ull(s.first_seq), ull(s.last_seq), s.first_new, s.last_new, s.first_pc,
          s.last_pc, s.first_ra, s.last_ra, s.first_func, s.last_func, s.first_frame, s.last_frame, s.first_w,
          s.last_w, s.nonzero_writes, s.min_new, s.max_new, s.or_new, s.has_ff ? "true" : "false",
          s.has_ffff ? "true" : "false");
    if (s.nonzero_writes > 0)
      t.add(",\"first_nonzero_seq\":%llu,\"first_nonzero_new\":\"0x%08X\",\"first_nonzero_pc\":\"0x%08X\","
            "\"first_nonzero_frame\":%u",
            ull(s.first_nonzero_seq), s.first_nonzero_new, s.first_nonzero_pc, s.first_nonzero_frame);
    t.add(",\"transitions\":[");
    const uint32_t shown = s.transition_count < 8 ? s.transition_count : 8;
    for (uint32_t k = 0; k < shown && t.len() < stop + 448; ++k)
      t.add("%s\"0x%08X\"", k ? "," : "", s.transitions[k]);
    t.add("],\"transition_count\":%u}", s.transition_count);
  }
  t.add("]}");
  free(sums);
  debug_server_send_line(t.str());
}

void cmd_wtrace_boot_stats(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"stored\":%u,\"capacity\":%d,\"newest_seq\":%llu,\"ranges\":%d,"
      "\"full\":%s}",
      id, ull(s_wtrace_boot_total), s_wtrace_boot_count, static_cast<int>(kBoot),
      ull(s_wtrace_boot_total ? s_wtrace_boot_total - 1 : 0), s_wtrace_boot_range_count,
      s_wtrace_boot_count >= kBoot ? "true" : "false");
}

void cmd_wtrace_boot_reset(int id, const char*) {
  s_wtrace_boot_total = 0;
  s_wtrace_boot_count = 0;
  s_wtrace_boot.clear();
  debug_reply_ok(id);
}

void cmd_wtrace_all_dump(int id, const char* line) {
  WtraceAllRecord* p = s_wtrace_all.get();
  if (!p) return debug_reply_error(id, "wtrace_all not initialized");
  uint32_t lo, hi;
  addr_window(line, &lo, &hi);
  const int count = clamp_int(json_get_int(line, "count", 256), 1, 2048);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 200 + 256)) return debug_reply_error(id, "oom");
  const uint64_t total = s_wtrace_all_seq;
  const uint32_t available = total < kAll ? static_cast<uint32_t>(total) : kAll;
  const uint32_t oldest = total < kAll ? 0 : s_wtrace_all_head;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, ull(total), available);
  uint32_t emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 200;
  for (uint32_t k = 0; k < available && emitted < static_cast<uint32_t>(count) && t.len() < stop; ++k) {
    const WtraceAllRecord& r = p[newest ? (s_wtrace_all_head - 1 - k) & (kAll - 1) : (oldest + k) & (kAll - 1)];
    if (!(r.addr >= lo && r.addr < hi)) continue;
    t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"frame\":%u,"
          "\"w\":%u}",
          emitted ? "," : "", ull(r.seq), r.addr, r.new_value, r.pc, r.ra, r.frame, r.w);
    ++emitted;
  }
  t.add("],\"emitted\":%u}", emitted);
  debug_server_send_line(t.str());
}

void cmd_wtrace_all_stats(int id, const char*) {
  const uint64_t total = s_wtrace_all_seq;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}",
                        id, ull(total), static_cast<int>(kAll), ull(total < kAll ? 0 : total - kAll),
                        ull(total ? total - 1 : 0));
}

void cmd_wtrace_all_reset(int id, const char*) {
  s_wtrace_all_seq = 0;
  s_wtrace_all_head = 0;
  s_wtrace_all.clear();
  debug_reply_ok(id);
}

void cmd_wtrace_trans_dump(int id, const char* line) {
  WtraceTransRecord* p = s_wtrace_trans.get();
  if (!p) return debug_reply_error(id, "wtrace_trans not initialized");
  uint32_t lo, hi;
  addr_window(line, &lo, &hi);
  const int count = clamp_int(json_get_int(line, "count", 256), 1, 2048);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const uint64_t total = s_wtrace_trans_seq;
  const uint64_t available = total < kTrans ? total : kTrans;
  const uint64_t oldest = total - available;
  uint64_t start = oldest;
  if (key_num64(line, "seq_lo", &start)) {
    if (start < oldest) start = oldest;
    if (start > total) start = total;
  }
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 448 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total), ull(available));
  int emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 448 - 192;
  auto visit = [&](uint64_t n) {
    const WtraceTransRecord& r = p[n & (kTrans - 1)];
    if (!(r.addr >= lo && r.addr < hi)) return;
    t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"func\":"
          "\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":"
          "\"0x%08X\",\"stk20\":\"0x%08X\",\"stk40\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
          emitted ? "," : "", ull(r.seq), r.addr, r.old_value, r.new_value, r.pc, r.func, r.ra, r.sp, r.s0, r.s1,
          r.s2, r.s3, r.stk20, r.stk40, r.frame, r.w);
    ++emitted;
  };
  if (newest) {
    for (uint64_t n = total; n > oldest && emitted < count && t.len() < stop; --n) visit(n - 1);
  } else {
    for (uint64_t n = start; n < total && emitted < count && t.len() < stop; ++n) visit(n);
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_wtrace_trans_stats(int id, const char*) {
  const uint64_t total = s_wtrace_trans_seq;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%d}", id,
      ull(total), static_cast<int>(kTrans), ull(total < kTrans ? 0 : total - kTrans), ull(total ? total - 1 : 0),
      s_wtrace_trans_range_count);
}

void cmd_wtrace_trans_reset(int id, const char*) {
  s_wtrace_trans_seq = 0;
  s_wtrace_trans.clear();
  debug_reply_ok(id);
}

}  // namespace

const DebugCommand g_debug_write_commands[] = {
    {"wtrace_arm", cmd_wtrace_add},
    {"wtrace_add", cmd_wtrace_add},
    {"wtrace_disarm", cmd_wtrace_del},
    {"wtrace_del", cmd_wtrace_del},
    {"wtrace_disarm_all", cmd_wtrace_disarm_all},
    {"wtrace_range", cmd_wtrace_range},
    {"wtrace_ranges", cmd_wtrace_ranges},
    {"wtrace_dump", cmd_wtrace_dump},
    {"wtrace_stats", cmd_wtrace_stats},
    {"wtrace_reset", cmd_wtrace_clear},
    {"wtrace_clear", cmd_wtrace_clear},
    {"wtrace_boot_dump", cmd_wtrace_boot_dump},
    {"wtrace_boot_summary", cmd_wtrace_boot_summary},
    {"wtrace_boot_stats", cmd_wtrace_boot_stats},
    {"wtrace_boot_reset", cmd_wtrace_boot_reset},
    {"wtrace_all_dump", cmd_wtrace_all_dump},
    {"wtrace_all_stats", cmd_wtrace_all_stats},
    {"wtrace_all_reset", cmd_wtrace_all_reset},
    {"wtrace_trans_dump", cmd_wtrace_trans_dump},
    {"wtrace_trans_stats", cmd_wtrace_trans_stats},
    {"wtrace_trans_reset", cmd_wtrace_trans_reset},
    {nullptr, nullptr},
};

void debug_write_trace_start(void) {
  memcpy(s_wtrace_ranges, kDefaultRanges, sizeof kDefaultRanges);
  s_wtrace_range_count = 22;
  s_wtrace_boot_range_count = 1;
  s_wtrace_trans_range_count = 1;
  s_wtrace_seq = s_wtrace_all_seq = s_wtrace_trans_seq = s_wtrace_boot_total = 0;
  s_wtrace_head = s_wtrace_all_head = 0;
  s_wtrace_boot_count = 0;
}

// The store hook: nothing is recorded in this build.
void debug_server_trace_write_check(uint32_t, uint32_t, uint32_t, uint32_t) {}

void debug_wtrace_append(WtraceRecord r) {
  WtraceRecord* p = s_wtrace.get();
  if (!p) return;
  r.seq = s_wtrace_seq++;
  p[s_wtrace_head] = r;
  s_wtrace_head = (s_wtrace_head + 1) & (kMain - 1);
}

void debug_wtrace_boot_append(WtraceRecord r) {
  WtraceRecord* p = s_wtrace_boot.get();
  if (!p) return;
  r.seq = s_wtrace_boot_total++;
  if (s_wtrace_boot_count < kBoot) p[s_wtrace_boot_count++] = r;
}

void debug_wtrace_all_append(WtraceAllRecord r) {
  WtraceAllRecord* p = s_wtrace_all.get();
  if (!p) return;
  r.seq = s_wtrace_all_seq++;
  p[s_wtrace_all_head] = r;
  s_wtrace_all_head = (s_wtrace_all_head + 1) & (kAll - 1);
}

void debug_wtrace_trans_append(WtraceTransRecord r) {
  WtraceTransRecord* p = s_wtrace_trans.get();
  if (!p) return;
  r.seq = s_wtrace_trans_seq++;
  p[r.seq & (kTrans - 1)] = r;
}

int debug_freeze_dump_wtrace(int fd, uint32_t limit) {
  FdOut o(fd);
  const WtraceRecord* p = s_wtrace.peek();
  const uint64_t total = s_wtrace_seq;
  const uint32_t available = total < kMain ? static_cast<uint32_t>(total) : kMain;
  const uint32_t n = limit < available ? limit : available;
  if (!p || n == 0) {
    o.put("[]");
  } else {
    const uint32_t start = total >= kMain ? (s_wtrace_head - n) & (kMain - 1) : static_cast<uint32_t>(total) - n;
    o.put("[");
    for (uint32_t k = 0; k < n; ++k) {
      const WtraceRecord& r = p[(start + k) & (kMain - 1)];
      o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\",\"func\":"
            "\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\","
            "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\","
            "\"frame\":%u,\"w\":%u}",
            k ? "," : "", ull(r.seq), r.addr, r.old_value, r.new_value, r.ra, r.func, r.pc, r.cpu_pc, r.sp, r.v0, r.v1,
            r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.frame, r.w);
    }
    o.put("]");
  }
  o.flush();
  return o.written();
}

int debug_freeze_dump_wtrace_all(int fd, uint32_t limit) {
  FdOut o(fd);
  const WtraceAllRecord* p = s_wtrace_all.peek();
  const uint64_t total = s_wtrace_all_seq;
  const uint32_t available = total < kAll ? static_cast<uint32_t>(total) : kAll;
  const uint32_t n = limit < available ? limit : available;
  if (!p || n == 0) {
    o.put("[]");
  } else {
    const uint32_t start = total >= kAll ? (s_wtrace_all_head - n) & (kAll - 1) : static_cast<uint32_t>(total) - n;
    o.put("[");
    for (uint32_t k = 0; k < n; ++k) {
      const WtraceAllRecord& r = p[(start + k) & (kAll - 1)];
      o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"frame\":%u,"
            "\"w\":%u}",
            k ? "," : "", ull(r.seq), r.addr, r.new_value, r.pc, r.ra, r.frame, r.w);
    }
    o.put("]");
  }
  o.flush();
  return o.written();
}
