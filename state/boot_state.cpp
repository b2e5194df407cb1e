#include "state/boot_state.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fatal.h"
#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"

namespace {

constexpr size_t kVramBytes = 1024 * 512 * 2;
constexpr uint32_t kVramRows = 512;
constexpr size_t kVramRowBytes = 2048;

// The VRAM mirror of raw writes: VRAM as of the last dirty-mask clear.
uint16_t s_vram_mirror[kVramBytes / 2];
int s_vram_mirror_valid = 0;
uint32_t s_last_vram_dirty_rows = 0;
int s_last_vram_incremental = 0;

char s_capture_path[512];
uint32_t s_capture_checksum = 0;
uint32_t s_capture_entry_pc = 0;

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint64_t get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Buffers kept from one save or load to the next (the emulation thread's
// only): taking a state's worth of fresh pages every time can cost more than
// the compression or the copy itself.
struct Scratch {
  std::unique_ptr<uint8_t[]> buf;
  size_t cap = 0;
};
Scratch s_deflate;                            // one section's compressed bytes
Scratch s_inflate[kBootStateSections + 1];    // each section's inflated bytes
BootStateWriter s_before{nullptr, 0, 0, 1};  // the machine as it was before a load

uint8_t* scratch(Scratch& s, size_t n) {
  if (n > s.cap) {
    s.buf.reset(new (std::nothrow) uint8_t[n]);
    s.cap = s.buf ? n : 0;
  }
  return s.buf.get();
}

bool bs_write(BootStateWriter* w, const void* bytes, size_t n) {
  if (w->len + n > w->cap) {
    size_t cap = w->cap ? w->cap : 262144;
    while (cap < w->len + n) {
      if (cap > (SIZE_MAX >> 2)) return false;
      cap *= 2;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(w->data, cap));
    if (!grown) return false;
    w->data = grown;
    w->cap = cap;
  }
  if (n) std::memcpy(w->data + w->len, bytes, n);
  w->len += n;
  return true;
}

// Appends one u32 to a bounded word buffer, counting bytes.
bool pst_w_u32(uint8_t* buf, size_t cap, size_t* pos, uint32_t v) {
  if (*pos + 4 > cap) return false;
  put32(buf + *pos, v);
  *pos += 4;
  return true;
}

bool write_section_header(BootStateWriter* w, uint32_t id, uint32_t compressed, uint64_t len) {
  uint8_t h[16];
  put32(h, id & 0xFFu);
  put32(h + 4, compressed);
  std::memcpy(h + 8, &len, 8);
  return bs_write(w, h, sizeof h);
}

// Sections of 256 bytes or more are compressed (zlib level 1) unless the
// writer is raw; a failed compression stores the section raw. A compressed
// save compresses its sections apart from one another, the large ones each on
// a thread of its own, and writes them in their order once all are done: the
// file is the one compressing them one after the other gives.
constexpr size_t kOwnThreadBytes = 64 * 1024;

struct PendingSection {
  uint32_t id = 0;
  const uint8_t* bytes = nullptr;  // stored as they are when they do not compress
  size_t n = 0;
  std::vector<uint8_t> kept;       // bytes the section holds itself (a device record, a read-back)
  Scratch* out = nullptr;          // 4-byte length, then the zlib stream
  uLongf zlen = 0;
  bool compressed = false;
  std::thread job;
};
// The sections of the compressed save being written, in their order; null
// outside one.
std::vector<PendingSection>* s_pending = nullptr;
// Each section's compressed bytes, by position, kept from one save to the next.
Scratch s_compressed[kBootStateSections + 4];

void compress_section(PendingSection* s) {
  const uLongf bound = compressBound(uLong(s->n));
  uint8_t* z = scratch(*s->out, size_t(bound) + 4);
  if (!z) return;
  put32(z, uint32_t(s->n));
  s->zlen = bound;
  s->compressed = compress2(z + 4, &s->zlen, s->bytes, uLong(s->n), 1) == Z_OK;
}

bool write_section_now(BootStateWriter* w, uint32_t id, const void* bytes, size_t n) {
  return write_section_header(w, id, 0, n) && (n == 0 || bs_write(w, bytes, n));
}

// Queues a section of the compressed save (kept: bytes it holds itself).
bool queue_section(uint32_t id, const void* bytes, size_t n, std::vector<uint8_t>* kept) {
  std::vector<PendingSection>& pending = *s_pending;
  if (pending.size() >= sizeof s_compressed / sizeof s_compressed[0]) return false;
  pending.emplace_back();
  PendingSection& s = pending.back();
  s.id = id;
  s.n = n;
  if (kept) {
    s.kept = std::move(*kept);
    s.bytes = s.kept.data();
  } else if (n < kOwnThreadBytes) {
    // A small record may live on the writer's stack: keep a copy.
    s.kept.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    s.bytes = s.kept.data();
  } else {
    s.bytes = static_cast<const uint8_t*>(bytes);  // guest memory, unchanged until the save ends
  }
  s.out = &s_compressed[pending.size() - 1];
  if (n < 256 || n > 0xFFFFFFFFu) return true;
  if (n >= kOwnThreadBytes) {
    try {
      s.job = std::thread(compress_section, &s);
      return true;
    } catch (const std::system_error&) {
      // No thread to be had: compressed here like the small ones.
    }
  }
  compress_section(&s);
  return true;
}

void wait_for_compression(std::vector<PendingSection>& pending) {
  for (PendingSection& s : pending)
    if (s.job.joinable()) s.job.join();
}

// The sections in order, every compression done.
bool write_queued_sections(BootStateWriter* w, const std::vector<PendingSection>& pending) {
  for (const PendingSection& s : pending) {
    const bool ok = s.compressed ? write_section_header(w, s.id, 1, uint64_t(s.zlen) + 4) &&
                                       bs_write(w, s.out->buf.get(), size_t(s.zlen) + 4)
                                 : write_section_now(w, s.id, s.bytes, s.n);
    if (!ok) return false;
  }
  return true;
}

bool write_section(BootStateWriter* w, uint32_t id, const void* bytes, size_t n,
                   std::vector<uint8_t>* kept = nullptr) {
  if (!w->raw && s_pending) return queue_section(id, bytes, n, kept);
  return write_section_now(w, id, bytes, n);
}

template <typename SizeFn, typename WriteFn>
bool write_module_section(BootStateWriter* w, uint32_t id, SizeFn size_fn, WriteFn write_fn) {
  const size_t n = size_t(size_fn());
  std::vector<uint8_t> buf;
  try {
    buf.resize(n ? n : 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  write_fn(buf.data());
  return write_section(w, id, buf.data(), n, &buf);
}

// Section 8: a renderer read-back when compressing or when dirty tracking is
// off; otherwise the mirror, brought up to date with the rows dirtied since
// the previous raw write.
bool write_vram_section(BootStateWriter* w) {
  if (!w->raw || !gpu_vram_dirty_tracking()) {
    std::vector<uint8_t> vram;
    try {
      vram.resize(kVramBytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    gr_vram_transfer_out(0, 0, 1024, 512, reinterpret_cast<uint16_t*>(vram.data()));
    s_last_vram_incremental = 0;
    s_last_vram_dirty_rows = kVramRows;
    return write_section(w, kSectionVram, vram.data(), kVramBytes, &vram);
  }
  const uint16_t* src = gpu_get_vram();
  const uint32_t count = uint32_t(gpu_vram_dirty_row_count());
  s_last_vram_dirty_rows = count;
  if (!src) {
    gr_vram_transfer_out(0, 0, 1024, 512, s_vram_mirror);
    s_vram_mirror_valid = 1;
    s_last_vram_incremental = 0;
    s_last_vram_dirty_rows = kVramRows;
  } else {
    if (!s_vram_mirror_valid || count > 511) {
      std::memcpy(s_vram_mirror, src, kVramBytes);
      s_vram_mirror_valid = 1;
      s_last_vram_incremental = 0;
    } else {
      const uint64_t* mask = gpu_vram_dirty_mask();
      for (uint32_t row = 0; row < kVramRows; ++row)
        if (mask[row / 64] >> (row % 64) & 1u)
          std::memcpy(s_vram_mirror + row * 1024, src + row * 1024, kVramRowBytes);
      s_last_vram_incremental = 1;
    }
    if (gpu_vram_dirty_verify_enabled()) {
      std::unique_ptr<uint16_t[]> check(new (std::nothrow) uint16_t[kVramBytes / 2]);
      if (check) {
        gr_vram_transfer_out(0, 0, 1024, 512, check.get());
        if (std::memcmp(check.get(), s_vram_mirror, kVramBytes) != 0) {
          std::fprintf(stderr, "tessarin: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d \xE2\x80\x94 forcing full mirror\n",
                       s_last_vram_dirty_rows, s_last_vram_incremental);
          std::memcpy(s_vram_mirror, check.get(), kVramBytes);
          s_last_vram_dirty_rows = kVramRows;
          s_last_vram_incremental = 0;
        }
      }
    }
  }
  gpu_vram_dirty_clear();
  return write_section(w, kSectionVram, s_vram_mirror, kVramBytes);
}

// ---- loading --------------------------------------------------------------------

// One section as the check found it: the bytes to apply (into the caller's
// buffer, or its inflated copy in the section's scratch buffer).
struct Section {
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  bool present = false;
};

struct LoadTiming {
  double inflate = 0, ram = 0, vram = 0, spuram = 0, other = 0;
};

void reject(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void reject(const char* fmt, ...) {
  char text[320];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "boot_state: reject \xE2\x80\x94 %s\n", text);
}

// The size a section must have; 0 when any size is taken (device records).
// Section 4 also takes the 8-byte form of older states; 14 any multiple of 4.
bool section_size_ok(uint32_t id, uint64_t n) {
  switch (id) {
    case kSectionCpu: return n == PSX_CPU_SAVE_BYTES;
    case kSectionRam: return n == 0x200000;
    case kSectionScratchpad: return n == 1024;
    case kSectionInterrupts: return n == 12 || n == 8;
    case kSectionTimers: return n == 48;
    case kSectionClock: return n == 8;
    case kSectionVram: return n == kVramBytes;
    case kSectionSpuRam: return n == spu_get_ram_bytes();
    case kSectionDirtyBitmap: return n % 4 == 0;
    case kSectionIcache: return n == 4096;
    default: return true;
  }
}

// Applies one checked section; the device records are the only ones that
// can still be refused here. Putting the machine back (`restoring`) copies
// the registers as they were, without the canonical GTE form a load gives them.
bool apply_section(uint32_t id, const uint8_t* p, uint64_t n, CPUState* ctx, LoadTiming* t, const char** refused,
                   bool restoring = false) {
  const double t0 = now_ms();
  double* bucket = &t->other;
  bool ok = true;
  switch (id) {
    case kSectionCpu:
      std::memcpy(ctx, p, PSX_CPU_SAVE_BYTES);
      if (!restoring) gte_canonicalize_cpu_state(ctx);
      break;
    case kSectionRam:
      std::memcpy(memory_get_ram_ptr(), p, 0x200000);
      psx_kernel_bless_note_range(0, 0x200000);
      bucket = &t->ram;
      break;
    case kSectionScratchpad: std::memcpy(memory_get_scratchpad_ptr(), p, 1024); break;
    case kSectionInterrupts:
      PSX_STORE(i_stat, get32(p));
      PSX_STORE(i_mask, get32(p + 4));
      interrupts_set_cycles_since_vblank(n == 12 ? get32(p + 8) : 0);
      break;
    case kSectionTimers: {
      uint16_t counts[3], targets[3];
      uint32_t modes[3], toggles[3], fractions[3];
      std::memcpy(counts, p, 6);
      std::memcpy(modes, p + 6, 12);
      std::memcpy(targets, p + 18, 6);
      std::memcpy(toggles, p + 24, 12);
      std::memcpy(fractions, p + 36, 12);
      timers_set_snapshot(counts, modes, targets, toggles, fractions);
      break;
    }
    case kSectionClock: PSX_STORE(psx_cycle_count, get64(p)); break;
    case kSectionGpu:
      ok = gpu_snapshot_read(p, uint32_t(n)) != 0;
      if (!ok) *refused = "GPU";
      break;
    case kSectionVram:
      gr_vram_transfer_in(0, 0, 1024, 512, reinterpret_cast<const uint16_t*>(p));
      if (gpu_vram_dirty_tracking()) {
        std::memcpy(s_vram_mirror, p, kVramBytes);
        s_vram_mirror_valid = 1;
        gpu_vram_dirty_clear();
      } else {
        s_vram_mirror_valid = 0;
      }
      bucket = &t->vram;
      break;
    case kSectionSpu:
      ok = spu_snapshot_read(p, uint32_t(n)) != 0;
      if (!ok) *refused = "SPU";
      break;
    case kSectionSpuRam:
      std::memcpy(spu_get_ram_ptr(), p, size_t(n));
      bucket = &t->spuram;
      break;
    case kSectionCdrom:
      ok = cdrom_snapshot_read(p, uint32_t(n)) != 0;
      if (!ok) *refused = "CD-ROM";
      break;
    case kSectionDma:
      ok = dma_snapshot_read(p, int(n)) != 0;
      if (!ok) *refused = "DMA";
      break;
    case kSectionSio:
      ok = sio_snapshot_read(p, size_t(n)) != 0;
      if (!ok) *refused = "serial-port";
      break;
    case kSectionDirtyBitmap: {
      uint32_t words[64];
      const uint32_t count = uint32_t(n / 4);
      const uint32_t take = count < 64 ? count : 64;
      std::memcpy(words, p, take * 4);
      dirty_ram_set_bitmap_words(words, take);
      break;
    }
    case kSectionMdec:
      ok = mdec_snapshot_read(p, size_t(n)) != 0;
      if (!ok) *refused = "MDEC";
      break;
    case kSectionIcache: std::memcpy(g_psx_icache_tv, p, 4096); break;
    default: break;
  }
  *bucket += now_ms() - t0;
  return ok;
}

// Walks and checks every section; fills `out` (indexed by id) with the last
// occurrence of each id 1-16. False, after its reject line, when anything is wrong.
bool check_sections(const uint8_t* data, uint64_t n, Section (&out)[kBootStateSections + 1], LoadTiming* t) {
  const uint32_t count = get32(data + 28);
  uint64_t pos = kBootStateHeaderBytes;
  uint64_t inflated_total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (n - pos < 16) {
      reject("truncated: section %u of %u has no header at offset %llu", i + 1, count, (unsigned long long)pos);
      return false;
    }
    const uint32_t id = get32(data + pos);
    const uint32_t compressed = get32(data + pos + 4);
    const uint64_t len = get64(data + pos + 8);
    pos += 16;
    if (len > kBootStateMaxBytes || len > n - pos) {
      reject("truncated: section id %u announces %llu bytes, %llu remain", id, (unsigned long long)len,
             (unsigned long long)(n - pos));
      return false;
    }
    const uint8_t* payload = data + pos;
    pos += len;
    if (compressed > 1) {
      reject("section id %u has compressed flag %u", id, compressed);
      return false;
    }
    // Ids 0 and 17 and above are not this build's: skipped unread.
    if (id == 0 || id > kBootStateSections) continue;
    Section& s = out[id];
    s.present = true;
    if (compressed == 0) {
      s.bytes = payload;
      s.size = len;
    } else {
      if (len < 4) {
        reject("section id %u: compressed payload of %llu bytes", id, (unsigned long long)len);
        return false;
      }
      const uint32_t raw = get32(payload);
      if (raw == 0 || raw > kBootStateMaxBytes || !section_size_ok(id, raw)) {
        reject("section id %u: raw length %u", id, raw);
        return false;
      }
      inflated_total += raw;
      if (inflated_total > kBootStateMaxBytes) {
        reject("sections inflate to more than %llu bytes", (unsigned long long)kBootStateMaxBytes);
        return false;
      }
      const double t0 = now_ms();
      uint8_t* into = scratch(s_inflate[id], raw);
      if (!into) {
        reject("section id %u: no memory for %u bytes", id, raw);
        return false;
      }
      uLongf got = raw;
      const int zr = uncompress(into, &got, payload + 4, uLong(len - 4));
      t->inflate += now_ms() - t0;
      if (zr != Z_OK || got != raw) {
        reject("section id %u does not inflate to its raw length %u", id, raw);
        return false;
      }
      s.bytes = into;
      s.size = raw;
    }
    if (!section_size_ok(id, s.size)) {
      reject("section id %u has %llu bytes", id, (unsigned long long)s.size);
      return false;
    }
  }
  for (uint32_t id = 1; id <= 15; ++id)
    if (!out[id].present) {
      reject("section id %u is missing", id);
      return false;
    }
  return true;
}

void append_reason(char* why, size_t cap, const char* reason) {
  if (!why || cap == 0) return;
  size_t len = std::strlen(why);
  const bool comma = len > 0;
  if (len + (comma ? 2 : 1) >= cap) return;
  if (comma) why[len++] = ',';
  const size_t room = cap - 1 - len;
  size_t n = std::strlen(reason);
  if (n > room) n = room;
  std::memcpy(why + len, reason, n);
  why[len + n] = '\0';
}

int save_buffer(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out, uint64_t* out_len,
                uint32_t raw, size_t first_cap) {
  if (!raw) return boot_state_save_finish(boot_state_save_begin(ctx, bios_checksum, entry_pc), out, out_len);
  BootStateWriter w{nullptr, 0, 0, raw};
  w.data = static_cast<uint8_t*>(std::malloc(first_cap));
  if (w.data) w.cap = first_cap;
  const int ok = w.data && boot_state_save_to(&w, ctx, bios_checksum, entry_pc);
  if (!ok) {
    std::free(w.data);
    if (out) *out = nullptr;
    if (out_len) *out_len = 0;
    return 0;
  }
  if (out) *out = w.data;
  else std::free(w.data);
  if (out_len) *out_len = w.len;
  return 1;
}

}  // namespace

namespace {
int save_sections(BootStateWriter* w, CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc);
}  // namespace

// A compressed save's first step: the header goes out and the sections are
// queued, their compression started. On success the writer has room for the
// whole state, so that the last step cannot fail.
struct BootStateSave {
  BootStateWriter w{nullptr, 0, 0, 0};
  std::vector<PendingSection> pending;
  int ok = 0;
};

namespace {

int begin_sections(BootStateSave* save, CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc) {
  save->pending.reserve(sizeof s_compressed / sizeof s_compressed[0]);
  s_pending = &save->pending;
  int ok = save_sections(&save->w, ctx, bios_checksum, entry_pc);
  s_pending = nullptr;
  if (!ok) return 0;
  size_t need = save->w.len;
  for (const PendingSection& s : save->pending) {
    const size_t stored = s.n >= 256 && s.n <= 0xFFFFFFFFu ? std::max<size_t>(s.n, compressBound(uLong(s.n)) + 4) : s.n;
    need += 16 + stored;
  }
  if (need > save->w.cap) {
    auto* grown = static_cast<uint8_t*>(std::realloc(save->w.data, need));
    if (!grown) return 0;
    save->w.data = grown;
    save->w.cap = need;
  }
  return 1;
}

// The last step: every compression done, the sections in their order.
int end_sections(BootStateSave* save) {
  wait_for_compression(save->pending);
  return save->ok && write_queued_sections(&save->w, save->pending) ? 1 : 0;
}

}  // namespace

int boot_state_save_to(BootStateWriter* w, CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc) {
  if (!w || !ctx) return 0;
  if (w->raw) return save_sections(w, ctx, bios_checksum, entry_pc);
  BootStateSave save;
  save.w = *w;
  save.ok = begin_sections(&save, ctx, bios_checksum, entry_pc);
  const int ok = end_sections(&save);
  *w = save.w;
  return ok;
}

BootStateSave* boot_state_save_begin(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc) {
  if (!ctx) return nullptr;
  auto* save = new (std::nothrow) BootStateSave;
  if (!save) return nullptr;
  const size_t first_cap = 2u << 20;
  save->w.data = static_cast<uint8_t*>(std::malloc(first_cap));
  if (save->w.data) save->w.cap = first_cap;
  save->ok = save->w.data && begin_sections(save, ctx, bios_checksum, entry_pc);
  if (!save->ok) {
    end_sections(save);
    std::free(save->w.data);
    delete save;
    return nullptr;
  }
  return save;
}

int boot_state_save_finish(BootStateSave* save, uint8_t** out, uint64_t* out_len) {
  if (out) *out = nullptr;
  if (out_len) *out_len = 0;
  if (!save) return 0;
  const int ok = end_sections(save);
  if (ok && out) *out = save->w.data;
  else std::free(save->w.data);
  if (ok && out_len) *out_len = save->w.len;
  delete save;
  return ok;
}

namespace {
int save_sections(BootStateWriter* w, CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc) {
  // The clock as the guest sees it, with every device brought up to it first:
  // the devices run behind the clock until their next event, and a load takes
  // them as being at the saved clock.
  psx_devices_mmio_sync();
  const uint32_t words[9] = {kBootStateMagic,       kBootStateVersion, bios_checksum,
                             entry_pc,              kBootStateCodegenHash, kBootStateAbiTag,
                             kBootStateCodegenVersion, kBootStateSections, 0};
  if (!bs_write(w, words, sizeof words)) return 0;
  if (!write_section(w, kSectionCpu, ctx, PSX_CPU_SAVE_BYTES)) return 0;
  uint8_t* ram = memory_get_ram_ptr();
  uint8_t* spad = memory_get_scratchpad_ptr();
  if (!ram || !spad) return 0;
  if (!write_section(w, kSectionRam, ram, 0x200000) || !write_section(w, kSectionScratchpad, spad, 1024)) return 0;
  uint8_t irq[12];
  put32(irq, PSX_LOAD(i_stat));
  put32(irq + 4, PSX_LOAD(i_mask));
  put32(irq + 8, interrupts_get_cycles_since_vblank());
  if (!write_section(w, kSectionInterrupts, irq, sizeof irq)) return 0;
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  timers_get_snapshot(counts, modes, targets, toggles, fractions);
  uint8_t timers[48];
  std::memcpy(timers, counts, 6);
  std::memcpy(timers + 6, modes, 12);
  std::memcpy(timers + 18, targets, 6);
  std::memcpy(timers + 24, toggles, 12);
  std::memcpy(timers + 36, fractions, 12);
  if (!write_section(w, kSectionTimers, timers, sizeof timers)) return 0;
  const uint64_t clock = PSX_LOAD(psx_cycle_count);
  if (!write_section(w, kSectionClock, &clock, 8)) return 0;
  if (!write_module_section(w, kSectionGpu, gpu_snapshot_bytes, gpu_snapshot_write)) return 0;
  if (!write_vram_section(w)) return 0;
  if (!write_module_section(w, kSectionSpu, spu_snapshot_bytes, spu_snapshot_write)) return 0;
  const uint8_t* spu_ram = spu_get_ram_ptr();
  const uint32_t spu_bytes = spu_get_ram_bytes();
  if (!spu_ram && spu_bytes) return 0;
  if (!write_section(w, kSectionSpuRam, spu_ram, spu_bytes)) return 0;
  if (!write_module_section(w, kSectionCdrom, cdrom_snapshot_bytes, cdrom_snapshot_write)) return 0;
  if (!write_module_section(w, kSectionDma, dma_snapshot_bytes, dma_snapshot_write)) return 0;
  if (!write_module_section(w, kSectionSio, sio_snapshot_bytes, sio_snapshot_write)) return 0;
  if (!write_module_section(w, kSectionMdec, mdec_snapshot_bytes, mdec_snapshot_write)) return 0;
  uint8_t icache[4096];
  size_t pos = 0;
  for (uint32_t tag : g_psx_icache_tv)
    if (!pst_w_u32(icache, sizeof icache, &pos, tag)) return 0;
  if (!write_section(w, kSectionIcache, icache, pos)) return 0;
  const uint32_t count = dirty_ram_get_bitmap_word_count();
  std::unique_ptr<uint8_t[]> bitmap(new (std::nothrow) uint8_t[size_t(count) * 4 + 1]);
  if (!bitmap) return 0;
  pos = 0;
  for (uint32_t i = 0; i < count; ++i) pst_w_u32(bitmap.get(), size_t(count) * 4, &pos, dirty_ram_get_bitmap_word(i));
  return write_section(w, kSectionDirtyBitmap, bitmap.get(), pos) ? 1 : 0;
}
}  // namespace

int boot_state_save(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, const char* path) {
  if (!path || !*path) return 0;
  uint8_t* data = nullptr;
  uint64_t len = 0;
  if (!save_buffer(ctx, bios_checksum, entry_pc, &data, &len, 0, 2u << 20)) return 0;
  std::string error;
  const bool ok = platform_atomic_replace(path, data, size_t(len), true, &error);
  std::free(data);
  if (!ok) std::fprintf(stderr, "boot_state: save failed \xE2\x80\x94 %s\n", error.c_str());
  return ok ? 1 : 0;
}

int boot_state_save_buffer(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out,
                           uint64_t* out_len) {
  return save_buffer(ctx, bios_checksum, entry_pc, out, out_len, 0, 2u << 20);
}

int boot_state_save_buffer_raw(CPUState* ctx, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out,
                               uint64_t* out_len) {
  return save_buffer(ctx, bios_checksum, entry_pc, out, out_len, 1, 5242880);
}

int boot_state_check_buffer(const uint8_t* data, uint64_t n, uint32_t bios_checksum, uint32_t entry_pc, char* why,
                            size_t cap) {
  if (why && cap) why[0] = '\0';
  if (!data || n < kBootStateHeaderBytes) {
    append_reason(why, cap, "missing_or_truncated");
    return 0;
  }
  if (n > kBootStateMaxBytes) {
    append_reason(why, cap, "too_large");
    return 0;
  }
  uint32_t h[9];
  std::memcpy(h, data, sizeof h);
  int bad = 0;
  char reason[96];
  auto note = [&](bool differs, const char* fmt, uint32_t have, uint32_t want) {
    if (!differs) return;
    ++bad;
    if (std::strstr(fmt, "..")) std::snprintf(reason, sizeof reason, fmt, have, want, want);
    else std::snprintf(reason, sizeof reason, fmt, have, want);
    append_reason(why, cap, reason);
  };
  note(h[0] != kBootStateMagic, "magic=%08X(want %08X)", h[0], kBootStateMagic);
  note(h[1] != kBootStateVersion, "version=%u(want %u..%u)", h[1], kBootStateVersion);
  note(h[2] != bios_checksum, "bios=%08X(want %08X)", h[2], bios_checksum);
  note(h[3] != entry_pc, "entry=%08X(want %08X)", h[3], entry_pc);
  note(h[4] != kBootStateCodegenHash, "codegen_hash=%08X(want %08X)", h[4], kBootStateCodegenHash);
  note(h[5] != kBootStateAbiTag, "abi_tag=%d(want %d)", h[5], kBootStateAbiTag);
  note(h[6] != kBootStateCodegenVersion, "codegen_ver=%u(want %u)", h[6], kBootStateCodegenVersion);
  return bad ? 0 : 1;
}

int boot_state_load_buffer(const uint8_t* data, uint64_t n, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState* ctx) {
  const double t_start = now_ms();
  char why[256];
  if (!boot_state_check_buffer(data, n, bios_checksum, entry_pc, why, sizeof why)) {
    std::fprintf(stderr, "boot_state: reject \xE2\x80\x94 %s\n", why[0] ? why : "unknown");
    return 0;
  }
  if (!ctx || !memory_get_ram_ptr() || !memory_get_scratchpad_ptr() || !spu_get_ram_ptr()) {
    reject("no machine to load into");
    return 0;
  }
  LoadTiming timing;
  Section sections[kBootStateSections + 1];
  if (!check_sections(data, n, sections, &timing)) return 0;

  // Everything checked: keep the machine as it is, in case a device refuses
  // its record, then apply in id order.
  s_before.len = 0;
  if (!boot_state_save_to(&s_before, ctx, bios_checksum, entry_pc)) {
    reject("cannot keep the machine's state before the load");
    return 0;
  }
  const uint8_t* before = s_before.data;
  const uint64_t before_len = s_before.len;
  const char* refused = nullptr;
  uint32_t applied = 0;  // ids 1..applied were (at least partly) applied
  bool ok = true;
  for (uint32_t id = 1; id <= kBootStateSections && ok; ++id) {
    if (!sections[id].present) continue;
    applied = id;
    ok = apply_section(id, sections[id].bytes, sections[id].size, ctx, &timing, &refused);
  }
  if (!ok) {
    // Put back what was applied, from the copy just taken (same build, same
    // devices); the sections after the refused one were never touched.
    Section back[kBootStateSections + 1];
    LoadTiming unused;
    const char* again = nullptr;
    bool restored = check_sections(before, before_len, back, &unused);
    for (uint32_t id = 1; id <= applied && restored; ++id)
      if (back[id].present)
        restored = apply_section(id, back[id].bytes, back[id].size, ctx, &unused, &again, true);
    if (!restored) psx_fatal_halt("boot_state: a refused state could not be taken back; the machine is undefined");
    reject("the %s record was refused; machine unchanged", refused ? refused : "device");
    return 0;
  }
  overlay_watch_invalidate_after_ram_restore();
  std::fprintf(stderr,
               "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
               "apply_other=%.1f total=%.1f ms (file=%zu)\n",
               timing.inflate, timing.ram, timing.vram, timing.spuram, timing.other, now_ms() - t_start, size_t(n));
  return 1;
}

int boot_state_read_file(const char* path, uint8_t** out, uint64_t* out_len) {
  if (!out || !out_len) return 0;
  *out = nullptr;
  *out_len = 0;
  // A state file is a user's file: only a regular one is read (a FIFO would
  // block the load for ever), and its size is checked before allocating.
  uint64_t size = 0;
  std::string why;
  const int fd = path ? platform_open_regular(path, &size, &why) : -1;
  if (fd < 0) {
    if (!path || errno == ENOENT) std::fprintf(stderr, "boot_state: reject \xE2\x80\x94 missing %s\n", path ? path : "(null)");
    else std::fprintf(stderr, "boot_state: reject \xE2\x80\x94 %s\n", why.c_str());
    return 0;
  }
  if (size < kBootStateHeaderBytes || size > kBootStateMaxBytes) {
    std::fprintf(stderr, "boot_state: reject \xE2\x80\x94 bad size %llu for %s\n", (unsigned long long)size, path);
    ::close(fd);
    return 0;
  }
  auto* data = static_cast<uint8_t*>(std::malloc(size_t(size)));
  uint64_t got = 0;
  while (data && got < size) {
    const ssize_t n = ::read(fd, data + got, size_t(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += uint64_t(n);
  }
  ::close(fd);
  if (!data || got != size) {
    std::free(data);
    return 0;
  }
  *out = data;
  *out_len = size;
  return 1;
}

int boot_state_peek_pc(const uint8_t* data, uint64_t n, uint32_t* pc) {
  if (!data || n < kBootStateHeaderBytes || n > kBootStateMaxBytes || get32(data) != kBootStateMagic) return 0;
  const uint32_t count = get32(data + 28);
  uint64_t pos = kBootStateHeaderBytes;
  const uint8_t* cpu = nullptr;
  uint8_t inflated[PSX_CPU_SAVE_BYTES];
  for (uint32_t i = 0; i < count && n - pos >= 16; ++i) {
    const uint32_t id = get32(data + pos), compressed = get32(data + pos + 4);
    const uint64_t len = get64(data + pos + 8);
    pos += 16;
    if (len > n - pos) return 0;
    const uint8_t* payload = data + pos;
    pos += len;
    if (id != kSectionCpu) continue;
    cpu = nullptr;
    if (compressed == 0 && len == PSX_CPU_SAVE_BYTES) {
      cpu = payload;
    } else if (compressed == 1 && len >= 4 && get32(payload) == PSX_CPU_SAVE_BYTES) {
      uLongf got = PSX_CPU_SAVE_BYTES;
      if (uncompress(inflated, &got, payload + 4, uLong(len - 4)) == Z_OK && got == PSX_CPU_SAVE_BYTES) cpu = inflated;
    }
  }
  if (!cpu) return 0;
  if (pc) *pc = get32(cpu + offsetof(CPUState, pc));
  return 1;
}

int boot_state_load(const char* path, uint32_t bios_checksum, uint32_t entry_pc, CPUState* ctx) {
  uint8_t* data = nullptr;
  uint64_t len = 0;
  if (!boot_state_read_file(path, &data, &len)) return 0;
  const int ok = boot_state_load_buffer(data, len, bios_checksum, entry_pc, ctx);
  std::free(data);
  return ok;
}

void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_pc) {
  s_capture_path[0] = '\0';
  if (path) {
    std::strncpy(s_capture_path, path, sizeof s_capture_path - 1);
    s_capture_path[sizeof s_capture_path - 1] = '\0';
  }
  s_capture_checksum = bios_checksum;
  s_capture_entry_pc = entry_pc;
}

void boot_state_trigger_capture(CPUState* ctx) {
  if (!s_capture_path[0]) return;
  boot_state_save(ctx, s_capture_checksum, s_capture_entry_pc, s_capture_path);
  s_capture_path[0] = '\0';
}

uint32_t boot_state_last_vram_dirty_rows(void) { return s_last_vram_dirty_rows; }
int boot_state_last_vram_incremental(void) { return s_last_vram_incremental; }

void boot_state_vram_mirror_reset(void) {
  s_vram_mirror_valid = 0;
  s_last_vram_dirty_rows = kVramRows;
  s_last_vram_incremental = 0;
}
