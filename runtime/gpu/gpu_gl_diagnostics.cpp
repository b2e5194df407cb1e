// Diagnostics of the OpenGL renderer: dirty probes, the coherence and
// present logs, VRAM comparison and the performance counters.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- Diagnostics -----------------------------------------------------------------------

int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
  if (!g_gl.s_raster_ok) return 0;
  const int x2 = std::min(x + w - 1, kVW - 1), y2 = std::min(y + h - 1, kVH - 1);
  const int x1 = std::max(x, 0), y1 = std::max(y, 0);
  if (x1 > x2 || y1 > y2) return 0;
  uint64_t bits = 0;
  for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
  for (int j = y1 / 16; j <= y2 / 16; ++j)
    if (g_gl.s_present_dirty[j] & bits) return 1;
  return 0;
}

void gl_renderer_present_probe_reset() { g_gl.s_probe_skip = g_gl.s_probe_swap = g_gl.s_probe_dirty_marks = 0; }

int gl_renderer_present_probe_take(uint64_t* skip, uint64_t* swap, uint64_t* marks, int* force) {
  if (skip) *skip = g_gl.s_probe_skip;
  if (swap) *swap = g_gl.s_probe_swap;
  if (marks) *marks = g_gl.s_probe_dirty_marks;
  if (force) *force = g_gl.s_force_present_remaining;
  g_gl.s_probe_skip = g_gl.s_probe_swap = g_gl.s_probe_dirty_marks = 0;
  return g_gl.s_force_present_remaining;
}

int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* out) {
  if (!g_gl.s_raster_ok || !g_gl.s_ctx || !out || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kVW || y + h > kVH)
    return 0;
  flush_flat_batch();
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  pack_dirty_add(x, y, x + w - 1, y + h - 1);
  pack_flush();
  coh_record(10, x, y, x + w - 1, y + h - 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return 1;
}

int gl_renderer_vram_diff(uint32_t* count, int32_t* bounds, uint32_t* sample_pos, uint32_t* sample_val) {
  if (!g_gl.s_raster_ok || !g_gl.s_ctx || !g_gl.s_vram) return 0;
  std::vector<uint16_t> gl;
  try {
    gl.resize(size_t(kVW) * kVH);
  } catch (...) {
    return 0;
  }
  flush_flat_batch();
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  pack_dirty_add(0, 0, kVW - 1, kVH - 1);
  pack_flush();
  coherence_ring_write(11, 0, 0, kVW - 1, kVH - 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(0, 0, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, gl.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  uint32_t n = 0;
  int32_t b[4] = {kVW, kVH, -1, -1};
  int samples = 0;
  for (int y = 0; y < kVH; ++y)
    for (int x = 0; x < kVW; ++x) {
      const uint16_t c = g_gl.s_vram[size_t(y) * kVW + x], g = gl[size_t(y) * kVW + x];
      if (c == g) continue;
      if (n % 977 == 0 && samples < 8) {
        if (sample_pos) sample_pos[samples] = (uint32_t(y) << 16) | uint32_t(x);
        if (sample_val) sample_val[samples] = (uint32_t(c) << 16) | g;
        ++samples;
      }
      ++n;
      b[0] = std::min(b[0], x); b[1] = std::min(b[1], y);
      b[2] = std::max(b[2], x); b[3] = std::max(b[3], y);
    }
  if (count) *count = n;
  if (bounds) std::memcpy(bounds, b, sizeof(b));
  return 1 + samples;
}

uint64_t gl_renderer_coh_total() { return g_gl.s_coh_seq; }

int gl_renderer_coh_get(uint64_t index, GlCoherenceEntry* out) {
  if (!g_gl.s_coh_ring || index >= g_gl.s_coh_seq || g_gl.s_coh_seq - index > 65536 || !out) return 0;
  const CoherenceEntry& e = g_gl.s_coh_ring[index & 65535];
  *out = GlCoherenceEntry{e.frame, e.kind, e.x1, e.y1, e.x2, e.y2};
  return 1;
}

uint64_t gl_renderer_pres_total() { return g_gl.s_pres_seq; }

int gl_renderer_pres_get(uint64_t index, GlPresEntry* out) {
  if (!g_gl.s_pres_ring || index >= g_gl.s_pres_seq || g_gl.s_pres_seq - index > 4096 || !out) return 0;
  *out = g_gl.s_pres_ring[index & 4095];
  return 1;
}

void gl_renderer_runtime_diag(uint64_t out[6]) { std::memcpy(out, g_gl.s_rt_up_diag, sizeof(g_gl.s_rt_up_diag)); }

void gl_renderer_batch_diag(uint64_t* total, uint64_t reasons[7]) {
  if (total) *total = g_gl.s_batch_total;
  if (reasons) std::memcpy(reasons, g_gl.s_batch_reason, sizeof(g_gl.s_batch_reason));
}

void gl_renderer_diag(int* gpu_dirty, int32_t* uploads, int32_t* pack) {
  if (gpu_dirty) *gpu_dirty = g_gl.s_gpu_dirty;
  if (uploads) {
    int32_t u[5] = {g_gl.s_up_nrects, 0, 0, 0, 0};
    if (g_gl.s_up_nrects) {
      u[1] = g_gl.s_up_rects[0].x1; u[2] = g_gl.s_up_rects[0].y1; u[3] = g_gl.s_up_rects[0].x2; u[4] = g_gl.s_up_rects[0].y2;
      for (int i = 1; i < g_gl.s_up_nrects; ++i) {
        u[1] = std::min(u[1], g_gl.s_up_rects[i].x1); u[2] = std::min(u[2], g_gl.s_up_rects[i].y1);
        u[3] = std::max(u[3], g_gl.s_up_rects[i].x2); u[4] = std::max(u[4], g_gl.s_up_rects[i].y2);
      }
    }
    std::memcpy(uploads, u, sizeof(u));
  }
  if (pack) {
    const int32_t p[5] = {g_gl.s_pack_dirty.x1, g_gl.s_pack_dirty.y1, g_gl.s_pack_dirty.x2, g_gl.s_pack_dirty.y2, g_gl.s_pack_dirty.valid};
    std::memcpy(pack, p, sizeof(p));
  }
}

uint64_t gl_renderer_perf_prim_split(double* share) {
  if (share) *share = g_gl.s_scene_prims ? double(g_gl.s_scene_prims_tex) / double(g_gl.s_scene_prims) : 0.0;
  return g_gl.s_scene_prims;
}

int gl_renderer_perf_aggregate(uint8_t out[144]) {
  if (out) std::memset(out, 0, 144);
  return 0;
}
