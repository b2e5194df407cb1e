// Overlay and auto-compile commands: inspect and steer the native overlay
// loader, dump the interpreted RAM regions, and report the capture and
// background-compile pipeline. Where the compile side is not in this build,
// the commands give its inactive answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "debug/debug_server_internal.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_bootstrap.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_stats.h"
#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/crc32.h"

namespace fs = std::filesystem;

namespace {

// The loader's dumps are written into these before they are wrapped.
char s_cand_buf[65536];
char s_ring_buf[2097152];
char s_shadow_buf[262144];
char s_detail_buf[8192];

// Hex text of at most 31 characters, "0x" optional.
bool get_hex31(const char* line, const char* key, uint32_t* out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text)) return false;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  *out = static_cast<uint32_t>(strtoul(p, nullptr, 16));
  return true;
}

// Copies `src` with each character in `escape` preceded by a backslash, at
// most `limit` characters (one more when the last was escaped).
void copy_escaped(char* out, size_t cap, const char* src, const char* escape, size_t limit) {
  size_t o = 0;
  for (const char* p = src ? src : ""; *p && o < limit && o + 3 < cap; ++p) {
    if (strchr(escape, *p)) out[o++] = '\\';
    out[o++] = *p;
  }
  out[o] = '\0';
}

void cmd_overlay_loader_status(int id, const char*) {
  int active = 0, registered = 0, nchecked = 0, ncopied = 0, file_found = 0;
  char cache_dir[512] = {0}, game_id[64] = {0};
  uint32_t checked[8] = {0}, last_crc = 0;
  overlay_loader_get_status(&active, &registered, &nchecked, cache_dir, sizeof cache_dir, game_id, sizeof game_id,
                            checked, 8, &ncopied, &last_crc, &file_found);
  char dir_esc[800], msg_esc[520], id_esc[kJsonEscapeCapacity];
  copy_escaped(dir_esc, sizeof dir_esc, cache_dir, "\\\"", 766);
  copy_escaped(msg_esc, sizeof msg_esc, overlay_loader_last_msg(), "\\\"", 510);
  // The game id comes from the disc: escaped so the reply stays JSON.
  json_escape_string(id_esc, game_id);
  std::string out;
  // Room for the three escaped texts at their full size and the numbers.
  char piece[sizeof dir_esc + sizeof msg_esc + sizeof id_esc + 256];
  snprintf(piece, sizeof piece,
           "{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
           "\"file_found\":%d,\"cache_dir\":\"%s\",\"game_id\":\"%s\",\"last_msg\":\"%s\"",
           id, active, registered, nchecked, last_crc, file_found, dir_esc, id_esc, msg_esc);
  out += piece;
  if (ncopied > 0) {
    out += ",\"checked\":[";
    for (int i = 0; i < ncopied && i < 8; ++i) {
      snprintf(piece, sizeof piece, "%s\"0x%08X\"", i ? "," : "", checked[i]);
      out += piece;
    }
    out += "]";
  }
  uint32_t loads = 0, inval = 0, unreg = 0, lw_pc = 0, lw_addr = 0, lw_size = 0, loaded = 0, reval = 0;
  uint64_t native = 0, interp = 0, stale = 0;
  overlay_loader_get_counters(&loads, &inval, &unreg, &native, &interp, &stale, &lw_pc, &lw_addr, &lw_size, &loaded,
                              &reval);
  snprintf(piece, sizeof piece,
           ",\"regions\":%d,\"loads\":%u,\"invalidations\":%u,\"revalidations\":%u,\"unregistered_funcs\":%u,"
           "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,\"last_write_pc\":\"0x%08X\","
           "\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
           static_cast<int>(loads), loads, inval, reval, unreg, static_cast<unsigned long long>(native),
           static_cast<unsigned long long>(interp), static_cast<unsigned long long>(stale), lw_pc, lw_addr, lw_size);
  out += piece;
  int valid = 0, cand_n = 0, ndlls = 0;
  uint32_t selfmod = 0, crc = 0, rehash = 0, miss = 0, crc2 = 0;
  overlay_loader_get_reload_debug(&valid, &selfmod, &cand_n, &ndlls, &crc, &rehash, &miss, &crc2);
  snprintf(piece, sizeof piece,
           ",\"r0_valid\":%d,\"r0_writes_since_invalid\":%u,\"r0_fn_lo\":\"0x%08X\",\"r0_fn_hi\":\"0x%08X\","
           "\"r0_crc_live\":\"0x%08X\",\"reval_attempts\":%u,\"reval_crc_miss\":%u,\"last_reval_crc\":\"0x%08X\","
           "\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
           "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu",
           valid, selfmod, static_cast<uint32_t>(cand_n), static_cast<uint32_t>(ndlls), crc, rehash, miss, crc2,
           static_cast<unsigned long long>(overlay_loader_gen_fastpath()), overlay_loader_range_link_count(),
           overlay_loader_range_index_overflow(), overlay_loader_lazy_manifest_count(),
           overlay_loader_lazy_manifest_overflow(), static_cast<unsigned long long>(overlay_loader_candidate_overflow()),
           static_cast<unsigned long long>(overlay_loader_pair_aliases()));
  out += piece;
  uint64_t d[6] = {0, 0, 0, 0, 0, 0};
  psx_interrupt_delivery_diag(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5]);
  long warm_loaded = 0, warm_pending = 0;
  overlay_loader_get_image_warm(&warm_loaded, &warm_pending);
  snprintf(piece, sizeof piece,
           ",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
           "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu,\"image_warm_loaded\":%ld,\"image_warm_pending\":%ld}\n",
           static_cast<unsigned long long>(d[0]), static_cast<unsigned long long>(d[1]),
           static_cast<unsigned long long>(d[2]), static_cast<unsigned long long>(d[3]),
           static_cast<unsigned long long>(d[4]), static_cast<unsigned long long>(d[5]), warm_loaded, warm_pending);
  out += piece;
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_overlay_dump(int id, const char* line) {
  uint32_t lo = 0x98000;
  char lo_text[32];
  if (json_get_str(line, "lo", lo_text, sizeof lo_text)) lo = static_cast<uint32_t>(strtoul(lo_text, nullptr, 0));
  char dir_name[512];
  if (!json_get_str(line, "dir", dir_name, sizeof dir_name)) snprintf(dir_name, sizeof dir_name, "overlays");
  // The folder the client names is created only below the debug output
  // folder; any other name is refused with nothing created or written.
  fs::path dir;
  if (!debug_output_path(dir_name, &dir)) return debug_reply_error(id, "path refused");
  std::error_code ec;
  fs::create_directories(dir, ec);
  const uint8_t* ram = memory_get_ram_ptr();
  const uint32_t words = dirty_ram_get_bitmap_word_count();
  const uint32_t pages = words * 32;
  auto dirty = [](uint32_t page) { return (dirty_ram_get_bitmap_word(page / 32) >> (page % 32)) & 1u; };
  std::string out;
  char piece[256];
  snprintf(piece, sizeof piece, "{\"id\":%d,\"ok\":true,\"regions\":[", id);
  out += piece;
  int n = 0;
  for (uint32_t p = lo >> 12; p < pages && out.size() < 65536 - 256;) {
    if (!dirty(p)) {
      ++p;
      continue;
    }
    uint32_t end = p;
    while (end < pages && dirty(end)) ++end;
    const uint32_t addr = p * 4096u, size = (end - p) * 4096u;
    uint32_t crc = 0;
    if (ram && addr + size <= 0x200000u) {
      crc = crc32_compute(ram + addr, size);
      char name[16];
      snprintf(name, sizeof name, "%08X.bin", crc);
      // Each file is checked as its folder was: a link planted there is not followed.
      fs::path file;
      if (debug_output_path((std::string(dir_name) + "/" + name).c_str(), &file))
        platform_atomic_replace(file, ram + addr, size, false);
    }
    snprintf(piece, sizeof piece, "%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%08X.bin\"}",
             n ? "," : "", addr, size, crc, crc);
    out += piece;
    ++n;
    p = end;
  }
  out += "]}\n";
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_overlay_candidates(int id, const char* line) {
  uint32_t pc = 0;
  s_cand_buf[0] = '\0';
  if (!get_hex31(line, "pc", &pc))
    overlay_loader_dump_candidates(s_cand_buf, sizeof s_cand_buf);
  else if (json_get_int(line, "lazy", 0))
    overlay_loader_dump_lazy_at(pc, s_cand_buf, sizeof s_cand_buf);
  else
    overlay_loader_dump_candidates_at(pc, s_cand_buf, sizeof s_cand_buf);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"candidates\":%s}\n", id, s_cand_buf[0] ? s_cand_buf : "[]");
}

