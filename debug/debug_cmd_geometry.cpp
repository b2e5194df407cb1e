// GTE and MDEC state commands.
#include <cstdio>

#include "debug/debug_server_internal.h"
#include "runtime/core/cpu_state.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/mdec.h"

namespace {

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

}  // namespace

const DebugCommand g_debug_geometry_commands[] = {
    {"gte_state", cmd_gte_state},
    {"mdec_state", cmd_mdec_state},
    {nullptr, nullptr},
};
