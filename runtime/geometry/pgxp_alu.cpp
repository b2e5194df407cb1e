// Precision tracking through integer instructions: games move projected
// positions through registers, add pixel offsets, split the packed word into
// X and Y with shifts and rebuild it with LUI/ORI. Moves and LUI are always
// followed; arithmetic, OR of two registers, shifts and HI/LO transfers only in
// CPU mode. Every rule checks that the native result is what the precise
// halves describe (no carry between the halves, no overlapping bits), so a
// record never claims more than the native word holds.
#include "runtime/geometry/pgxp.h"
#include "runtime/geometry/pgxp_internal.h"

using namespace pgxp_detail;

namespace {

constexpr uint32_t kOpAddi = 0x08, kOpAddiu = 0x09, kOpOri = 0x0D, kOpLui = 0x0F;
constexpr uint32_t kFnSll = 0x00, kFnSrl = 0x02, kFnSra = 0x03, kFnSllv = 0x04, kFnSrlv = 0x06, kFnSrav = 0x07;
constexpr uint32_t kFnMfhi = 0x10, kFnMthi = 0x11, kFnMflo = 0x12, kFnMtlo = 0x13;
constexpr uint32_t kFnAdd = 0x20, kFnAddu = 0x21, kFnSub = 0x22, kFnSubu = 0x23, kFnOr = 0x25;

// One operand: its register number, native value and a copy of its record
// taken before the destination (which may be the same register) is written.
struct Operand {
  uint32_t reg;
  uint32_t value;
  PgxpShadowRecord rec;