void cmd_overlay_native_ring(int id, const char*) {
  s_ring_buf[0] = '\0';
  const int len = overlay_loader_dump_native_ring(s_ring_buf, sizeof s_ring_buf);
  const size_t size = static_cast<size_t>(len > 0 ? len : 0) + 128;
  char* text = static_cast<char*>(malloc(size));
  if (!text) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
  snprintf(text, size, "{\"id\":%d,\"ok\":true,\"ring\":%s}", id, s_ring_buf[0] ? s_ring_buf : "{}");
  debug_server_send_line(text);
  free(text);
}

void cmd_overlay_shadow_dump(int id, const char*) {
  s_shadow_buf[0] = '\0';
  overlay_loader_dump_shadow(s_shadow_buf, sizeof s_shadow_buf);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"shadow\":%s}\n", id, s_shadow_buf[0] ? s_shadow_buf : "{}");
}

void cmd_overlay_shadow_detail(int id, const char*) {
  s_detail_buf[0] = '\0';
  overlay_loader_dump_shadow_detail(s_detail_buf, sizeof s_detail_buf);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"detail\":%s}\n", id, s_detail_buf[0] ? s_detail_buf : "{}");
}

void cmd_overlay_fp_dump(int id, const char* line) {
  char name[512];
  if (!json_get_str(line, "path", name, sizeof name)) snprintf(name, sizeof name, "overlay_fp.json");
  fs::path path;
  if (!debug_output_path(name, &path)) return debug_reply_error(id, "path refused");
  const int entries = overlay_loader_write_fp_file(path.c_str());
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, name);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, esc, entries);
}

