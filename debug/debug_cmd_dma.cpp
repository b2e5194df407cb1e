// DMA and load-acceleration commands: the controller's registers, trace ring
// and CD-ROM transfer history, the front end's load transitions and turbo
// loading, and the switches of the warm CD routes, data shards and the
// vertical-blank-query shortcut.
#include <cstdint>
#include <cstring>

#include "debug/debug_frontend_view.h"
#include "debug/debug_reply_text.h"
#include "debug/debug_server_internal.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/data_shards.h"
#include "runtime/devices/load_accel.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const char* trace_kind_name(uint32_t kind) {
  return kind == 'S' ? "start" : kind == 'W' ? "write" : kind == 'C' ? "complete" : "unknown";
}

void cmd_dma_state(int id, const char*) {
  DmaDebugState s{};
  dma_debug_get_state(&s);
  ReplyText out(2048);
  if (!out.ok()) return debug_reply_error(id, "oom");
  out.add("{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", id, s.dpcr, s.dicr);
  // A transfer in flight is either paced in the background (MDEC in, MDEC
  // out, CD-ROM) or a delayed block; the GPU's linked list runs on channel 2.
  static const int kAsyncChannel[3] = {0, 1, 3};
  for (int c = 0; c < DMA_CHANNELS; ++c) {
    uint32_t active = s.delayed_pending[c] ? 1u : 0u;
    uint32_t remaining = s.delayed_pending[c] ? s.delayed_words[c] : 0u;
    uint32_t cycles = s.delayed_pending[c] ? s.delayed_cycles[c] : 0u;
    for (int a = 0; a < 3; ++a)
      if (kAsyncChannel[a] == c && s.async_active[a]) {
        active = 1;
        remaining = s.async_left[a];
        cycles = s.async_credit[a];
      }
    if (c == 2 && s.ll_active) {
      active = 1;
      remaining = s.ll_words;
      cycles = s.ll_wait;
    }
    out.add("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,\"remaining_words\":%u,"
            "\"cycles_accum\":%u}",
            c ? "," : "", c, s.madr[c], s.bcr[c], s.chcr[c], active, remaining, cycles);
  }
  out.add("]}");
  debug_server_send_line(out.c_str());
}

void cmd_dma_trace_dump(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 256), 1, DMA_TRACE_SIZE);
  const DmaTraceRecord* ring = nullptr;
  const uint64_t total = dma_debug_get_trace(&ring);
  const size_t cap = static_cast<size_t>(count) * 512 + 256;
  ReplyText out(cap);
  if (!out.ok()) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > DMA_TRACE_SIZE ? total - DMA_TRACE_SIZE : 0;
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest));
  uint64_t start = total > static_cast<uint64_t>(count) ? total - static_cast<uint64_t>(count) : 0;
  if (start < oldest) start = oldest;
  int emitted = 0;
  for (uint64_t n = start; ring && n < total && out.size() < cap - 256; ++n) {
    const DmaTraceRecord& r = ring[n % DMA_TRACE_SIZE];
    if (r.seq != n) continue;
    if (!out.add_reserving(
            32,
            "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\","
            "\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
            "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
            emitted ? "," : "", static_cast<unsigned long long>(r.seq), r.frame, trace_kind_name(r.kind), r.channel,
            r.words, r.madr, r.bcr, r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.istat_before, r.istat_after, r.func,
            r.store_pc))
      break;
    ++emitted;
  }
  out.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(out.c_str());
}

void cmd_dma_trace_clear(int id, const char*) {
  dma_debug_clear_trace();
  debug_reply_ok(id);
}

