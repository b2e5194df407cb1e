#pragma once
// The one header a topic file of hand-written BIOS or game code includes
// (docs/handwritten_code.md has the rules). A function is written once,
// straight from its description, as one host function under the compiled-function
// contract:
//
//   HW_PART_BEGIN(game_library_vblank_callbacks)
//
//   HW_GAME(800851A0, kVblankHandler, HW_NO_FLAGS,   // entry, end of its code, flags,
//           hw_call(kVblankZeroFill).with_args(2),    // then its points in order
//           hw_call(kIrqCallSetHandler).with_args(2))
//   HW_BODY(func_800851A0) {
//     HW_BEGIN(func_800851A0);
//     hw_frame_open(ctx, kStartFrame);
//     ...
//     hw_cycles(ctx, 8);  // est: what the stretch holds
//     HW_CALL(0, kVblankZeroFill);                    // leaves to the callee; resumes here
//     ...
//     HW_RETURN();
//     HW_END();
//   }
//
//   HW_PART_END(game_library_vblank_callbacks)
//
// A guest call never keeps host state across it: HW_CALL sets ra, stores the
// target in ctx->pc and returns to the dispatcher; the return lands on the
// row of the return address and re-enters the function, whose switch goes on
// right after the call. So values that live across a call, a label or a loop
// safe point live in guest registers or the guest frame, as in the guest; a
// host local that crosses one is refused by the compiler (an initialised one)
// or read as garbage in the tests (-ftrivial-auto-var-init=pattern). Loops may
// contain calls; no C switch statement may contain a call or a label (its
// cases would take the resume).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "handwritten/declarations.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/traps.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"

namespace hw {

template <typename... P>
constexpr std::array<HwPoint, sizeof...(P)> points(P... p) {
  return {p...};
}

template <size_t N>
constexpr bool is_kind(const std::array<HwPoint, N>& pts, size_t k, HwPointKind kind) {
  return k < N && pts[k].kind == kind;
}
template <size_t N>
constexpr bool is_call_to(const std::array<HwPoint, N>& pts, size_t k, uint32_t target) {
  return k < N && (pts[k].kind == HW_POINT_CALL || pts[k].kind == HW_POINT_BAL) &&
         ((pts[k].target ^ target) & 0x1FFFFFFFu) == 0;
}
template <size_t N>
constexpr bool resumes_here(const std::array<HwPoint, N>& pts, size_t k) {
  return k < N && !(pts[k].flags & (HW_POINT_INTERPRETED | HW_POINT_RETURNS_ELSEWHERE));
}
// The declared point of `kind` at a guest address (either address form of
// BIOS code), or -1.
template <size_t N>
constexpr int point_at(const std::array<HwPoint, N>& pts, HwArea area, uint32_t addr, HwPointKind kind) {
  for (size_t k = 0; k < N; k++)
    if (pts[k].kind == kind && hw_run_address_of(area, pts[k].addr) == hw_run_address_of(area, addr))
      return static_cast<int>(k);
  return -1;
}

// A stack frame as the compiler lays it out: its size and the registers it
// saves, each at its offset from the new sp, in the order the code stores
// them. hw_frame_open and hw_frame_close store, load and charge them.
struct FrameSlot {
  uint8_t reg;
  uint16_t offset;
};
struct Frame {
  uint32_t size;
  FrameSlot slots[14];
};

// The BIOS continuation entries, one per point (stub form): the resume value,
// then the routine.
template <HwEntryFn F, HwResolution* R, uint32_t K>
void cont(CPUState* ctx) {
  ctx->pc = R->resume[K];
  F(ctx);
}
template <HwEntryFn F, HwResolution* R, size_t... I>
constexpr std::array<HwEntryFn, sizeof...(I)> cont_table(std::index_sequence<I...>) {
  return {&cont<F, R, static_cast<uint32_t>(I)>...};
}

}  // namespace hw

// ---- runtime side of the macros --------------------------------------------------

