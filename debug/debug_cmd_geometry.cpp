// GTE, precision-geometry and MDEC commands, the movie-skip state and the
// FMV-quiet flag.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_frontend_view.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_text.h"
#include "platform/switches.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interrupts.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/mdec.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"

namespace {

int s_fmv_quiet = 0;
int s_fmv_quiet_switch = -1;  // PSX_DEBUG_FMV_QUIET, read on first use

void cmd_gte_state(int id, const char*) {
  const CPUState* c = debug_server_cpu();
  if (!c) return debug_reply_error(id, "no cpu");
  char out[2048];
  size_t p = static_cast<size_t>(snprintf(out, sizeof out, "{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":", id,
                                          static_cast<unsigned long long>(gte_get_exec_count())));
  append_word_array(out, sizeof out, &p, c->cop2_ctrl, 32);
  p += static_cast<size_t>(snprintf(out + p, sizeof out - p, ",\"gte_data\":"));
  append_word_array(out, sizeof out, &p, c->cop2_data, 32);
  snprintf(out + p, sizeof out - p, "}");
  debug_server_send_line(out);
}

void cmd_mdec_state(int id, const char*) {
  MdecDebugState s{};
  mdec_debug_get_state(&s);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,\"output_size\":%u,"
      "\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,\"busy\":%u,\"input_full\":%u,"
      "\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\",\"decode_macroblocks\":%u,"
      "\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,\"decode_input_end\":%u,"
      "\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,\"trace_total\":%llu}",
      id, s.command, s.expected_halfwords, s.input_count, s.output_size, s.output_pos, s.output_depth, s.output_signed,
      s.output_bit15, s.busy, s.input_full, s.enable_dma_in, s.enable_dma_out, s.last_status, s.decode_macroblocks,
      s.decode_blocks, s.decode_stop_reason, s.decode_input_pos, s.decode_input_end, s.dma_in_words, s.dma_out_words,
      s.dma_read_underflows, static_cast<unsigned long long>(mdec_debug_get_event_total()));
}

using ull = unsigned long long;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The four GTE dumps share one shape: the owner fills an entry text of
// comma-separated objects and says how many it wrote.
enum class GteDump { rtp, intpl, fstat, latch };

void gte_dump(int id, const char* line, GteDump kind) {
  const char* count_key = kind == GteDump::fstat ? "frames" : "count";
  const int fallback = kind == GteDump::fstat ? 120 : 64;
  const int max = kind == GteDump::fstat ? 512 : kind == GteDump::latch ? 256 : 512;
  const int count = clamp(json_get_int(line, count_key, fallback), 1, max);
  const size_t k = kind == GteDump::intpl ? 420 : kind == GteDump::fstat ? 96 : 720;
  const size_t entry_cap = static_cast<size_t>(count) * k + 256;
  std::unique_ptr<char[]> entries(new (std::nothrow) char[entry_cap]);
  const size_t cap = entry_cap + 256;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!entries || !out) return debug_reply_error(id, "oom");
  entries[0] = '\0';
  const uint32_t newest = json_get_int(line, "newest", 1) ? 1 : 0;
  const int size = static_cast<int>(entry_cap);
  int emitted = 0;
  switch (kind) {
    case GteDump::rtp:
      emitted = gte_rtp_ring_dump_json(entries.get(), size, newest, static_cast<uint32_t>(count));
      break;
    case GteDump::intpl:
      emitted = gte_intpl_ring_dump_json(entries.get(), size, newest, static_cast<uint32_t>(count));
      break;
    case GteDump::fstat:
      emitted = gte_fstat_dump_json(entries.get(), size, static_cast<uint32_t>(count));
      break;
    case GteDump::latch:
      emitted = gte_latch_dump_json(entries.get(), size, static_cast<uint32_t>(count));
      break;
  }
  entries[entry_cap - 1] = '\0';
  size_t p = 0;
  switch (kind) {
    case GteDump::rtp:
      debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"entries\":[%s]}", id,
                    static_cast<ull>(gte_rtp_ring_total()), emitted, entries.get());
      break;
    case GteDump::intpl: {
      const int offset = json_get_int(line, "offset", 0);
      debug_appendf(out.get(), cap, &p,
                    "{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"offset\":%d,\"entries\":[%s]}", id,
                    static_cast<ull>(gte_intpl_ring_total()), emitted, offset < 0 ? 0 : offset, entries.get());
      break;
    }
    case GteDump::fstat:
      debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"emitted\":%d,\"frames\":[%s]}", id, emitted,
                    entries.get());
      break;
    case GteDump::latch:
      debug_appendf(out.get(), cap, &p, "{\"id\":%d,\"ok\":true,\"latch_total\":%llu,\"emitted\":%d,\"entries\":[%s]}",
                    id, static_cast<ull>(gte_latch_total()), emitted, entries.get());
      break;
  }
  debug_server_send_line(out.get());
}