void cmd_dma_cdrom_history(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 256), 1, DMA_CDROM_HISTORY_SIZE);
  const int frame_lo = json_get_int(line, "frame_lo", -1);
  const int frame_hi = json_get_int(line, "frame_hi", -1);
  const int newest = json_get_int(line, "newest", 0);
  const DmaCdromHistoryRecord* ring = nullptr;
  const uint64_t total = dma_debug_get_cdrom_history(&ring);
  const size_t cap = static_cast<size_t>(count) * 1152 + 256;
  ReplyText out(cap);
  if (!out.ok()) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > DMA_CDROM_HISTORY_SIZE ? total - DMA_CDROM_HISTORY_SIZE : 0;
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest));
  uint64_t n = oldest;
  if (newest) {
    n = total > static_cast<uint64_t>(count) ? total - static_cast<uint64_t>(count) : 0;
    if (n < oldest) n = oldest;
  }
  int emitted = 0;
  for (; ring && n < total && emitted < count && out.size() < cap - 896; ++n) {
    const DmaCdromHistoryRecord& r = ring[n % DMA_CDROM_HISTORY_SIZE];
    const int32_t f = static_cast<int32_t>(r.frame);
    if (r.seq != n || (frame_lo >= 0 && f < frame_lo) || (frame_hi >= 0 && f > frame_hi)) continue;
    const int kept = r.words_moved < 16 ? static_cast<int>(r.words_moved) : 16;
    char first[16 * 13 + 8], last[16 * 13 + 8];
    size_t fp = 0, lp = 0;
    append_word_array(first, sizeof first, &fp, r.first_words, kept);
    // The last words sit at the end of their window.
    append_word_array(last, sizeof last, &lp, r.last_words + (16 - kept), kept);
    if (!out.add_reserving(
            32,
            "%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
            "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
            "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\","
            "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":0,\"sector_read_pos_start\":0,"
            "\"sector_read_pos_end\":0,\"mode\":\"0x00\",\"sector_available_start\":0,\"sector_available_end\":0,"
            "\"completed\":%u,\"first_words\":%s,\"last_words\":%s}",
            emitted ? "," : "", static_cast<unsigned long long>(r.seq), r.frame, r.frame_end, r.start_addr, r.end_addr,
            r.words_total, r.words_moved, r.bcr, r.chcr, r.dpcr, r.dicr, r.dicr_end, r.istat, r.istat_end, r.func,
            r.initiator_pc, static_cast<int32_t>(r.lba), r.closed_by == 1 ? 1u : 0u, first, last))
      break;
    ++emitted;
  }
  out.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(out.c_str());
}

void cmd_load_transitions(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 128), 1, 512);
  const uint64_t total = g_debug_frontend_view.load_transition_total();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id,
                        static_cast<unsigned long long>(total));
  int written = 0;
  for (uint64_t n = total > static_cast<uint64_t>(count) ? total - static_cast<uint64_t>(count) : 0; n < total; ++n) {
    LoadTransitionView r{};
    if (!g_debug_frontend_view.load_transition_get(n, &r)) continue;
    debug_server_send_fmt("%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
                          written ? "," : "", static_cast<unsigned long long>(n), r.frame, r.host_ms, r.read, r.load,
                          r.turbo, r.load_run);
    ++written;
  }
  debug_server_send_fmt("]}\n");
}

void cmd_turbo_loads(int id, const char* line) {
  uint64_t frames = 0;
  const int enabled = g_debug_frontend_view.turbo_loads_switch(json_get_int(line, "n", -1), &frames);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,\"turbo_frames\":%llu}\n",
                        id, enabled, cdrom_load_in_progress(), fntrace_is_game_started(),
                        static_cast<unsigned long long>(frames));
}

bool is_switch(int v) { return v == 0 || v == 1; }

void cmd_warm_cd_route(int id, const char* line) {
  const int enable = json_get_int(line, "enable", -1);
  if (is_switch(enable)) cdrom_warm_route_set_enabled(enable);
  char stats[512];
  stats[0] = '\0';
  cdrom_warm_route_stats_json(stats, sizeof stats);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}\n", id, stats);
}

void cmd_data_shards(int id, const char* line) {
  const int enable = json_get_int(line, "enable", -1);
  if (is_switch(enable)) ds_set_enabled(enable);
  char stats[1024];
  stats[0] = '\0';
  ds_stats_json(stats, sizeof stats);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, stats);
}

void cmd_vsync_query_hle(int id, const char* line) {
  const int enable = json_get_int(line, "enable", -1);
  const int horizon = json_get_int(line, "horizon", -1);
  const int extra = json_get_int(line, "extra", -1);
  if (is_switch(enable)) psx_vsync_query_hle_set_enabled(enable);
  if (is_switch(horizon)) psx_vsync_query_hle_set_horizon_enabled(horizon);
  if (is_switch(extra)) psx_vsync_query_hle_set_extra_horizon_enabled(extra);
  char stats[512];
  stats[0] = '\0';
  psx_vsync_query_hle_stats_json(stats, sizeof stats);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, stats);
}

}  // namespace

const DebugCommand g_debug_dma_commands[] = {
    {"dma_state", cmd_dma_state},
    {"dma_trace_dump", cmd_dma_trace_dump},
    {"dma_trace_clear", cmd_dma_trace_clear},
    {"dma_cdrom_history", cmd_dma_cdrom_history},
    {"load_transitions", cmd_load_transitions},
    {"turbo_loads", cmd_turbo_loads},
    {"warm_cd_route", cmd_warm_cd_route},
    {"data_shards", cmd_data_shards},
    {"vsync_query_hle", cmd_vsync_query_hle},
    {nullptr, nullptr},
};
