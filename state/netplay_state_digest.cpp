// Every digest is the standard CRC-32 of a defined byte string; multi-piece
// digests chain zlib's crc32, which gives the CRC of the concatenation.
#include "state/netplay_state_digest.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"

namespace {

// A device record's scratch buffer: grows to the record's size, never shrinks.
struct Scratch {
  uint8_t* data = nullptr;
  size_t cap = 0;
  uint8_t* reserve(size_t n) {
    if (n > cap) {
      auto* grown = static_cast<uint8_t*>(std::realloc(data, n));
      if (!grown) return nullptr;
      data = grown;
      cap = n;
    }
    return data;
  }
};
Scratch s_cd_buf, s_gpu_buf, s_shared_buf, s_sio_buf, s_sio_parts_buf;

uint32_t crc(uint32_t running, const void* p, size_t n) {
  return uint32_t(crc32_z(running, static_cast<const Bytef*>(p), n));
}
uint32_t crc_of(const void* p, size_t n) { return crc(0, p, n); }

template <typename SizeFn, typename WriteFn>
uint32_t record_digest(Scratch& buf, SizeFn size_fn, WriteFn write_fn) {
  const size_t n = size_t(size_fn());
  if (n == 0) return 0;
  uint8_t* p = buf.reserve(n);
  if (!p) return 0;
  write_fn(p);
  return crc_of(p, n);
}

int spu_regs_only() {
  static const int s_only = [] {
    const int on = psx_switches().rb_spu_dig_regs_only ? 1 : 0;
    if (on)
      std::fprintf(stderr,
                   "tessarin: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 \xE2\x80\x94 skip SPU RAM in spu/aux)\n");
    return on;
  }();
  return s_only;
}

}  // namespace

void netplay_core_digest_parts(const CPUState* ctx, StateDigestParts* out) {
  if (!out) return;
  out->cpu = out->clk = out->tim = out->ram = out->dirty = out->core = 0;
  if (!ctx) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(ctx);
  uint32_t c = crc(0, bytes, 140);
  c = crc(c, bytes + 188, 12);
  out->cpu = crc(c, bytes + 268, 256);

  const uint64_t clock = PSX_LOAD(psx_cycle_count);
  const uint32_t irq[3] = {PSX_LOAD(i_stat), PSX_LOAD(i_mask), interrupts_get_cycles_since_vblank()};
  c = crc(0, &clock, 8);
  c = crc(c, irq, sizeof irq);
  out->clk = crc(c, g_psx_icache_tv, sizeof g_psx_icache_tv);

  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  timers_get_snapshot(counts, modes, targets, toggles, fractions);
  c = crc(0, counts, 6);
  c = crc(c, modes, 12);
  c = crc(c, targets, 6);
  c = crc(c, toggles, 12);
  out->tim = crc(c, fractions, 12);

  const uint8_t* ram = memory_get_ram_ptr();
  out->ram = ram ? crc_of(ram, 0x200000) : 0;

  const uint32_t count = dirty_ram_get_bitmap_word_count();
  c = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = dirty_ram_get_bitmap_word(i);
    c = crc(c, &w, 4);
  }
  out->dirty = c;
  const uint32_t words[5] = {out->cpu, out->clk, out->tim, out->ram, out->dirty};
  out->core = crc_of(words, sizeof words);
}

uint32_t netplay_core_digest(const CPUState* ctx) {
  if (!ctx) return 0;
  StateDigestParts d{};
  netplay_core_digest_parts(ctx, &d);
  return d.core;
}

uint32_t netplay_master_digest(const CPUState* ctx) {
  if (!ctx) return 0;
  const uint32_t words[2] = {netplay_core_digest(ctx), netplay_cdrom_digest()};
  return crc_of(words, sizeof words);
}