extern "C" {
// Nonzero when something wants to see function entries: bit 0 the verifier
// (PSX_HANDWRITTEN_VERIFY), bit 1 the test harness's entry observer.
extern int32_t g_hw_verify_armed;
}
// The test harness's entry observer (bit 1 of g_hw_verify_armed).
extern void (*g_hw_entry_observer)(CPUState* ctx, const HwFunction* fn);
// What a function's entry does while g_hw_verify_armed is set: tells the
// observer, then lets the verifier run the function; 1 when it ran it.
int hw_entry_intercept(CPUState* ctx, const HwFunction* fn);
// The verifier's wrapper: runs the function under the recorder and compares
// it with the user's code; 1 when it ran the function.
int hw_verify_intercept(CPUState* ctx, const HwFunction* fn);
// Which case the function resumes at: 0 for its entry (also for a resume
// value it does not know), k + 1 for point k. Clears ctx->pc.
int hw_resume_case(CPUState* ctx, const HwFunction* fn);
// An alias body's case: a pending resume value, else the entry point equal to entry_pc.
int hw_alias_case(CPUState* ctx, const HwFunction* fn, uint32_t entry_pc);
// A function ran out of its switch without an exit: a fault of the hand-written code.
[[noreturn]] void hw_ran_off_end(CPUState* ctx, const HwFunction* fn);
// Runs on into the next function (game: directly when its row may run, else
// through the dispatcher).
void hw_fall_into(CPUState* ctx, const HwFunction* fn, uint32_t next);

// A block end: the cycle batch into the clock, then the interrupt safe point
// at the guest PC where execution goes on (a rowed point). Returns 1 when an
// interrupt handler did not come back to that point (it restored a jump
// buffer): ctx->pc holds where the guest went, and the function must leave.
[[nodiscard]] __attribute__((always_inline)) static inline int hw_block_end(CPUState* ctx, uint32_t pc) {
  psx_cyc_batch_flush();
  return psx_check_interrupts_at(ctx, pc);
}
// Leaves the function for `target` (call, return, jump out), or for wherever
// an interrupt handler at the block end sent the guest.
__attribute__((always_inline)) static inline void hw_leave(CPUState* ctx, uint32_t target) {
  if (!hw_block_end(ctx, target)) ctx->pc = target;
  psx_cyc_bb_defer_end();
}
// The safe point of a loop back edge with no named label: interrupts are
// delivered; saves, loads and thread switches wait for the next rowed point.
// Returns 1 as hw_block_end does.
[[nodiscard]] __attribute__((always_inline)) static inline int hw_loop_safe_point(CPUState* ctx) {
  psx_cyc_batch_flush();
  return psx_check_interrupts_no_snapshot(ctx);
}
// Leaves where an interrupt handler sent the guest (ctx->pc already says where).
#define HW_LEAVE_AFTER_HANDLER_() \
  do {                            \
    psx_cyc_bb_defer_end();       \
    return;                       \
  } while (0)

// ---- timing and guest memory ---------------------------------------------------
//
// Loads charge their own instruction and bus time, as the guest's do; every
// other instruction is charged per segment with hw_cycles (stating the basis:
// the routine's listing or loop shape, else an estimate; compute code errs low,
// a count-bounded polling loop charges at least the real cost of a pass).

// n instruction cycles that name no register (a pending load may hide some).
static inline void hw_cycles(CPUState* ctx, uint32_t n) {
  if (n == 0) return;
  psx_cyc_step(ctx, 0);
  uint8_t& window = ctx->load_absorb[ctx->absorb_reg];
  uint32_t rest = n - 1;
  const uint32_t hidden = window < rest ? window : rest;
  window = static_cast<uint8_t>(window - hidden);
  rest -= hidden;
  if (rest) psx_cyc_charge(rest);
}

// Loads: rt is the guest register the value goes to (for the load-delay
// window; 0 when it does not matter).
static inline uint32_t hw_lw(CPUState* ctx, uint32_t addr, uint32_t rt = 0) {
  return psx_cyc_load_word(ctx, addr, rt, 0);
}
static inline uint32_t hw_lhu(CPUState* ctx, uint32_t addr, uint32_t rt = 0) {
  return psx_cyc_load_half(ctx, addr, rt, 0);
}
static inline uint32_t hw_lh(CPUState* ctx, uint32_t addr, uint32_t rt = 0) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(psx_cyc_load_half(ctx, addr, rt, 0))));
}
static inline uint32_t hw_lbu(CPUState* ctx, uint32_t addr, uint32_t rt = 0) {
  return psx_cyc_load_byte(ctx, addr, rt, 0);
}
static inline uint32_t hw_lb(CPUState* ctx, uint32_t addr, uint32_t rt = 0) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(psx_cyc_load_byte(ctx, addr, rt, 0))));
}
// Stores go through the memory map in the routine's order. The store's own PC is
// not known here: the function's entry stands for it.
static inline void hw_sw(CPUState* ctx, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = g_psx_last_fn_entry;
  ctx->write_word(addr, v);
}
static inline void hw_sh(CPUState* ctx, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = g_psx_last_fn_entry;
  ctx->write_half(addr, v);
}
static inline void hw_sb(CPUState* ctx, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = g_psx_last_fn_entry;
  ctx->write_byte(addr, v);
}

