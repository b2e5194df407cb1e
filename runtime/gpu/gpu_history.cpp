// GP0 history: the packet ring, the transfer histories, the widescreen census,
// the shaded-quad capture and the debug queries over them. Guest memory is
// read straight from the RAM and scratchpad arrays: a diagnostic must never
// touch an I/O register.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "platform/fs.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

namespace psxgpu {

A0HistoryEntry a0_history[128];
static uint32_t a0_history_count;
int32_t a0_capture_slot = -1;
C0HistoryEntry c0_history_fwd[32];
static uint32_t c0_history_count_fwd;
int32_t c0_capture_slot_fwd = -1;
ShadedQuadCapture sq_cap_buf[32];
int32_t sq_cap_armed, sq_cap_count;
int32_t ws_census_on = 1;

namespace {

// Both histories are allocated whole on first use and become resident as
// they fill: at most 104 MiB and 48 MiB, reached once they have gone round
// (README, Memory).
constexpr uint32_t kRingSize = 0x100000;
constexpr uint32_t kCensusSize = 0x200000;

struct WsCensusEntry {
  uint32_t frame, src_addr;
  int16_t cam_x, cam_y, x, y, xmin, xmax, base_x;
  uint8_t opcode, tagged;
};

Gp0RingEntry* gp0_ring;
uint32_t gp0_ring_head;
uint64_t gp0_ring_seq;
WsCensusEntry* ws_census;
uint64_t ws_census_seq_v;

// Word of guest RAM at a physical address (wrapped into the 2 MiB array).
uint32_t ram_word(uint32_t addr) {
  const uint8_t* ram = memory_get_ram_ptr();
  if (!ram) return 0;
  uint32_t v;
  std::memcpy(&v, ram + (addr & 0x1FFFFCu), 4);
  return v;
}

int16_t scratch_half(uint32_t offset) {
  const uint8_t* sp = memory_get_scratchpad_ptr();
  if (!sp) return 0;
  int16_t v;
  std::memcpy(&v, sp + (offset & 0x3FEu), 2);
  return v;
}

// Return-address candidates on the guest stack of a VRAM copy.
void scan_stack(uint32_t csp, uint32_t bld[6]) {
  if (!memory_get_ram_ptr() || (csp & 0x1F800000u)) return;
  const uint32_t base = csp & 0x1FFFFCu;
  int strict = 0, loose = 0;
  uint32_t loose_v[6] = {};
  for (uint32_t i = 0; i < 256 && strict < 6; ++i) {
    const uint32_t v = ram_word(base + 4 * i);
    if (v - 0x80010000u > 0x10FFFFu || (v & 3)) continue;
    if (loose < 6) loose_v[loose++] = v;
    const uint32_t call = ram_word(v - 8);
    const bool jal = (call >> 26) == 3;
    const bool jalr = call <= 0x3FFFFFFu && (call & 0x3F) == 9;
    if (jal || jalr) bld[strict++] = v;
  }
  if (strict == 0)
    for (int i = 0; i < loose; ++i) bld[i] = loose_v[i];
}

}  // namespace

uint32_t gp0_ring_record(const uint32_t* words, int n) {
  if (!gp0_ring) {
    gp0_ring = static_cast<Gp0RingEntry*>(std::calloc(kRingSize, sizeof(Gp0RingEntry)));
    if (!gp0_ring) return 0;
  }
  Gp0RingEntry& e = gp0_ring[gp0_ring_head];
  e.frame = frame_now();
  e.seq = uint32_t(gp0_ring_seq);
  e.src = g_gpu.gp0_cmd_source_addr;
  e.pc = g_debug_last_store_pc;
  e.func = g_debug_current_func_addr;
  e.ra = debug_guest_ra();
  e.op = uint8_t(words[0] >> 24);
  e.n = n < 0 ? 1 : (n >= 256 ? 255 : uint8_t(n));
  e.ot = int16_t(gp0_ot_rank);
  const int count = n < 0 ? 1 : (n < 12 ? n : 12);
  for (int i = 0; i < 12; ++i) e.w[i] = i < count ? words[i] : 0;
  std::memset(e.bld, 0, sizeof e.bld);
  e.csp = 0;
  if (words[0] >= 0x80000000u && words[0] <= 0x80FFFFFFu) {
    e.csp = debug_guest_sp();
    scan_stack(e.csp, e.bld);
  }
  gp0_ring_seq += 1;
  gp0_ring_head = (gp0_ring_head + 1) & (kRingSize - 1);
  return gp0_ring_head;
}

void gp0_census_record(uint32_t opcode) {
  if (!ws_census) {
    ws_census = static_cast<WsCensusEntry*>(std::calloc(kCensusSize, sizeof(WsCensusEntry)));
    if (!ws_census) {
      ws_census_on = 0;
      return;
    }
  }
  WsCensusEntry& e = ws_census[ws_census_seq_v & (kCensusSize - 1)];
  e.frame = frame_now();
  e.src_addr = g_gpu.gp0_cmd_source_addr;
  e.cam_x = scratch_half(0x176);
  e.cam_y = scratch_half(0x186);
  e.x = int16_t(vtx_x(g_gpu.gp0_cmd_buf[1]));
  e.y = int16_t(vtx_y(g_gpu.gp0_cmd_buf[1]));
  e.xmin = e.xmax = e.x;
  if (opcode <= 0x3F) {
    const int k = 1 + int((opcode >> 2) & 1) + int((opcode >> 4) & 1);
    const int nv = (opcode & 8) ? 4 : 3;
    for (int i = 1; i < nv; ++i) {
      const int16_t x = int16_t(vtx_x(g_gpu.gp0_cmd_buf[1 + i * k]));
      if (x < e.xmin) e.xmin = x;
      if (x > e.xmax) e.xmax = x;
    }
  }
  e.base_x = int16_t(g_gpu.draw_area_left);
  e.opcode = uint8_t(opcode);
  e.tagged = uint8_t(psx_ws_prim_is_tagged());
  ws_census_seq_v += 1;
}

void gp0_open_a0_history() {
  if (a0_history_count >= 128) {
    a0_capture_slot = -1;
    return;
  }
  A0HistoryEntry& e = a0_history[a0_history_count];
  e = A0HistoryEntry{};
  e.x = g_gpu.vram_write_x;
  e.y = g_gpu.vram_write_y;
  e.w = g_gpu.vram_write_w;
  e.h = g_gpu.vram_write_h;
  e.func = g_debug_current_func_addr;
  e.frame = frame_now();
  if (const CPUState* c = debug_cpu_ptr) {
    e.sp = c->gpr[29];
    e.ra = c->gpr[31];
    e.s1 = c->gpr[17];
    e.s2 = c->gpr[18];
    e.a0 = c->gpr[4];
    e.a1 = c->gpr[5];
    // Stack words, read from the RAM array up to the end of the 2 MiB region
    // holding sp (scratchpad and I/O addresses are not RAM: nothing is read).
    if (!(e.sp & 0x1F800000u)) {
      const uint32_t phys = e.sp & 0x7FFFFFu;
      const uint32_t region_end = (phys & ~0x1FFFFFu) + 0x200000u;
      for (uint32_t i = 0; i < 10 && phys + 4 * i + 4 <= region_end; ++i)
        e.stk[i] = ram_word(phys + 4 * i);
    }
  }
  a0_capture_slot = int32_t(a0_history_count);
  a0_history_count += 1;
}

void gp0_open_c0_history() {
  if (c0_history_count_fwd >= 32) return;
  C0HistoryEntry& e = c0_history_fwd[c0_history_count_fwd];
  e = C0HistoryEntry{};
  e.x = g_gpu.vram_read_x;
  e.y = g_gpu.vram_read_y;
  e.w = g_gpu.vram_read_w;
  e.h = g_gpu.vram_read_h;
  e.func = g_debug_current_func_addr;
  if (const CPUState* c = debug_cpu_ptr) {
    e.sp = c->gpr[29];
    e.s1 = c->gpr[17];
  }
  c0_capture_slot_fwd = int32_t(c0_history_count_fwd);
  c0_history_count_fwd += 1;
}

}  // namespace psxgpu

