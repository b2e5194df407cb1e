// Data shards: memoised guest calls.
//
// Memory is tracked over a compact space of 0x200400 bytes: RAM (offsets
// 0..0x1FFFFF, all mirrors folded) followed by the scratchpad. A capture
// flags each byte the call reads before writing it (keeping its first value)
// and each byte it writes; at the return the flagged runs become the shard's
// read and write records. Files from disk are checked record by record
// against that space before anything of them is used.
#include "runtime/devices/data_shards.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/devices/crc32.h"

namespace {

constexpr uint32_t kScratchBase = 0x200000;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kPages = (kDsCompactSpace + kPageBytes - 1) / kPageBytes;  // 513
constexpr uint32_t kBudget = 0x400000;
constexpr uint32_t kMagic = 0x31534450;  // "PDS1"
constexpr size_t kHeaderBytes = 124;
constexpr int kRegs = 19;  // gpr 1-15, 24, 25, hi, lo
constexpr uint32_t kCreditStep = 2048;

struct Record {
  uint32_t offset, length;
};

struct DataShard {
  DataShard* next = nullptr;
  uint32_t key = 0;
  uint32_t args[4] = {};
  uint32_t crc = 0;
  std::vector<Record> reads, writes;
  std::vector<uint8_t> read_data, write_data;
  uint32_t regs[kRegs] = {};
  uint64_t cycles = 0;
  uint32_t replays = 0;
};

struct Stats {
  uint64_t enters, replays, captures_armed, captures_ok, captures_poisoned, verify_fail, bytes_replayed,
      cyc_credited;
  uint32_t last_key, last_poison_key, shards, poison_mmio, poison_dma, poison_thread, poison_budget, poison_stale;
};

int s_enabled = 0;
char s_dir_buf[1024];
const char* s_cache_dir = nullptr;

uint32_t s_arm_key = 0;
CPUState* s_arm_cpu = nullptr;
uint32_t s_arm_sp = 0, s_arm_ra = 0;
uint32_t s_arm_args[4] = {};
uint64_t s_arm_cyc0 = 0;
int s_poisoned = 0;

uint8_t* s_rd_flag = nullptr;
uint8_t* s_wr_flag = nullptr;
uint8_t* s_rd_orig = nullptr;
uint8_t s_page_touched[kPages];
uint32_t s_pages[kPages];
uint32_t s_npages = 0;
uint32_t s_bytes_touched = 0;

uint32_t s_loaded_keys[256];
uint32_t s_loaded_n = 0;
DataShard* s_buckets[64] = {};
Stats s_st{};

inline uint32_t bucket_of(uint32_t key) { return (key >> 2) & 63u; }

void add_shard(DataShard* s) {
  DataShard*& head = s_buckets[bucket_of(s->key)];
  s->next = head;
  head = s;
  ++s_st.shards;
}

// The host byte behind a compact offset.
uint8_t* compact_byte(uint32_t offset) {
  if (offset < kScratchBase) return memory_get_ram_ptr() + offset;
  return memory_get_scratchpad_ptr() + (offset - kScratchBase);
}

// The guest address the replay writes a compact offset through.
uint32_t compact_guest(uint32_t offset) {
  return offset < kScratchBase ? 0x80000000u + offset : 0x1F800000u + (offset - kScratchBase);
}

void poison(uint32_t Stats::*cause) {
  if (!g_ds_recording || s_poisoned) return;
  ++s_st.captures_poisoned;
  ++(s_st.*cause);
  s_poisoned = 1;
  s_st.last_poison_key = s_arm_key;
}

// Compact offset of a guest address: 1 with *offset, 0 when ignored (ROM,
// cache control), -1 for an I/O address.
int compact(uint32_t address, uint32_t* offset) {
  if ((address & 0x1F800000u) == 0) {
    *offset = address & 0x1FFFFFu;
    return 1;
  }
  const uint32_t a = address & 0x1FFFFFFFu;
  if (a >= 0x1F800000u && a <= 0x1F8003FFu) {
    *offset = kScratchBase + (a - 0x1F800000u);
    return 1;
  }
  if (a > 0x1FBFFFFFu) return 0;
  return -1;
}

// Marks the byte's page touched; false (and poisoned) once over budget.
bool touch(uint32_t offset) {
  const uint32_t page = offset / kPageBytes;
  if (!s_page_touched[page]) {
    s_page_touched[page] = 1;
    s_pages[s_npages++] = page;
  }
  if (++s_bytes_touched > kBudget) {
    poison(&Stats::poison_budget);
    return false;
  }
  return true;
}

void clear_listed_pages() {
  for (uint32_t i = 0; i < s_npages; ++i) {
    const uint32_t page = s_pages[i];
    const uint32_t first = page * kPageBytes, n = std::min(kPageBytes, kDsCompactSpace - first);
    std::memset(s_rd_flag + first, 0, n);
    std::memset(s_wr_flag + first, 0, n);
    s_page_touched[page] = 0;
  }
  s_npages = 0;
  s_bytes_touched = 0;
  s_poisoned = 0;
}

// Maximal runs of flagged offsets over the touched pages, ascending.
void collect_runs(const uint8_t* flags, const uint8_t* bytes_source_is_orig, std::vector<Record>& records,
                  std::vector<uint8_t>& data) {
  bool open = false;
  Record run{0, 0};
  uint32_t previous_page = UINT32_MAX;
  auto close = [&]() {
    if (open) records.push_back(run);
    open = false;
  };
  for (uint32_t i = 0; i < s_npages; ++i) {
    const uint32_t page = s_pages[i];
    if (previous_page == UINT32_MAX || page != previous_page + 1) close();
    previous_page = page;
    const uint32_t first = page * kPageBytes, end = std::min(first + kPageBytes, kDsCompactSpace);
    for (uint32_t o = first; o < end; ++o) {
      if (!flags[o]) {
        close();
        continue;
      }
      if (!open) {
        run = Record{o, 0};
        open = true;
      }
      ++run.length;
      data.push_back(bytes_source_is_orig ? bytes_source_is_orig[o] : *compact_byte(o));
    }
  }
  close();
}

// ---- shard files ------------------------------------------------------------------

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string shard_path(uint32_t key, uint32_t crc) {
  char name[1100];
  std::snprintf(name, sizeof name, "%s/%08X_%08X.dss", s_cache_dir, key, crc);
  return name;
}

void ds_persist(const DataShard& s) {
  if (!s_cache_dir) return;
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + 8 * (s.reads.size() + s.writes.size()) + s.read_data.size() + s.write_data.size());
  put32(out, kMagic);
  put32(out, s.key);
  put32(out, uint32_t(s.cycles));
  put32(out, uint32_t(s.cycles >> 32));
  put32(out, uint32_t(s.reads.size()));
  put32(out, uint32_t(s.writes.size()));
  put32(out, uint32_t(s.read_data.size()));
  put32(out, uint32_t(s.write_data.size()));
  for (uint32_t a : s.args) put32(out, a);
  for (uint32_t r : s.regs) put32(out, r);
  for (const Record& r : s.reads) {
    put32(out, r.offset);
    put32(out, r.length);
  }
  out.insert(out.end(), s.read_data.begin(), s.read_data.end());
  for (const Record& r : s.writes) {
    put32(out, r.offset);
    put32(out, r.length);
  }
  out.insert(out.end(), s.write_data.begin(), s.write_data.end());
  platform_atomic_replace(shard_path(s.key, s.crc), out.data(), out.size(), false);
}