// MULT/DIV as the CPU does them (no trap on a zero divisor), with their latency.
static inline void hw_mult(CPUState* ctx, uint32_t a, uint32_t b) {
  const int64_t p = static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
  ctx->lo = static_cast<uint32_t>(p);
  ctx->hi = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
  psx_muldiv_set(ctx, psx_mult_latency_s(a));
}
static inline void hw_multu(CPUState* ctx, uint32_t a, uint32_t b) {
  const uint64_t p = static_cast<uint64_t>(a) * b;
  ctx->lo = static_cast<uint32_t>(p);
  ctx->hi = static_cast<uint32_t>(p >> 32);
  psx_muldiv_set(ctx, psx_mult_latency_u(a));
}
static inline void hw_div(CPUState* ctx, uint32_t a, uint32_t b) {
  const int32_t n = static_cast<int32_t>(a), d = static_cast<int32_t>(b);
  if (d == 0) {
    ctx->hi = a;
    ctx->lo = n < 0 ? 1u : 0xFFFFFFFFu;
  } else if (a == 0x80000000u && d == -1) {
    ctx->lo = 0x80000000u;
    ctx->hi = 0;
  } else {
    ctx->lo = static_cast<uint32_t>(n / d);
    ctx->hi = static_cast<uint32_t>(n % d);
  }
  psx_muldiv_set(ctx, 37);
}
static inline void hw_divu(CPUState* ctx, uint32_t a, uint32_t b) {
  if (b == 0) {
    ctx->lo = 0xFFFFFFFFu;
    ctx->hi = a;
  } else {
    ctx->lo = a / b;
    ctx->hi = a % b;
  }
  psx_muldiv_set(ctx, 37);
}
static inline uint32_t hw_mflo(CPUState* ctx) {
  psx_muldiv_stall(ctx);
  return ctx->lo;
}
static inline uint32_t hw_mfhi(CPUState* ctx) {
  psx_muldiv_stall(ctx);
  return ctx->hi;
}

// GTE through its helpers.
static inline void hw_gte_command(CPUState* ctx, uint32_t command) { gte_execute(ctx, command & 0x1FFFFFFu); }
static inline void hw_mtc2(CPUState* ctx, uint32_t reg, uint32_t v) {
  psx_gte_stall(ctx);
  gte_write_data(ctx, reg, v);
}
static inline void hw_ctc2(CPUState* ctx, uint32_t reg, uint32_t v) {
  psx_gte_stall(ctx);
  gte_write_ctrl(ctx, reg, v);
}
static inline uint32_t hw_mfc2(CPUState* ctx, uint32_t reg, uint32_t rt = 0) {
  psx_gte_read(ctx, rt);
  return gte_read_data(ctx, reg);
}
static inline uint32_t hw_cfc2(CPUState* ctx, uint32_t reg, uint32_t rt = 0) {
  psx_gte_read(ctx, rt);
  return gte_read_ctrl(ctx, reg);
}
static inline void hw_lwc2(CPUState* ctx, uint32_t reg, uint32_t addr) {
  psx_gte_stall(ctx);
  gte_write_data(ctx, reg, psx_cyc_lwc2_read(ctx, addr));
}
static inline void hw_swc2(CPUState* ctx, uint32_t reg, uint32_t addr) {
  psx_gte_stall(ctx);
  const uint32_t v = gte_read_data(ctx, reg);
  g_debug_last_store_pc = g_psx_last_fn_entry;
  ctx->write_word(addr, v);
  gte_precision_store_word(addr, reg);
}

// RFE: pop the status register's mode stack and note the exception return.
static inline void hw_rfe(CPUState* ctx) {
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  ctx->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  psx_rfe_mark_escape();
}

// ---- what the compiler did -------------------------------------------------------

// Sign extension of a byte or a halfword, as LB/LH or a shift pair leave it.
constexpr uint32_t hw_sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
constexpr uint32_t hw_sext16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
}

