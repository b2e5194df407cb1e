// SPU and audio commands: SPU registers, voices, sound RAM and its event ring,
// the audio trace (statistics, events, WAVE dumps of its taps), the host audio
// output and the turbo audio sink. This family answers failures with "err".
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "debug/debug_frontend_view.h"
#include "debug/debug_reply_text.h"
#include "debug/debug_server_internal.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/spu.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void reply_alloc(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"alloc\"}", id); }

const char* spu_kind(uint8_t k) {
  static const char* const kNames[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
  return k <= 5 ? kNames[k] : "?";
}

const char* audio_kind(uint16_t k) {
  static const char* const kNames[] = {"?",    "REG",    "RENDER",  "SKIP", "UNDERRUN", "MUTE",
                                       "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO", "SINK_DROP"};
  return k <= 10 ? kNames[k] : "?";
}

void cmd_spu_status(int id, const char*) {
  SpuDebugInfo d{};
  SpuGlobalState g{};
  spu_debug_info(&d);
  spu_get_global_state(&g);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,\"cd_l\":%d,"
      "\"cd_r\":%d,\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,\"last_peak\":%d,\"peak\":%d,"
      "\"cd_frames\":%u,\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,\"cd_underflow_frames\":%llu,"
      "\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\",\"irq_flag\":%u,"
      "\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\","
      "\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\",\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\","
      "\"sweep_main\":%u}",
      id, d.ctrl & 0xFFFFu, d.active_mask & 0xFFFFFFu, d.main_l, d.main_r, d.cd_l, d.cd_r, d.key_on_count,
      static_cast<unsigned long long>(d.render_frames), static_cast<unsigned long long>(d.nonzero_frames),
      d.last_peak, d.peak, d.cd_frames, static_cast<unsigned long long>(d.cd_push_frames),
      static_cast<unsigned long long>(d.cd_overflow_frames), static_cast<unsigned long long>(d.cd_underflow_frames),
      g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu, g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.irq_flag,
      g.irq_addr & 0xFFFFFu, g.reverb_on, g.reverb_mbase & 0xFFFFFu, g.reverb_cur & 0xFFFFFu, g.capture_pos & 0xFFFu,
      g.noise_lfsr, g.sweep_l_mask & 0xFFFFFFu, g.sweep_r_mask & 0xFFFFFFu, g.sweep_main);
}

void cmd_spu_voices(int id, const char*) {
  SpuGlobalState g{};
  spu_get_global_state(&g);
  ReplyText out(16384);
  if (!out.ok()) return reply_alloc(id);
  out.add("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
          "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
          "\"active_mask\":\"0x%06X\",\"voices\":[",
          id, g.ctrl, g.main_l, g.main_r, g.kon & 0xFFFFFFu, g.koff & 0xFFFFFFu, g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu,
          g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.active_mask & 0xFFFFFFu);
  for (int v = 0; v < 24; ++v) {
    SpuVoiceState s{};
    spu_get_voice_state(v, &s);
    out.add_reserving(
        4,
        "%s{\"v\":%d,\"active\":%d,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\",\"start\":\"0x%05X\","
        "\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\","
        "\"flags\":\"0x%02X\",\"sample_idx\":%d,\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%d,\"vol_cur_l\":%d,"
        "\"vol_cur_r\":%d}",
        v ? "," : "", v, s.active, s.vol_l, s.vol_r, s.pitch, s.start * 8u, s.loop * 8u, s.adsr_lo, s.adsr_hi,
        s.cur_addr, s.repeat_addr, s.flags, s.sample_idx, s.phase, s.env, s.env_phase, s.vol_cur_l, s.vol_cur_r);
  }
  out.add("]}");
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_spu_ram(int id, const char* line) {
  const uint32_t addr = static_cast<uint32_t>(json_get_int(line, "addr", 0));
  const int len = clamp(json_get_int(line, "len", 16), 1, 4096);
  uint8_t bytes[4096];
  const uint32_t n = spu_ram_peek(addr, bytes, static_cast<uint32_t>(len));
  char hex[2 * 4096 + 1];
  for (uint32_t i = 0; i < n && i < 4096; ++i) snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
  hex[2 * (n < 4096 ? n : 4096)] = '\0';
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"%s\"}", id, addr, n, hex);
}