// Reads `count` records at *pos; every one must lie inside the compact space
// and their lengths must add up to `data_len`.
bool parse_records(const std::vector<uint8_t>& f, size_t* pos, uint32_t count, uint32_t data_len,
                   std::vector<Record>& out) {
  if (uint64_t(count) * 8 > f.size() - *pos) return false;
  uint64_t total = 0;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = get32(&f[*pos]), length = get32(&f[*pos + 4]);
    *pos += 8;
    if (uint64_t(offset) + length > kDsCompactSpace) return false;
    total += length;
    out.push_back(Record{offset, length});
  }
  return total == data_len;
}

bool parse_data(const std::vector<uint8_t>& f, size_t* pos, uint32_t length, std::vector<uint8_t>& out) {
  if (length > f.size() - *pos) return false;
  out.assign(f.begin() + long(*pos), f.begin() + long(*pos + length));
  *pos += length;
  return true;
}

// A shard from one file; null (nothing kept) when any part is out of bounds.
std::unique_ptr<DataShard> parse_shard(const std::vector<uint8_t>& f, uint32_t key) {
  if (f.size() < kHeaderBytes || f.size() > kDsMaxFileBytes) return nullptr;
  if (get32(&f[0]) != kMagic || get32(&f[4]) != key) return nullptr;
  auto s = std::make_unique<DataShard>();
  s->key = key;
  s->cycles = uint64_t(get32(&f[8])) | uint64_t(get32(&f[12])) << 32;
  const uint32_t nr = get32(&f[16]), nw = get32(&f[20]), rl = get32(&f[24]), wl = get32(&f[28]);
  for (int i = 0; i < 4; ++i) s->args[i] = get32(&f[32 + 4 * size_t(i)]);
  for (int i = 0; i < kRegs; ++i) s->regs[i] = get32(&f[48 + 4 * size_t(i)]);
  size_t pos = kHeaderBytes;
  if (!parse_records(f, &pos, nr, rl, s->reads) || !parse_data(f, &pos, rl, s->read_data) ||
      !parse_records(f, &pos, nw, wl, s->writes) || !parse_data(f, &pos, wl, s->write_data))
    return nullptr;
  s->crc = crc32_compute(s->read_data.data(), s->read_data.size());
  return s;
}