using namespace psxgpu;

uint64_t gpu_gp0_ring_total(void) { return gp0_ring_seq; }
uint32_t gpu_gp0_ring_capacity(void) { return kRingSize; }
uint32_t gpu_gp0_ring_max_words(void) { return 12; }

void gpu_gp0_ring_frame_span(uint32_t* oldest, uint32_t* newest) {
  uint32_t o = 0, n = 0;
  if (gp0_ring && gp0_ring_seq) {
    const uint32_t first = gp0_ring_seq >= kRingSize ? gp0_ring_head : 0;
    o = gp0_ring[first].frame;
    n = gp0_ring[(gp0_ring_head + kRingSize - 1) & (kRingSize - 1)].frame;
  }
  if (oldest) *oldest = o;
  if (newest) *newest = n;
}

int gpu_gp0_ring_dump_frame(uint32_t frame, Gp0RingEntry* out, int max) {
  if (max <= 0 || !gp0_ring || !gp0_ring_seq || !out) return 0;
  const uint32_t held = gp0_ring_seq >= kRingSize ? kRingSize : uint32_t(gp0_ring_seq);
  const uint32_t first = gp0_ring_seq >= kRingSize ? gp0_ring_head : 0;
  int count = 0;
  for (uint32_t i = 0; i < held && count < max; ++i) {
    const Gp0RingEntry& e = gp0_ring[(first + i) & (kRingSize - 1)];
    if (e.frame == frame) out[count++] = e;
  }
  return count;
}