// ADD/ADDI and SUB: the sum, or the overflow exception the CPU raises (the
// destination is left unwritten).
static inline uint32_t hw_add_trapping(CPUState* ctx, uint32_t a, uint32_t b) {
  int32_t sum;
  if (__builtin_add_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &sum)) psx_arith_overflow(ctx);
  return static_cast<uint32_t>(sum);
}
static inline uint32_t hw_sub_trapping(CPUState* ctx, uint32_t a, uint32_t b) {
  int32_t difference;
  if (__builtin_sub_overflow(static_cast<int32_t>(a), static_cast<int32_t>(b), &difference)) psx_arith_overflow(ctx);
  return static_cast<uint32_t>(difference);
}

// The prologue: sp lowered by the frame's size, the saved registers stored;
// charges the adjustment and the stores.
__attribute__((always_inline)) static inline void hw_frame_open(CPUState* ctx, const hw::Frame& frame) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::sp] -= frame.size;
  uint32_t instructions = 1;
  // Unrolled, the frame's constant slots fold into straight stores.
#pragma GCC unroll 16
  for (const hw::FrameSlot& slot : frame.slots) {
    if (slot.reg == 0) break;
    hw_sw(ctx, r[hw::regs::sp] + slot.offset, r[slot.reg]);
    instructions++;
  }
  hw_cycles(ctx, instructions);
}
// The epilogue before the return: the saved registers loaded back (timed as
// loads) and sp raised; charges the adjustment.
__attribute__((always_inline)) static inline void hw_frame_close(CPUState* ctx, const hw::Frame& frame) {
  uint32_t* const r = ctx->gpr;
#pragma GCC unroll 16
  for (const hw::FrameSlot& slot : frame.slots) {
    if (slot.reg == 0) break;
    r[slot.reg] = hw_lw(ctx, r[hw::regs::sp] + slot.offset, slot.reg);
  }
  r[hw::regs::sp] += frame.size;
  hw_cycles(ctx, 1);  // the sp adjustment (the return's delay slot)
}

// A store at a declared store site: it carries the site's own PC, which the
// runtime's store guards match.
static inline void hw_sw_from(CPUState* ctx, uint32_t pc, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = pc;
  ctx->write_word(addr, v);
}
static inline void hw_sh_from(CPUState* ctx, uint32_t pc, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = pc;
  ctx->write_half(addr, v);
}
static inline void hw_sb_from(CPUState* ctx, uint32_t pc, uint32_t addr, uint32_t v) {
  g_debug_last_store_pc = pc;
  ctx->write_byte(addr, v);
}

// ---- declarations -------------------------------------------------------------

#define HW_CAT_(a, b) a##b
#define HW_CAT(a, b) HW_CAT_(a, b)

// The names of generated/game/symbols.h and generated/bios/symbols.h, seen
// by every topic file that includes them.
namespace game_symbols {}
namespace bios_symbols {}

// Opens a topic file's namespace (the file's path under generated/, '/' -> '_').
#define HW_PART_BEGIN(id)                                   \
  namespace hw_code_##id {                                  \
  using namespace hw::regs;                                 \
  using namespace ::game_symbols;                           \
  using namespace ::bios_symbols;                           \
  constexpr int hw_counter_base = __COUNTER__;              \
  template <int N>                                          \
  struct hw_slot {                                          \
    static constexpr const HwFunction* fn = nullptr;        \
  };