void cmd_overlay_native_on(int id, const char*) {
  overlay_loader_set_native_exec(1);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":1}\n", id);
}
void cmd_overlay_native_off(int id, const char*) {
  overlay_loader_set_native_exec(0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":0}\n", id);
}

void cmd_overlay_native_block(int id, const char* line) {
  if (json_get_int(line, "clear", 0)) overlay_loader_native_block_clear();
  uint32_t addr = 0;
  if (get_hex31(line, "addr", &addr)) overlay_loader_native_block_add(addr);
  uint32_t list[64];
  int n = overlay_loader_native_block_list(list, 64);
  if (n < 0) n = 0;
  if (n > 64) n = 64;
  char text[1200];
  int p = snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":[", id, n,
                   static_cast<unsigned long long>(overlay_loader_native_block_hits()));
  for (int i = 0; i < n && p < static_cast<int>(sizeof text) - 20; ++i)
    p += snprintf(text + p, sizeof text - static_cast<size_t>(p), "%s\"0x%08X\"", i ? "," : "", list[i]);
  snprintf(text + p, sizeof text - static_cast<size_t>(p), "]}\n");
  debug_server_send_fmt("%s", text);
}

void cmd_overlay_cps_probe(int id, const char* line) {
  uint32_t addr = 0;
  if (get_hex31(line, "addr", &addr)) overlay_loader_cps_probe_set(addr);
  uint32_t pc = 0, found = 0;
  uint64_t count = 0;
  int ci = 0, nrange = 0, matched = 0, outcome = 0, inrange = 0;
  overlay_loader_cps_probe_get(&pc, &count, &found, &ci, &nrange, &matched, &outcome, &inrange);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\",\"ci\":%d,"
      "\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}\n",
      id, pc, static_cast<unsigned long long>(count), found, ci, nrange, inrange, matched, outcome);
}

void cmd_overlay_diff_on(int id, const char*) {
  overlay_loader_set_diff_mode(1);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":1}\n", id);
}
void cmd_overlay_diff_off(int id, const char*) {
  overlay_loader_set_diff_mode(0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":0}\n", id);
}
void cmd_overlay_irq_suppress_on(int id, const char*) {
  overlay_loader_set_irq_suppress(1, 0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1}\n", id);
}
void cmd_overlay_irq_suppress_off(int id, const char*) {
  int on = 0;
  uint32_t rate = 0;
  uint64_t suppressed = 0;
  overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
  overlay_loader_set_irq_suppress(0, 0);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}\n", id,
                        static_cast<unsigned long long>(suppressed));
}
void cmd_overlay_irq_ratelimit(int id, const char* line) {
  int n = json_get_int(line, "n", 1);
  if (n <= 0) n = 1;
  overlay_loader_set_irq_suppress(1, static_cast<uint32_t>(n));
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%d}\n", id, n);
}

