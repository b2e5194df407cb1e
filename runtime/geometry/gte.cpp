// GTE entries on CPUState: register moves, command execution, canonical form.
#include "runtime/geometry/gte.h"

#include <cstdlib>

#include "platform/log.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/geometry/gte_internal.h"
#include "runtime/geometry/gte_precision.h"

using namespace Tessarin::GTE;

namespace {

bool s_unknown_logged = false;

// An unknown command number is a no-op: logged once; PSX_GTE_STRICT=1 stops the run.
void unknown_command(uint32_t command) {
  const bool strict = psx_switches().gte_strict;
  if (!s_unknown_logged || strict) {
    s_unknown_logged = true;
    psx_log_runtime_warn("unknown GTE command 0x%02X (word 0x%07X)%s", command & 0x3F,
                         command & 0x1FFFFFF, strict ? ", stopping (PSX_GTE_STRICT)" : ", ignored");
  }
  if (strict) std::exit(1);
}

inline uint32_t zext16(uint32_t v) { return v & 0xFFFFu; }
inline uint32_t sext16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu)));
}

}  // namespace

uint64_t gte_execute(CPUState* ctx, uint32_t command) {
  GTEState s;
  gte_unpack(ctx->cop2_data, ctx->cop2_ctrl, s);
  const uint32_t op = command & 0x3F;
  if ((op == 0x01 || op == 0x30) && !gte_replay_sandbox_active())
    g_psx_hooks.ws_note_gte_project(op == 0x01 ? 1 : 3);
  if (gte_run(s, command))
    gte_pack(s, ctx->cop2_data, ctx->cop2_ctrl);
  else
    unknown_command(command);
  return psx_gte_set(ctx, psx_gte_cmd_latency(command));
}

uint32_t gte_read_data(CPUState* ctx, uint32_t reg) {
  reg &= 0xFF;
  const uint32_t* d = ctx->cop2_data;
  switch (reg) {
    case 1: case 3: case 5: case 7: case 16: case 17: case 18: case 19:
      return zext16(d[reg]);
    case 8: case 9: case 10: case 11:
      return sext16(d[reg]);
    case 15:
      return d[14];
    case 28: case 29:
      return gte_color15(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]),
                         static_cast<int16_t>(d[11]));
    case 31:
      return gte_lead_count(d[30]);
    case 23:
      return 0;
    default:
      return reg < 32 ? d[reg] : 0;
  }
}

uint32_t gte_read_ctrl(CPUState* ctx, uint32_t reg) {
  reg &= 0xFF;
  if (reg > 31) return 0;
  const uint32_t v = ctx->cop2_ctrl[reg];
  switch (reg) {
    case 4: case 12: case 20: case 26:
      return zext16(v);
    case 27: case 29: case 30:
      return sext16(v);
    default:
      return v;
  }
}

void gte_write_data(CPUState* ctx, uint32_t reg, uint32_t value) {
  if ((reg & 0xFF) > 31) return;
  gte_cpu_canonicalize_backing(ctx->cop2_data, ctx->cop2_ctrl);
  gte_write_data_words(ctx->cop2_data, reg, value, gte_replay_sandbox_active() == 0);
}

void gte_write_ctrl(CPUState* ctx, uint32_t reg, uint32_t value) {
  if ((reg & 0xFF) > 31) return;
  gte_cpu_canonicalize_backing(ctx->cop2_data, ctx->cop2_ctrl);
  gte_write_ctrl_words(ctx->cop2_ctrl, reg, value);
}

void gte_canonicalize_cpu_state(CPUState* ctx) {
  gte_cpu_canonicalize_backing(ctx->cop2_data, ctx->cop2_ctrl);
  gte_precision_timeline_invalidate();
}

uint64_t gte_get_exec_count() { return 0; }