void cmd_spu_events(int id, const char* line) {
  const uint32_t count = static_cast<uint32_t>(clamp(json_get_int(line, "count", 256), 1, 4096));
  SpuEvent* ev = static_cast<SpuEvent*>(calloc(count, sizeof(SpuEvent)));
  if (!ev) return reply_alloc(id);
  const uint32_t n = spu_event_get(ev, count);
  ReplyText out((static_cast<size_t>(n) + 1) * 256);
  if (!out.ok()) {
    free(ev);
    return reply_alloc(id);
  }
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
          static_cast<unsigned long long>(spu_event_total()), n);
  for (uint32_t k = 0; k < n; ++k) {
    const SpuEvent& e = ev[k];
    out.add_reserving(4,
                      "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\","
                      "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
                      k ? "," : "", static_cast<unsigned long long>(e.seq), e.frame, spu_kind(e.kind), e.voice, e.pitch,
                      e.value, e.adsr_lo, e.adsr_hi, e.vol_l, e.vol_r);
  }
  out.add("]}");
  free(ev);
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_spu_events_reset(int id, const char*) {
  spu_event_reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void cmd_audio_stats(int id, const char*) {
  AudioTraceStats s{};
  audio_trace_get_stats(&s);
  double fill = 0, target = 0, correction = 0;
  uint64_t underruns = 0, drops = 0;
  int32_t legacy = 0, rate = 0;
  const int active = g_debug_frontend_view.audio_out_stats(&fill, &target, &underruns, &drops, &correction, &legacy, &rate);
  char taps[3][200];
  static const char* const kNames[3] = {"spu_out", "cd_in", "host"};
  for (int t = 0; t < 3; ++t)
    snprintf(taps[t], sizeof taps[t], "{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}",
             kNames[t], static_cast<unsigned long long>(s.frames[t]), static_cast<unsigned long long>(s.nonzero[t]),
             static_cast<unsigned long long>(s.audible[t]), s.peak[t], static_cast<uint32_t>(audio_trace_tap_rate(t)));
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"taps\":[%s,%s,%s],\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,"
      "\"queue_hiwater\":%u,\"queue_lowater\":%u,\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,"
      "\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,\"underruns\":%llu,"
      "\"overflow_drops\":%llu,\"correction\":%.5f}}",
      id, taps[0], taps[1], taps[2], static_cast<unsigned long long>(s.pump_calls),
      static_cast<unsigned long long>(s.pump_skips), static_cast<unsigned long long>(s.underruns), s.queue_hiwater,
      s.queue_lowater, static_cast<unsigned long long>(s.mute_events), static_cast<unsigned long long>(s.unmute_events),
      static_cast<unsigned long long>(s.events_total), active, legacy ? "legacy-push" : "bridge-pull", rate, fill,
      target, static_cast<unsigned long long>(underruns), static_cast<unsigned long long>(drops), correction);
}

// A 64-bit key with automatic base, quoted or not; `fallback` when absent.
bool json_get_i64(const char* line, const char* key, long long* out) {
  char text[40];
  if (!json_get_str(line, key, text, sizeof text)) return false;
  errno = 0;
  *out = strtoll(text, nullptr, 0);
  return true;
}

void cmd_audio_wav(int id, const char* line) {
  char name[512];
  if (!json_get_str(line, "path", name, sizeof name))
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"missing path\"}", id);
  // A file the client names lies below the debug output folder, never
  // anywhere the user can write.
  std::filesystem::path path;
  if (!debug_output_path(name, &path))
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"path refused\"}", id);
  const int tap = json_get_int(line, "tap", 0);
  long long start = -1, count = 0;
  json_get_i64(line, "start", &start);
  json_get_i64(line, "count", &count);
  const uint64_t frames = audio_trace_dump_wav(tap, path.c_str(), start, static_cast<uint64_t>(count));
  if (frames == ~uint64_t{0})
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"dump failed (bad tap/path or empty ring)\"}", id);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tap\":%d,\"frames\":%lld,\"rate\":%u,\"tap_total\":%llu}", id, tap,
                        static_cast<long long>(frames), static_cast<uint32_t>(audio_trace_tap_rate(tap)),
                        static_cast<unsigned long long>(audio_trace_tap_total(tap)));
}

void cmd_audio_events(int id, const char* line) {
  const uint32_t count = static_cast<uint32_t>(clamp(json_get_int(line, "count", 256), 1, 8192));
  AudioTraceEvent* ev = static_cast<AudioTraceEvent*>(calloc(count, sizeof(AudioTraceEvent)));
  if (!ev) return reply_alloc(id);
  const uint32_t n = audio_trace_events_get(ev, count);
  ReplyText out(static_cast<size_t>(n) * 192 + 256);
  if (!out.ok()) {
    free(ev);
    return reply_alloc(id);
  }
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
          static_cast<unsigned long long>(audio_trace_events_total()), n);
  for (uint32_t k = 0; k < n; ++k) {
    const AudioTraceEvent& e = ev[k];
    out.add_reserving(4, "%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}",
                      k ? "," : "", static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.smp),
                      e.frame, audio_kind(e.type), static_cast<uint32_t>(e.a), e.b);
  }
  out.add("]}");
  free(ev);
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_turbo_audio_sink(int id, const char* line) {
  int active = 0;
  uint64_t frames = 0;
  const int enabled = g_debug_frontend_view.turbo_audio_sink_switch(json_get_int(line, "n", -1), &active, &frames);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}\n", id,
                        enabled, active, static_cast<unsigned long long>(frames));
}

}  // namespace

const DebugCommand g_debug_audio_commands[] = {
    {"spu_status", cmd_spu_status},
    {"spu_voices", cmd_spu_voices},
    {"spu_ram", cmd_spu_ram},
    {"spu_events", cmd_spu_events},
    {"spu_events_reset", cmd_spu_events_reset},
    {"audio_stats", cmd_audio_stats},
    {"audio_wav", cmd_audio_wav},
    {"audio_events", cmd_audio_events},
    {"turbo_audio_sink", cmd_turbo_audio_sink},
    {nullptr, nullptr},
};