uint32_t gpu_get_opcode_count(uint32_t opcode) { return gp0_opcode_count[opcode & 0xFF]; }
uint64_t gpu_get_gp0_count(void) { return gp0_write_count; }
void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy) {
  if (nop) *nop = gp0_nop_count;
  if (fill) *fill = gp0_fill_count;
  if (draw) *draw = gp0_draw_count;
  if (env) *env = gp0_env_count;
  if (copy) *copy = gp0_copy_count;
}
void gpu_get_draw_area(GpuDrawArea* a) {
  if (!a) return;
  *a = GpuDrawArea{g_gpu.draw_area_left,   g_gpu.draw_area_top, g_gpu.draw_area_right,
                   g_gpu.draw_area_bottom, g_gpu.draw_offset_x, g_gpu.draw_offset_y};
}
void gpu_get_crtc_debug(int32_t* x1, int32_t* x2, int32_t* y1, int32_t* y2, int32_t* h1, int32_t* h2) {
  if (x1) *x1 = g_gpu.h_display_x1;
  if (x2) *x2 = g_gpu.h_display_x2;
  if (y1) *y1 = g_gpu.v_display_y1;
  if (y2) *y2 = g_gpu.v_display_y2;
  if (h1) *h1 = g_gpu.hres1;
  if (h2) *h2 = g_gpu.hres2;
}
uint16_t gpu_vram_peek(int x, int y) {
  if (uint32_t(x) >= 1024u || uint32_t(y) >= 512u) return 0;
  return gr_vram_read(x, y);
}

uint32_t gpu_get_a0_count(void) { return a0_history_count; }
int gpu_get_a0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* fw0,
                       uint32_t* fw1, uint32_t* words) {
  if (i < 0 || uint32_t(i) >= a0_history_count) return 0;
  const A0HistoryEntry& e = a0_history[i];
  if (x) *x = e.x;
  if (y) *y = e.y;
  if (w) *w = e.w;
  if (h) *h = e.h;
  if (fw0) *fw0 = e.fw[0];
  if (fw1) *fw1 = e.fw[1];
  if (words) *words = e.words;
  return 1;
}
int gpu_get_a0_extra(int i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* stk) {
  if (i < 0 || uint32_t(i) >= a0_history_count) return 0;
  const A0HistoryEntry& e = a0_history[i];
  if (func) *func = e.func;
  if (sp) *sp = e.sp;
  if (ra) *ra = e.ra;
  if (s1) *s1 = e.s1;
  if (stk) std::memcpy(stk, e.stk, sizeof e.stk);
  return 1;
}
int gpu_get_a0_src(int i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame) {
  if (i < 0 || uint32_t(i) >= a0_history_count) return 0;
  const A0HistoryEntry& e = a0_history[i];
  if (s2) *s2 = e.s2;
  if (a0) *a0 = e.a0;
  if (a1) *a1 = e.a1;
  if (frame) *frame = e.frame;
  return 1;
}
uint32_t gpu_get_c0_count(void) { return c0_history_count_fwd; }
int gpu_get_c0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                       uint32_t* sp, uint32_t* s1, uint32_t* fw0, uint32_t* fw1, uint32_t* reads) {
  if (i < 0 || uint32_t(i) >= c0_history_count_fwd) return 0;
  const C0HistoryEntry& e = c0_history_fwd[i];
  if (x) *x = e.x;
  if (y) *y = e.y;
  if (w) *w = e.w;
  if (h) *h = e.h;
  if (func) *func = e.func;
  if (sp) *sp = e.sp;
  if (s1) *s1 = e.s1;
  if (fw0) *fw0 = e.fw[0];
  if (fw1) *fw1 = e.fw[1];
  if (reads) *reads = e.reads;
  return 1;
}
void gpu_arm_shaded_quad_capture(void) {
  sq_cap_armed = 1;
  sq_cap_count = 0;
}
int gpu_get_shaded_quad_capture(const ShadedQuadCapture** entries) {
  sq_cap_armed = 0;
  if (entries) *entries = sq_cap_buf;
  return sq_cap_count;
}
int gpu_ws_census_set(int on) {
  ws_census_on = on != 0;
  return ws_census_on;
}
uint64_t gpu_ws_census_seq(void) { return ws_census_seq_v; }

uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path) {
  if (!ws_census) return 0;
  if (!path || !*path) return 0xFFFFFFFFu;
  // Built whole, then put in place in one step: a failed write never leaves
  // a partial or half-rewritten file.
  std::string text = "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n";
  const uint64_t held = ws_census_seq_v < kCensusSize ? ws_census_seq_v : kCensusSize;
  uint32_t written = 0;
  char row[160];
  try {
    for (uint64_t i = ws_census_seq_v - held; i < ws_census_seq_v; ++i) {
      const WsCensusEntry& e = ws_census[i & (kCensusSize - 1)];
      if (e.frame < first_frame || e.frame > last_frame) continue;
      const int n = std::snprintf(row, sizeof row, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", e.frame, e.src_addr,
                                  e.cam_x, e.cam_y, e.x, e.y, e.xmin, e.xmax, e.base_x, e.opcode, unsigned(e.tagged));
      text.append(row, static_cast<size_t>(n));
      written += 1;
    }
  } catch (const std::bad_alloc&) {
    return 0xFFFFFFFFu;
  }
  if (!platform_atomic_replace(std::filesystem::path(path), text, false)) return 0xFFFFFFFFu;
  return written;
}

uint16_t* gpu_get_vram_ptr(void) { return vram; }
uint32_t gpu_get_vram_bytes(void) { return 1048576; }