uint32_t netplay_av_digest(void) {
  uint32_t c = 0;
  const size_t n = gpu_snapshot_bytes();
  if (n) {
    uint8_t* p = s_gpu_buf.reserve(n);
    if (!p) return 0;
    gpu_snapshot_write(p);
    c = crc(c, p, n);
  }
  if (const uint16_t* vram = gpu_get_vram()) c = crc(c, vram, 1024 * 512 * 2);
  return c;
}

uint32_t netplay_spu_digest(void) {
  const uint32_t regs = netplay_spu_regs_digest();
  uint32_t c = crc(0, &regs, 4);
  const uint8_t* ram = spu_get_ram_ptr();
  const uint32_t bytes = spu_get_ram_bytes();
  if (!spu_regs_only() && ram && bytes) c = crc(c, ram, bytes);
  return c;
}

uint32_t netplay_spu_regs_digest(void) {
  return record_digest(s_shared_buf, spu_snapshot_bytes, spu_snapshot_write);
}

uint32_t netplay_mdec_digest(void) {
  return record_digest(s_shared_buf, mdec_snapshot_bytes, mdec_snapshot_write);
}

uint32_t netplay_aux_digest(void) {
  const uint32_t words[2] = {netplay_spu_digest(), netplay_mdec_digest()};
  return crc_of(words, sizeof words);
}

uint32_t netplay_cdrom_digest(void) { return record_digest(s_cd_buf, cdrom_snapshot_bytes, cdrom_snapshot_write); }

uint32_t netplay_spad_digest(void) {
  const uint8_t* spad = memory_get_scratchpad_ptr();
  return spad ? crc_of(spad, 1024) : 0;
}

uint32_t netplay_dma_digest(void) { return record_digest(s_shared_buf, dma_snapshot_bytes, dma_snapshot_write); }

size_t netplay_sio_digest_parts(uint32_t* out5) {
  const size_t n = sio_snapshot_bytes();
  if (!out5) return n;
  for (int i = 0; i < 5; ++i) out5[i] = 0;
  if (n == 0) return 0;
  uint8_t* p = s_sio_parts_buf.reserve(n);
  if (!p) return n;
  sio_snapshot_write(p);
  uint32_t ends[5];
  sio_snapshot_section_ends(ends);
  if (ends[4] != n || ends[0] > ends[1] || ends[1] > ends[2] || ends[2] > ends[3] || ends[3] > n) return n;
  uint32_t from = 0;
  for (int i = 0; i < 5; ++i) {
    out5[i] = crc_of(p + from, ends[i] - from);
    from = ends[i];
  }
  return n;
}

uint32_t netplay_sio_digest(void) {
  const size_t n = sio_snapshot_bytes();
  if (n == 0) return 0;
  uint8_t* p = s_sio_buf.reserve(n);
  if (!p) return 0;
  sio_snapshot_write(p);
  uint32_t ends[5];
  sio_snapshot_section_ends(ends);
  if (ends[4] == n && ends[3] <= n) return crc_of(p, ends[3]);
  return record_digest(s_shared_buf, sio_snapshot_bytes, sio_snapshot_write);
}

uint32_t netplay_baseline_ext_digest(void) {
  const uint32_t words[5] = {netplay_aux_digest(), netplay_cdrom_digest(), netplay_spad_digest(), netplay_dma_digest(),
                             netplay_sio_digest()};
  return crc_of(words, sizeof words);
}

void state_digest_all(const CPUState* ctx, StateDigestParts* out) {
  if (!out) return;
  netplay_core_digest_parts(ctx, out);
  out->av = netplay_av_digest();
  out->aux = netplay_aux_digest();
  out->cd = netplay_cdrom_digest();
  out->spad = netplay_spad_digest();
  out->dma = netplay_dma_digest();
  uint32_t sio[5];
  netplay_sio_digest_parts(sio);
  out->sio_regs = sio[0];
  out->sio_pads = sio[1];
  out->sio_cards = sio[2];
  out->sio_transfer = sio[3];
  out->sio_tail = sio[4];
}