void cmd_gte_ring_dump(int id, const char* line) { gte_dump(id, line, GteDump::rtp); }
void cmd_gte_intpl_dump(int id, const char* line) { gte_dump(id, line, GteDump::intpl); }
void cmd_gte_frame_stats(int id, const char* line) { gte_dump(id, line, GteDump::fstat); }
void cmd_gte_latch_dump(int id, const char* line) { gte_dump(id, line, GteDump::latch); }

// "tolerance" is a bare or quoted number; anything else leaves it.
bool read_tolerance(const char* line, double* out) {
  const char* k = strstr(line, "\"tolerance\"");
  if (!k) return false;
  const char* v = k + 11;
  while (*v == ' ' || *v == '"' || *v == ':') ++v;
  if (!((*v >= '0' && *v <= '9') || *v == '-' || *v == '.')) return false;
  char* end = nullptr;
  const double d = strtod(v, &end);
  if (end == v) return false;
  *out = d;
  return true;
}

void cmd_pgxp(int id, const char* line) {
  const int geometry = json_get_int(line, "geometry", -1);
  const int texture = json_get_int(line, "texture", -1);
  if (geometry >= 0) {
    gte_geometry_correction_set(geometry != 0);
    // Setting texture correction again works the precision switch out anew
    // after the geometry change.
    gpu_texture_correction_set(texture >= 0 ? texture != 0 : gpu_texture_correction_enabled());
  } else if (texture >= 0) {
    gpu_texture_correction_set(texture != 0);
  }
  const int cpu_mode = json_get_int(line, "cpu_mode", -1);
  if (cpu_mode >= 0) pgxp_set_cpu_mode(cpu_mode != 0);
  double tolerance;
  if (read_tolerance(line, &tolerance)) pgxp_set_tolerance(static_cast<float>(tolerance));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"suppress\":%u,"
                        "\"active\":%d}",
                        id, pgxp_enabled(), pgxp_cpu_mode(), static_cast<double>(pgxp_tolerance()),
                        pgxp_test_suppress_depth(), pgxp_test_active());
}

void cmd_geom_correction(int id, const char*) {
  uint32_t lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
  gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
  PgxpStats ps{};
  pgxp_get_stats(&ps);
  uint64_t attempts = 0, armed = 0, no_correction = 0, no_source = 0, no_depth = 0;
  gpu_texture_correction_stats(&attempts, &armed, &no_correction, &no_source, &no_depth);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"geometry_vertex_hits\":%u,\"perspective_triangles\":%u,"
      "\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,\"no_source\":%llu,\"no_depth\":%llu},"
      "\"lookups\":%u,\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,\"pgxp\":{\"enabled\":%d,\"cpu_mode\":%d,"
      "\"tolerance\":%.3f,\"lookups\":%llu,\"dataflow_hit\":%llu,\"fallback_hit\":%llu,\"native\":%llu,"
      "\"value_mismatch\":%llu,\"trunc_reject\":%llu,\"tolerance_reject\":%llu,\"w_valid\":%llu,\"produced\":%llu,"
      "\"swc2_stores\":%llu}}",
      id, gte_geometry_correction_enabled(), hits, static_cast<unsigned>(gpu_texture_correction_hits()),
      static_cast<ull>(attempts), static_cast<ull>(armed), static_cast<ull>(no_correction), static_cast<ull>(no_source),
      static_cast<ull>(no_depth), lookups, unrecorded, ambiguous, pgxp_enabled(), pgxp_cpu_mode(),
      static_cast<double>(pgxp_tolerance()), static_cast<ull>(ps.lookups), static_cast<ull>(ps.dataflow_hit),
      static_cast<ull>(ps.fallback_hit), static_cast<ull>(ps.native), static_cast<ull>(ps.value_mismatch),
      static_cast<ull>(ps.trunc_reject), static_cast<ull>(ps.tolerance_reject), static_cast<ull>(ps.w_valid),
      static_cast<ull>(ps.produced), static_cast<ull>(ps.swc2_stores));
}

// A sequence bound: quoted or bare, automatic base, 64-bit.
bool read_seq(const char* line, const char* key, uint64_t* out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text) || !text[0]) return false;
  *out = strtoull(text, nullptr, 0);
  return true;
}