// Closes it and defines hw_part_<id>(), which the build's topic-file list calls.
#define HW_PART_END(id)                                                                         \
  constexpr int hw_function_count = __COUNTER__ - hw_counter_base - 1;                          \
  template <size_t... I>                                                                        \
  constexpr std::array<const HwFunction*, sizeof...(I)> hw_collect(std::index_sequence<I...>) { \
    return {hw_slot<static_cast<int>(I)>::fn...};                                               \
  }                                                                                             \
  constexpr auto hw_functions = hw_collect(std::make_index_sequence<hw_function_count>{});     \
  }                                                                                             \
  const HwPart* hw_part_##id() {                                                                \
    static const HwPart part{#id, hw_code_##id::hw_functions.data(),                            \
                             static_cast<uint32_t>(hw_code_##id::hw_functions.size())};          \
    return &part;                                                                               \
  }

// The objects behind one declaration: points, resolution record, declaration.
#define HW_DECLARE_(F, AREA, NAME_ADDR, ENTRY, END, FLAGS, CONTS, ...)                            \
  extern "C" void F(CPUState* ctx);                                                              \
  constexpr auto F##_points = hw::points(__VA_ARGS__);                                           \
  uint32_t F##_resume[F##_points.size() ? F##_points.size() : 1];                                \
  uint32_t F##_at[F##_points.size() ? F##_points.size() : 1];                                    \
  HwResolution F##_res{0, 0, F##_resume, F##_at, 0};                                             \
  CONTS(F)                                                                                       \
  constexpr HwFunction F##_decl{#F,    AREA,     NAME_ADDR, ENTRY,   END,     FLAGS,             \
                                F##_points.data(), static_cast<uint32_t>(F##_points.size()),     \
                                &F,    nullptr,  nullptr,   HW_CONTS_PTR_##CONTS(F), kHwCalleeSaved, \
                                &F##_res};                                                       \
  template <>                                                                                    \
  struct hw_slot<__COUNTER__ - hw_counter_base - 1> {                                            \
    static constexpr const HwFunction* fn = &F##_decl;                                           \
  };

#define HW_NO_CONTS(F)
#define HW_CONTS_PTR_HW_NO_CONTS(F) nullptr
#define HW_BIOS_CONTS(F)                                                                         \
  constexpr auto F##_conts = hw::cont_table<&F, &F##_res>(std::make_index_sequence<F##_points.size()>{});
#define HW_CONTS_PTR_HW_BIOS_CONTS(F) F##_conts.data()

// A game function: HW_GAME(XXXXXXXX, end, flags, points...) declares
// func_XXXXXXXX at 0xXXXXXXXX whose code ends (exclusive) at `end` (the entry
// of the next function in address order).
#define HW_GAME(HEX, END, FLAGS, ...) \
  HW_DECLARE_(func_##HEX, HW_AREA_GAME, 0x##HEX##u, 0x##HEX##u, END, FLAGS, HW_NO_CONTS, __VA_ARGS__)
// BIOS routines, named by their physical ROM address (ROM and shell code, the
// shell's being its storage address) or their RAM address (kernel code); end
// is a run address as well (0xBFC..., RAM 0x...., 0x8003....).
#define HW_BIOS_ROM(HEX, END, FLAGS, ...)                                                      \
  HW_DECLARE_(VedoDAZU_func_##HEX, HW_AREA_BIOS_ROM, 0x##HEX##u, 0xA0000000u | 0x##HEX##u, END, FLAGS, \
              HW_BIOS_CONTS, __VA_ARGS__)
#define HW_BIOS_KERNEL(HEX, END, FLAGS, ...) \
  HW_DECLARE_(VedoDAZU_func_##HEX, HW_AREA_KERNEL, 0x##HEX##u, 0x##HEX##u, END, FLAGS, HW_BIOS_CONTS, __VA_ARGS__)
#define HW_BIOS_SHELL(HEX, END, FLAGS, ...)                                                          \
  HW_DECLARE_(VedoDAZU_func_##HEX, HW_AREA_SHELL, 0x##HEX##u, 0x80030000u + (0x##HEX##u - 0x1FC0A500u), END, \
              FLAGS, HW_BIOS_CONTS, __VA_ARGS__)

// A game function entered at another address than the one in its name (the
// description's entry lies before the code the name stands for).
#define HW_GAME_ENTERED_AT(HEX, ENTRY, END, FLAGS, ...) \
  HW_DECLARE_(func_##HEX, HW_AREA_GAME, 0x##HEX##u, ENTRY, END, FLAGS, HW_NO_CONTS, __VA_ARGS__)

// A game routine that only loads a kernel-call number and jumps to the
// kernel's call vector (0xA0, 0xB0 or 0xC0): the kernel returns straight to
// its caller.
#define HW_GAME_KERNEL_CALL(HEX, END, VECTOR, NUMBER) \
  HW_GAME(HEX, END, HW_NO_FLAGS)                      \
  HW_BODY(func_##HEX) {                               \
    HW_BEGIN(func_##HEX);                             \
    HW_KERNEL_CALL_JUMP_(VECTOR, NUMBER);             \
    HW_END();                                         \
  }
// The same routine where the description gives its fourth word, the no-op
// after the jump's delay slot, a row of its own: no path of its own reaches
// it, and a resume there runs the no-op and on into NEXT, the routine the
// 16 bytes end at.
#define HW_GAME_KERNEL_CALL_INTO_NEXT(HEX, NEXT, VECTOR, NUMBER)     \
  HW_GAME(HEX, NEXT, HW_FALLS_INTO_NEXT, hw_label(0x##HEX##u + 12)) \
  HW_BODY(func_##HEX) {                                              \
    HW_BEGIN(func_##HEX);                                            \
    static_assert((NEXT) == 0x##HEX##u + 16, "the stub is 16 bytes"); \
    HW_KERNEL_CALL_JUMP_(VECTOR, NUMBER);                            \
    HW_LABEL_AT(0x##HEX##u + 12);                                    \
    hw_cycles(ctx, 1); /* the no-op */                               \
    HW_FALL_INTO(NEXT);                                              \
    HW_END();                                                        \
  }
// The stub's three instructions: the vector into t2, the jump, the number in
// its delay slot into t1.
#define HW_KERNEL_CALL_JUMP_(VECTOR, NUMBER)                                  \
  r[hw::regs::t2] = (VECTOR);                                                 \
  r[hw::regs::t1] = (NUMBER);                                                 \
  hw_cycles(ctx, 3); /* the vector's load, the jump, the number in its slot */ \
  HW_EXIT_TO(VECTOR)

// The host function's head.
#define HW_BODY(F) extern "C" void F(CPUState* ctx)

// Shared code with several entry labels: HW_ALIAS_BODY(XXXXXXXX, end, flags,
// points...) declares psx_alias_body_XXXXXXXX, whose points include an
// hw_entry for every entry label; HW_ALIAS_THUNK(YYYYYYYY, XXXXXXXX) defines
// the entry function func_YYYYYYYY of one of them.
#define HW_ALIAS_BODY(HEX, END, FLAGS, ...)                                                        \
  extern "C" void psx_alias_body_##HEX(CPUState* ctx, uint32_t entry_pc);                         \
  constexpr auto psx_alias_body_##HEX##_points = hw::points(__VA_ARGS__);                           \
  uint32_t psx_alias_body_##HEX##_resume[psx_alias_body_##HEX##_points.size() ? psx_alias_body_##HEX##_points.size() : 1]; \
  uint32_t psx_alias_body_##HEX##_at[psx_alias_body_##HEX##_points.size() ? psx_alias_body_##HEX##_points.size() : 1];     \
  HwResolution psx_alias_body_##HEX##_res{0, 0, psx_alias_body_##HEX##_resume, psx_alias_body_##HEX##_at, 0}; \
  constexpr HwFunction psx_alias_body_##HEX##_decl{                                                \
      "psx_alias_body_" #HEX, HW_AREA_GAME, 0x##HEX##u, 0x##HEX##u, END, (FLAGS) | HW_ALIAS_BODY,        \
      psx_alias_body_##HEX##_points.data(), static_cast<uint32_t>(psx_alias_body_##HEX##_points.size()), \
      nullptr, &psx_alias_body_##HEX, nullptr, nullptr, kHwCalleeSaved, &psx_alias_body_##HEX##_res}; \
  template <>                                                                                      \
  struct hw_slot<__COUNTER__ - hw_counter_base - 1> {                                              \
    static constexpr const HwFunction* fn = &psx_alias_body_##HEX##_decl;                          \
  };

#define HW_ALIAS_THUNK(HEX, BODY_HEX)                                                              \
  extern "C" void func_##HEX(CPUState* ctx) {                                                      \
    g_psx_last_fn_entry = 0x##HEX##u;                                                              \
    psx_alias_body_##BODY_HEX(ctx, 0x##HEX##u);                                                    \
  }                                                                                                \
  uint32_t func_##HEX##_none[1];                                                                   \
  HwResolution func_##HEX##_res{0, 0, func_##HEX##_none, func_##HEX##_none, 0};                    \
  constexpr HwFunction func_##HEX##_decl{"func_" #HEX, HW_AREA_GAME, 0x##HEX##u, 0x##HEX##u, 0,         \
                                         HW_ALIAS_THUNK, nullptr, 0, &func_##HEX, nullptr,         \
                                         &psx_alias_body_##BODY_HEX##_decl, nullptr, kHwCalleeSaved, \
                                         &func_##HEX##_res};                                       \
  template <>                                                                                      \
  struct hw_slot<__COUNTER__ - hw_counter_base - 1> {                                              \
    static constexpr const HwFunction* fn = &func_##HEX##_decl;                                    \
  };

#define HW_ALIAS_BODY_HEAD(B) extern "C" void B(CPUState* ctx, uint32_t entry_pc)

// ---- the body ------------------------------------------------------------------

// Opens the function: the contract's entry steps, then the switch on the
// resume case; everything up to HW_END() is inside it.
#define HW_BEGIN(F)                                                                  \
  [[maybe_unused]] uint32_t* const r = ctx->gpr;                                     \
  [[maybe_unused]] constexpr const HwFunction& hw_self = F##_decl;                    \
  [[maybe_unused]] constexpr const auto& hw_points = F##_points;                      \
  if (__builtin_expect(g_hw_verify_armed != 0, 0) && hw_entry_intercept(ctx, &hw_self)) return; \
  g_psx_last_fn_entry = hw_self.name_addr;                                           \
  g_psx_cyc_bb_defer++;                                                              \
  /* a fresh entry (no resume value) needs no look-up */                             \
  int hw_case = __builtin_expect(ctx->pc == 0, 1) ? 0 : hw_resume_case(ctx, &hw_self); \
hw_switch:                                                                           \
  __attribute__((unused));                                                           \
  switch (hw_case) {                                                                 \
    default:                                                                         \
    case 0:

// An alias body's opening: a pending resume value selects the point, else the
// entry label equal to entry_pc (an unknown one returns without setting pc).
#define HW_ALIAS_BEGIN(B)                                                            \
  [[maybe_unused]] uint32_t* const r = ctx->gpr;                                     \
  [[maybe_unused]] constexpr const HwFunction& hw_self = B##_decl;                    \
  [[maybe_unused]] constexpr const auto& hw_points = B##_points;                      \
  int hw_case = hw_alias_case(ctx, &hw_self, entry_pc);                              \
  if (hw_case < 0) return;                                                           \
  g_psx_cyc_bb_defer++;                                                              \
hw_switch:                                                                           \
  __attribute__((unused));                                                           \
  switch (hw_case) {                                                                 \
    default:                                                                         \
    case 0:

// Closes the switch; running past it is a fault of the hand-written code.
#define HW_END() \
  }              \
  hw_ran_off_end(ctx, &hw_self)

// Leaves for a guest address: return, jump out, computed jump.
#define HW_EXIT_TO(target)     \
  do {                         \
    hw_leave(ctx, (target));   \
    return;                    \
  } while (0)
#define HW_RETURN() HW_EXIT_TO(r[hw::regs::ra])

// Call point k (a call of `target`): ra = its return address, leave for the
// callee; the return resumes right here.
#define HW_CALL(k, target)                                                                        \
  static_assert(hw::is_call_to(hw_points, (k), (target)), "HW_CALL: point " #k " is not that call"); \
  static_assert(hw::resumes_here(hw_points, (k)), "HW_CALL: point " #k " does not resume here");   \
  do {                                                                                            \
    r[hw::regs::ra] = hw_self.res->at[(k)] + 8u;                                                  \
    hw_leave(ctx, (target));                                                                      \
    return;                                                                                       \
    case (k) + 1:;                                                                                \
  } while (0)

// Call point k through a register (JALR): the target is a guest value.
#define HW_CALL_REG(k, target_value)                                                              \
  static_assert(hw::is_kind(hw_points, (k), HW_POINT_CALL_REG), "HW_CALL_REG: point " #k " is no JALR"); \
  static_assert(hw::resumes_here(hw_points, (k)), "HW_CALL_REG: point " #k " does not resume here"); \
  do {                                                                                            \
    {                                                                                             \
      /* its own scope: the resume's case label below must not cross it */                       \
      const uint32_t hw_target = (target_value);                                                  \
      r[hw::regs::ra] = hw_self.res->at[(k)] + 8u;                                                \
      hw_leave(ctx, hw_target);                                                                   \
    }                                                                                             \
    return;                                                                                       \
    case (k) + 1:;                                                                                \
  } while (0)

// A call whose return is not resumed here (declared interpreted, or returning
// into the next function): the function ends with it.
#define HW_CALL_OUT(k, target)                                                  \
  static_assert(!hw::resumes_here(hw_points, (k)), "HW_CALL_OUT: point " #k " resumes here: use HW_CALL"); \
  do {                                                                          \
    r[hw::regs::ra] = hw_self.res->at[(k)] + 8u;                                \
    hw_leave(ctx, (target));                                                    \
    return;                                                                     \
  } while (0)

// The index of the declared point of `kind` at a guest address.
#define HW_POINT_AT_(addr, kind) hw::point_at(hw_points, hw_self.area, (addr), (kind))

// The named label at `addr` reached in the code: a block end at its guest PC
// (a full safe point), then the place a resume at the label continues from.
#define HW_LABEL_AT(addr)                                                                                      \
  static_assert(HW_POINT_AT_(addr, HW_POINT_LABEL) >= 0, "HW_LABEL_AT: no label is declared at " #addr);      \
  static_assert(hw::resumes_here(hw_points, HW_POINT_AT_(addr, HW_POINT_LABEL)),                               \
                "HW_LABEL_AT: the label at " #addr " does not resume here");                                   \
  if (hw_block_end(ctx, hw_self.res->at[HW_POINT_AT_(addr, HW_POINT_LABEL)])) HW_LEAVE_AFTER_HANDLER_();      \
  [[fallthrough]];                                                                                             \
  case HW_POINT_AT_(addr, HW_POINT_LABEL) + 1:

// Back to the named label at `addr` (a loop back edge): the block end, then
// the jump, through the resume switch (the compiler makes it a direct jump).
#define HW_GOTO_AT(addr)                                                                                   \
  do {                                                                                                     \
    static_assert(HW_POINT_AT_(addr, HW_POINT_LABEL) >= 0, "HW_GOTO_AT: no label is declared at " #addr); \
    if (hw_block_end(ctx, hw_self.res->at[HW_POINT_AT_(addr, HW_POINT_LABEL)])) HW_LEAVE_AFTER_HANDLER_();  \
    hw_case = HW_POINT_AT_(addr, HW_POINT_LABEL) + 1;                                                       \
    goto hw_switch;                                                                                        \
  } while (0)

// Where another routine's entry at `addr` arrives (only a resume reaches it).
#define HW_ENTRY_AT(addr)                                                                                    \
  static_assert(HW_POINT_AT_(addr, HW_POINT_ENTRY) >= 0, "HW_ENTRY_AT: no entry is declared at " #addr);    \
  [[fallthrough]];                                                                                           \
  case HW_POINT_AT_(addr, HW_POINT_ENTRY) + 1:

// Stores at a declared store site (hw_store_site): the store carries the
// site's PC in its storage form, as the guards name it.
#define HW_STORE_AT_(helper, site, addr, v)                                                                 \
  do {                                                                                                      \
    static_assert(HW_POINT_AT_(site, HW_POINT_STORE) >= 0, "no store site is declared at " #site);          \
    helper(ctx, hw_storage_address_of(hw_self.area, (site)), (addr), (v));                                   \
  } while (0)
#define HW_SW_AT(site, addr, v) HW_STORE_AT_(hw_sw_from, site, addr, v)
#define HW_SH_AT(site, addr, v) HW_STORE_AT_(hw_sh_from, site, addr, v)
#define HW_SB_AT(site, addr, v) HW_STORE_AT_(hw_sb_from, site, addr, v)

// A block end written out in a body (a rowed PC the code goes on at); leaves
// where an interrupt handler sent the guest, as every block end does. Helper
// functions of a topic file have no safe points: they cannot leave the body.
#define HW_BLOCK_END_AT(pc)                                  \
  do {                                                       \
    if (hw_block_end(ctx, (pc))) HW_LEAVE_AFTER_HANDLER_();  \
  } while (0)

// A loop back edge without a call or a named label.
#define HW_LOOP_SAFE_POINT()                              \
  do {                                                    \
    if (hw_loop_safe_point(ctx)) HW_LEAVE_AFTER_HANDLER_(); \
  } while (0)

// SYSCALL point k. BIOS code: the trap sees the address after it as the resume
// PC, and leaves the function when it went elsewhere; game code only makes the
// critical-section calls, which come back.
#define HW_SYSCALL(k, code)                                                                      \
  static_assert(hw::is_kind(hw_points, (k), HW_POINT_SYSCALL), "HW_SYSCALL: point " #k " is no SYSCALL"); \
  do {                                                                                           \
    psx_cyc_batch_flush();                                                                       \
    if (hw_self.area == HW_AREA_GAME) {                                                               \
      (void)psx_syscall(ctx, (code));                                                            \
    } else {                                                                                     \
      ctx->pc = hw_self.res->at[(k)] + 4u;                                                       \
      if (psx_syscall(ctx, (code))) {                                                            \
        psx_cyc_bb_defer_end();                                                                  \
        return;                                                                                  \
      }                                                                                          \
      ctx->pc = 0;                                                                               \
    }                                                                                            \
  } while (0)

// Runs on into the function at `next` (the end of this one's code).
#define HW_FALL_INTO(next)               \
  do {                                   \
    hw_fall_into(ctx, &hw_self, (next)); \
    return;                              \
  } while (0)

// Leaves after the guest's non-local return (a jump-buffer reload) set `target`.
#define HW_LONGJMP_TO(target)          \
  do {                                 \
    ctx->pc = (target);                \
    psx_restore_state_escape();        \
    hw_leave(ctx, ctx->pc);            \
    return;                            \
  } while (0)