void cmd_overlay_native_event_granularity(int id, const char* line) {
  char mode[32];
  if (!json_get_str(line, "mode", mode, sizeof mode))
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, "missing mode (conservative|normal)");
  g_event_step_conservative = strcmp(mode, "conservative") == 0 ? 1 : 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
                        g_event_step_conservative ? "conservative" : "normal");
}

void cmd_overlay_capture_dump(int id, const char*) {
  overlay_capture_write_json();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%d}\n", id, overlay_capture_count());
}

void cmd_overlay_rescan(int id, const char*) {
  overlay_loader_rescan();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// Only starts a run: the compile threads carry it out.
void cmd_autocompile_run(int id, const char*) {
  const CodeProvider* p = code_provider_active();
  const int started = p && p->request ? p->request() : 0;
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, p && p->name ? p->name : "");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started ? 1 : 0, esc);
}

// The capture and compile threads change these values; they are read without
// a lock, as a snapshot that may be a moment old.
void cmd_autocompile_status(int id, const char*) {
  int enabled = 0;
  uint32_t triggers = 0;
  uint64_t pressure = 0;
  overlay_autocapture_get_status(&enabled, &triggers, &pressure);
  uint32_t backoff = 0, futile = 0;
  overlay_autocapture_get_futility(&backoff, &futile);
  int capture_active = 0, write_state = 0, job_pending = 0, provider_pending = 0;
  uint32_t job_attempts = 0, provider_attempts = 0;
  overlay_autocapture_get_gates(&capture_active, &write_state, &job_pending, &job_attempts, &provider_pending,
                                &provider_attempts);
  const uint64_t since = overlay_autocapture_ms_since_sample();
  const int wedged = enabled && since > 30000 ? 1 : 0;
  char gate[kJsonEscapeCapacity];
  const char* gate_name = overlay_autocapture_gate_name();
  json_escape_string(gate, gate_name ? gate_name : "");
  static char compile[4096];
  compile[0] = '\0';
  if (autocompile_status_json(compile, sizeof compile) <= 0 || !compile[0]) snprintf(compile, sizeof compile, "{}");
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,\"backoff_mult\":%u,"
      "\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\","
      "\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
      "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
      id, enabled, triggers, futile, backoff, static_cast<unsigned long long>(pressure),
      static_cast<unsigned long long>(overlay_autocapture_last_insns_delta()), wedged, gate,
      static_cast<unsigned long long>(since), capture_active, write_state, job_pending, job_attempts, provider_pending,
      provider_attempts, compile);
}

}  // namespace

const DebugCommand g_debug_overlay_commands[] = {
    {"overlay_loader_status", cmd_overlay_loader_status},
    {"overlay_dump", cmd_overlay_dump},
    {"overlay_candidates", cmd_overlay_candidates},
    {"overlay_native_ring", cmd_overlay_native_ring},
    {"overlay_shadow_dump", cmd_overlay_shadow_dump},
    {"overlay_shadow_detail", cmd_overlay_shadow_detail},
    {"overlay_fp_dump", cmd_overlay_fp_dump},
    {"overlay_native_on", cmd_overlay_native_on},
    {"overlay_native_off", cmd_overlay_native_off},
    {"overlay_native_block", cmd_overlay_native_block},
    {"overlay_cps_probe", cmd_overlay_cps_probe},
    {"overlay_diff_on", cmd_overlay_diff_on},
    {"overlay_diff_off", cmd_overlay_diff_off},
    {"overlay_irq_suppress_on", cmd_overlay_irq_suppress_on},
    {"overlay_irq_suppress_off", cmd_overlay_irq_suppress_off},
    {"overlay_irq_ratelimit", cmd_overlay_irq_ratelimit},
    {"overlay_native_event_granularity", cmd_overlay_native_event_granularity},
    {"overlay_capture_dump", cmd_overlay_capture_dump},
    {"overlay_rescan", cmd_overlay_rescan},
    {"autocompile_run", cmd_autocompile_run},
    {"autocompile_status", cmd_autocompile_status},
    {nullptr, nullptr},
};