void cmd_mdec_trace(int id, const char* line) {
  const uint64_t total = mdec_debug_get_event_total();
  uint64_t seq_lo = total > 256 ? total - 256 : 0;
  uint64_t seq_hi = total;
  read_seq(line, "seq_lo", &seq_lo);
  if (read_seq(line, "seq_hi", &seq_hi) && seq_hi > total) seq_hi = total;
  const int count = clamp(json_get_int(line, "count", 256), 1, 4096);
  std::unique_ptr<MdecTraceEvent[]> events(new (std::nothrow) MdecTraceEvent[static_cast<size_t>(count)]);
  if (!events) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > 4096 ? total - 4096 : 0;
  if (seq_lo < oldest) seq_lo = oldest;
  uint32_t n = seq_lo < seq_hi ? mdec_debug_copy_events(seq_lo, seq_hi, events.get(), static_cast<uint32_t>(count)) : 0;
  if (n > static_cast<uint32_t>(count)) n = static_cast<uint32_t>(count);
  const size_t cap = static_cast<size_t>(n) * 384 + 256;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap]);
  if (!out) return debug_reply_error(id, "oom");
  size_t p = 0;
  debug_appendf(out.get(), cap, &p,
                "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
                static_cast<ull>(total), static_cast<ull>(oldest), static_cast<ull>(seq_lo), static_cast<ull>(seq_hi));
  static const char* const kKinds[] = {"unknown",       "reset",       "ctrl_write",    "cmd_begin",
                                       "cmd_done",      "decode_done", "dma_in_start",  "dma_in_end",
                                       "dma_out_start", "dma_out_end", "output_drained", "read_underflow"};
  for (uint32_t i = 0; i < n; ++i) {
    const MdecTraceEvent& e = events[i];
    debug_appendf(out.get(), cap, &p,
                  "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"value\":\"0x%08X\",\"command\":\"0x%08X\","
                  "\"input_count\":%u,\"expected_halfwords\":%u,\"output_size\":%u,\"output_pos\":%u,"
                  "\"macroblocks\":%u,\"blocks\":%u,\"stop_reason\":%u,\"underruns\":%u}",
                  i ? "," : "", static_cast<ull>(e.seq), e.frame, e.kind <= 11 ? kKinds[e.kind] : "unknown", e.value,
                  e.command, e.input_count, e.expected_halfwords, e.output_size, e.output_pos, e.macroblocks,
                  e.blocks, e.stop_reason, e.underruns);
  }
  debug_appendf(out.get(), cap, &p, "],\"emitted\":%u}", n);
  debug_server_send_line(out.get());
}

void cmd_mdec_trace_clear(int id, const char*) {
  mdec_debug_clear();
  debug_reply_ok(id);
}

void cmd_fmv_state(int id, const char*) {
  int auto_skip = 0, total_table = 0, movie_id = 0, no_xa_hold = 0;
  const char* config_path = nullptr;
  g_debug_frontend_view.fmv_config(&auto_skip, &total_table, &movie_id, &no_xa_hold, &config_path);
  char path[kJsonEscapeCapacity];
  json_escape_string(path, config_path ? config_path : "(null)");
  MdecDebugState s{};
  mdec_debug_get_state(&s);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"config_path\":\"%s\",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%d,"
      "\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\",\"mdec_decode_count\":%u,"
      "\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,\"cd_dataready_fires\":%llu,"
      "\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
      id, path, auto_skip, no_xa_hold, static_cast<uint32_t>(total_table), static_cast<uint32_t>(movie_id),
      mdec_get_decode_count(), s.decode_macroblocks, s.dma_out_words, cdrom_xa_stream_active(),
      static_cast<ull>(cdrom_get_dataready_fires()), static_cast<ull>(g_cdrom_deliver_count),
      static_cast<unsigned>(sio_get_pad_buttons() & 0xFFFF));
}

}  // namespace

int debug_server_set_fmv_quiet(int on) {
  // Read once, on the first call, and kept.
  if (s_fmv_quiet_switch < 0) s_fmv_quiet_switch = psx_switches().debug_fmv_quiet ? 1 : 0;
  s_fmv_quiet = s_fmv_quiet_switch && on ? 1 : 0;
  return s_fmv_quiet;
}

void debug_fmv_quiet_reset_for_tests(void) {
  s_fmv_quiet = 0;
  s_fmv_quiet_switch = -1;
}

int debug_server_fmv_quiet(void) { return s_fmv_quiet; }

const DebugCommand g_debug_geometry_commands[] = {
    {"gte_state", cmd_gte_state},
    {"mdec_state", cmd_mdec_state},
    {"gte_ring_dump", cmd_gte_ring_dump},
    {"gte_intpl_dump", cmd_gte_intpl_dump},
    {"gte_frame_stats", cmd_gte_frame_stats},
    {"gte_latch_dump", cmd_gte_latch_dump},
    {"pgxp", cmd_pgxp},
    {"geom_correction", cmd_geom_correction},
    {"mdec_trace", cmd_mdec_trace},
    {"mdec_trace_clear", cmd_mdec_trace_clear},
    {"fmv_state", cmd_fmv_state},
    {nullptr, nullptr},
};