bool reads_match(const DataShard& s) {
  size_t at = 0;
  for (const Record& r : s.reads) {
    for (uint32_t i = 0; i < r.length; ++i)
      if (*compact_byte(r.offset + i) != s.read_data[at + i]) return false;
    at += r.length;
  }
  return true;
}

uint32_t* reg_slot(CPUState* ctx, int i) {
  if (i < 15) return &ctx->gpr[1 + i];
  if (i == 15) return &ctx->gpr[24];
  if (i == 16) return &ctx->gpr[25];
  return i == 17 ? &ctx->hi : &ctx->lo;
}

void replay(CPUState* ctx, DataShard& s) {
  ++s.replays;
  ++s_st.replays;
  size_t at = 0;
  for (const Record& r : s.writes) {
    for (uint32_t i = 0; i < r.length; ++i) psx_write_byte(compact_guest(r.offset + i), s.write_data[at + i]);
    at += r.length;
    // Code the call wrote into RAM must be seen as changed.
    if (r.offset < kScratchBase)
      dirty_ram_mark_executable_range(r.offset, std::min(r.length, kScratchBase - r.offset));
  }
  for (int i = 0; i < kRegs; ++i) *reg_slot(ctx, i) = s.regs[i];
  s_st.bytes_replayed += s.write_data.size();
  const uint32_t ra = ctx->gpr[31];
  for (uint64_t left = s.cycles; left > 0;) {
    const uint32_t step = uint32_t(std::min<uint64_t>(left, kCreditStep));
    psx_advance_cycles(step);
    psx_check_interrupts_at(ctx, ra);
    left -= step;
  }
  s_st.cyc_credited += s.cycles;
  ctx->pc = ra;
}

bool allocate_tracking() {
  if (s_rd_flag && s_wr_flag && s_rd_orig) return true;
  if (!s_rd_flag) s_rd_flag = static_cast<uint8_t*>(std::calloc(kDsCompactSpace, 1));
  if (!s_wr_flag) s_wr_flag = static_cast<uint8_t*>(std::calloc(kDsCompactSpace, 1));
  if (!s_rd_orig) s_rd_orig = static_cast<uint8_t*>(std::calloc(kDsCompactSpace, 1));
  return s_rd_flag && s_wr_flag && s_rd_orig;
}

}  // namespace

void ds_init(const char* base, const char* game_id) {
  if (!base || !game_id) return;
  std::snprintf(s_dir_buf, sizeof s_dir_buf, "%s/%s/datashards", base, game_id);
  s_cache_dir = s_dir_buf;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s_dir_buf), ec);
}

void ds_set_enabled(int on) { s_enabled = on ? 1 : 0; }

void ds_note_read(uint32_t address, uint32_t width) {
  // The flag alone, without an armed capture (its arrays), records nothing.
  if (!g_ds_recording || s_poisoned || !s_rd_flag) return;
  uint32_t offset = 0;
  const int kind = compact(address, &offset);
  if (kind < 0) {
    poison(&Stats::poison_mmio);
    return;
  }
  if (kind == 0) return;
  for (uint32_t i = 0; i < width && offset + i < kDsCompactSpace; ++i) {
    const uint32_t o = offset + i;
    if (s_wr_flag[o] || s_rd_flag[o]) continue;
    s_rd_flag[o] = 1;
    s_rd_orig[o] = *compact_byte(o);
    if (!touch(o)) return;
  }
}

void ds_note_write(uint32_t address, uint32_t width) {
  if (!g_ds_recording || s_poisoned || !s_rd_flag) return;
  uint32_t offset = 0;
  const int kind = compact(address, &offset);
  if (kind < 0) {
    poison(&Stats::poison_mmio);
    return;
  }
  if (kind == 0) return;
  for (uint32_t i = 0; i < width && offset + i < kDsCompactSpace; ++i) {
    const uint32_t o = offset + i;
    if (s_wr_flag[o]) continue;
    s_wr_flag[o] = 1;
    if (!touch(o)) return;
  }
}

void ds_note_dma_write(void) { poison(&Stats::poison_dma); }
void ds_note_thread_switch(void) { poison(&Stats::poison_thread); }
void ds_note_mmio(void) { poison(&Stats::poison_mmio); }