  Operand(uint32_t r, uint32_t v) : reg(r), value(v), rec(s_gpr[r]) {}
  bool low_usable() const { return reg != 0 && usable_low(rec, value); }
  bool high_usable() const { return reg != 0 && usable_high(rec, value); }
  bool usable() const { return low_usable() || high_usable(); }
  // The halves as 16.16 values: the record's where usable, else the native bits.
  int32_t low() const { return low_usable() ? rec.x : static_cast<int32_t>(value << 16); }
  int32_t high() const { return high_usable() ? rec.y : static_cast<int32_t>(value & 0xFFFF0000u); }
};

inline PgxpShadowRecord both(int32_t x, int32_t y, uint32_t value) {
  return PgxpShadowRecord{x, y, 0, PGXP_VALID_X | PGXP_VALID_Y, value, s_gen};
}

// dst becomes a copy of register src's record when it is current, else plain.
void move_or_plain(uint32_t src, uint32_t result, PgxpShadowRecord& dst) {
  if (src != 0 && current(s_gpr[src]))
    copy_through(s_gpr[src], result, dst);
  else
    dst = plain(result);
}

void immediate(uint32_t op, uint32_t rs, uint32_t rt, uint32_t insn, uint32_t result, uint32_t a) {
  PgxpShadowRecord& d = s_gpr[rt];
  switch (op) {
    case kOpAddi:
    case kOpAddiu: {
      const int32_t k = static_cast<int16_t>(insn & 0xFFFFu);
      if (k == 0) {
        move_or_plain(rs, result, d);
        return;
      }
      const Operand s(rs, a);
      const int32_t low_sum = static_cast<int32_t>(a & 0xFFFFu) + k;
      if (s_cpu_mode && result == a + static_cast<uint32_t>(k) && low_sum >= 0 && low_sum <= 0xFFFF &&
          s.usable()) {
        d = both(s.low() + static_cast<int32_t>(static_cast<uint32_t>(k) << 16), s.high(), result);
        return;
      }
      d = plain(result);
      return;
    }
    case kOpOri: {
      const uint32_t k = insn & 0xFFFFu;
      const Operand s(rs, a);
      if (k == 0) {
        d = plain(result);
        if (rs == 0 || !current(s.rec)) return;
        if (s.high_usable()) {
          d.y = s.rec.y;
          d.flags |= PGXP_VALID_Y;
        }
        if (s.low_usable()) {
          d.x = s.rec.x;
          d.flags |= PGXP_VALID_X;
        }
        return;
      }
      d = plain(result);
      if (!s_cpu_mode || (a & 0xFFFFu) != 0) return;
      // The low half is exactly the immediate.
      d.x = static_cast<int32_t>(k << 16);
      d.flags = PGXP_VALID_X;
      if (s.high_usable()) {
        d.y = s.rec.y;
        d.flags |= PGXP_VALID_Y;
      }
      return;
    }
    case kOpLui:
      d = PgxpShadowRecord{0, static_cast<int32_t>(result & 0xFFFF0000u), 0, PGXP_VALID_X | PGXP_VALID_Y, result,
                           s_gen};
      return;
    default:
      d = plain(result);
      return;
  }
}

void shift_by_16(uint32_t funct, uint32_t rt, uint32_t result, uint32_t rt_value, PgxpShadowRecord& d) {
  PgxpShadowRecord& src = s_gpr[rt];
  revalidate(src, rt_value);
  src.value = rt_value;
  const PgxpShadowRecord s = src;
  d = plain(result);
  if (funct == kFnSll || funct == kFnSllv) {
    // The low half moves up; the new low half is exactly 0.
    if (s.flags & PGXP_VALID_X) {
      d.y = s.x;
      d.flags |= PGXP_VALID_Y;
    }
    d.flags |= PGXP_VALID_X;
    return;
  }
  // The high half moves down; the new high half is the native extension.
  if (s.flags & PGXP_VALID_Y) {
    d.x = s.y;
    d.flags |= PGXP_VALID_X;
  }
  d.flags |= PGXP_VALID_Y;
  d.y = static_cast<int32_t>(result & 0xFFFF0000u);
}

void register_form(uint32_t insn, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t result, uint32_t a, uint32_t b) {
  const uint32_t funct = insn & 63u;
  if (funct == kFnMthi || funct == kFnMtlo) {
    PgxpShadowRecord& d = s_gpr[funct == kFnMthi ? kHi : kLo];
    if (s_cpu_mode)
      move_or_plain(rs, result, d);
    else
      d = plain(result);
    return;
  }
  if (rd == 0) return;
  PgxpShadowRecord& d = s_gpr[rd];
  switch (funct) {
    case kFnMfhi:
    case kFnMflo: {
      PgxpShadowRecord& src = s_gpr[funct == kFnMfhi ? kHi : kLo];
      if (s_cpu_mode && current(src))
        copy_through(src, result, d);
      else
        d = plain(result);
      return;
    }
    case kFnAdd:
    case kFnAddu:
    case kFnOr: {
      if (rs == 0 || rt == 0) {
        move_or_plain(rs == 0 ? rt : rs, result, d);
        return;
      }
      const Operand s(rs, a), t(rt, b);
      if (funct != kFnOr) {
        if (s_cpu_mode && result == a + b && (a & 0xFFFFu) + (b & 0xFFFFu) <= 0xFFFFu && (s.usable() || t.usable()))
          d = both(s.low() + t.low(), s.high() + t.high(), result);
        else
          d = plain(result);
        return;
      }
      d = plain(result);
      if (!s_cpu_mode || (a & b) != 0) return;
      // Each half comes whole from one operand; a zero half is exactly 0.
      const Operand& lo_src = (a & 0xFFFFu) != 0 ? s : t;
      if (lo_src.low_usable()) {
        d.x = lo_src.rec.x;
        d.flags |= PGXP_VALID_X;
      } else if ((result & 0xFFFFu) == 0) {
        d.flags |= PGXP_VALID_X;
      }
      const Operand& hi_src = a > 0xFFFFu ? s : t;
      if (hi_src.high_usable()) {
        d.y = hi_src.rec.y;
        d.flags |= PGXP_VALID_Y;
      } else if (result <= 0xFFFFu) {
        d.flags |= PGXP_VALID_Y;
      }
      return;
    }
    case kFnSub:
    case kFnSubu: {
      const Operand s(rs, a), t(rt, b);
      const int32_t low_diff = static_cast<int32_t>(a & 0xFFFFu) - static_cast<int32_t>(b & 0xFFFFu);
      if (s_cpu_mode && result == a - b && low_diff >= 0 && low_diff <= 0xFFFF && (s.usable() || t.usable()))
        d = both(s.low() - t.low(), s.high() - t.high(), result);
      else
        d = plain(result);
      return;
    }
    case kFnSll:
    case kFnSrl:
    case kFnSra:
    case kFnSllv:
    case kFnSrlv:
    case kFnSrav:
      if (s_cpu_mode && (b & 31u) == 16 && rt != 0 && current(s_gpr[rt]))
        shift_by_16(funct, rt, result, a, d);
      else
        d = plain(result);
      return;
    default:
      d = plain(result);
      return;
  }
}

}  // namespace

// Operands: rs and rt values (ADD, ADDU, SUB, SUBU, OR); the rt value and the
// shift amount (shifts); the moved value twice (MFHI, MTHI, MFLO, MTLO); the rs
// value and the immediate (ADDI, ADDIU, ORI); 0 and 0 (LUI).
void psx_pgxp_alu(CPUState*, uint32_t insn, uint32_t result, uint32_t a, uint32_t b) {
  if (!g_pgxp_active) return;
  const uint32_t op = insn >> 26;
  const uint32_t rs = (insn >> 21) & 31u, rt = (insn >> 16) & 31u, rd = (insn >> 11) & 31u;
  if (op != 0) {
    if (rt != 0) immediate(op, rs, rt, insn, result, a);
    return;
  }
  register_form(insn, rs, rt, rd, result, a, b);
}