void ds_load_key(uint32_t key) {
  for (uint32_t i = 0; i < s_loaded_n; ++i)
    if (s_loaded_keys[i] == key) return;
  if (s_loaded_n < 256) s_loaded_keys[s_loaded_n++] = key;
  if (!s_cache_dir) return;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%08X_*.dss", key);
  for (const std::string& name : platform_list_files(s_cache_dir, pattern)) {
    const std::filesystem::path path = std::filesystem::path(s_cache_dir) / name;
    std::vector<uint8_t> bytes;
    if (!platform_read_file(path, bytes, kDsMaxFileBytes)) continue;
    std::unique_ptr<DataShard> s = parse_shard(bytes, key);
    if (s) add_shard(s.release());
  }
}

int psx_datashard_enter(CPUState* ctx, uint32_t key) {
  if (!s_enabled) return 0;
  ++s_st.enters;
  s_st.last_key = key;
  if (g_ds_recording) {
    // A different function called from the recorded one is part of it.
    if (key != s_arm_key && ctx == s_arm_cpu) return 0;
    poison(&Stats::poison_stale);
    return 0;
  }
  ds_load_key(key);
  const uint32_t* a = &ctx->gpr[4];
  for (DataShard* s = s_buckets[bucket_of(key)]; s; s = s->next) {
    if (s->key != key || !std::equal(a, a + 4, s->args)) continue;
    if (!reads_match(*s)) {
      ++s_st.verify_fail;
      continue;
    }
    replay(ctx, *s);
    return 1;
  }
  if (!allocate_tracking()) return 0;
  clear_listed_pages();
  s_arm_sp = ctx->gpr[29];
  s_arm_ra = ctx->gpr[31];
  s_arm_cpu = ctx;
  s_arm_key = key;
  std::copy(a, a + 4, s_arm_args);
  s_arm_cyc0 = psx_get_cycle_count();
  ++s_st.captures_armed;
  ds_set_recording(1);
  return 0;
}

void psx_datashard_ret(CPUState* ctx) {
  if (!g_ds_recording || ctx != s_arm_cpu || ctx->gpr[29] != s_arm_sp || ctx->gpr[31] != s_arm_ra) return;
  ds_set_recording(0);
  if (!s_poisoned) {
    std::sort(s_pages, s_pages + s_npages);
    auto s = std::make_unique<DataShard>();
    collect_runs(s_rd_flag, s_rd_orig, s->reads, s->read_data);
    collect_runs(s_wr_flag, nullptr, s->writes, s->write_data);
    s->crc = crc32_compute(s->read_data.data(), s->read_data.size());
    std::copy(s_arm_args, s_arm_args + 4, s->args);
    s->key = s_arm_key;
    for (int i = 0; i < kRegs; ++i) s->regs[i] = *reg_slot(ctx, i);
    s->cycles = psx_get_cycle_count() - s_arm_cyc0;
    ++s_st.captures_ok;
    DataShard* kept = s.release();
    add_shard(kept);
    ds_persist(*kept);
  }
  clear_listed_pages();
}

int ds_stats_json(char* buffer, size_t size) {
  return std::snprintf(
      buffer, size,
      "\"enabled\":%d,\"enters\":%" PRIu64 ",\"replays\":%" PRIu64 ",\"captures_armed\":%" PRIu64
      ",\"captures_ok\":%" PRIu64 ",\"captures_poisoned\":%" PRIu64 ",\"verify_fail\":%" PRIu64
      ",\"shards\":%u,\"bytes_replayed\":%" PRIu64 ",\"cyc_credited\":%" PRIu64
      ",\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\",\"poison_mmio\":%u,"
      "\"poison_dma\":%u,\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
      s_enabled, s_st.enters, s_st.replays, s_st.captures_armed, s_st.captures_ok, s_st.captures_poisoned,
      s_st.verify_fail, s_st.shards, s_st.bytes_replayed, s_st.cyc_credited, int(g_ds_recording), s_st.last_key,
      s_st.last_poison_key, s_st.poison_mmio, s_st.poison_dma, s_st.poison_thread, s_st.poison_budget,
      s_st.poison_stale);
}

void ds_test_reset(void) {
  for (DataShard*& head : s_buckets) {
    while (head) {
      DataShard* next = head->next;
      delete head;
      head = next;
    }
  }
  s_loaded_n = 0;
  if (s_rd_flag) clear_listed_pages();
  ds_set_recording(0);
  s_st = Stats{};
  s_enabled = 0;
  s_cache_dir = nullptr;
  s_arm_cpu = nullptr;
}

uint32_t ds_test_shard_count(void) { return s_st.shards; }
