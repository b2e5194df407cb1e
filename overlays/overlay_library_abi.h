/* The binary interface between the runtime and a native overlay library: the
 * guest CPU context the library's functions receive, the host callback table
 * handed to its overlay_init, and the exports the loader looks for.
 *
 * Plain C99 that gcc, clang and tcc accept, so that the external compile
 * command can build libraries against it. Every offset is checked: a library
 * built against a different layout must not compile.
 *
 * Exports of a library (looked up by name):
 *   int      overlay_abi(void);            must return OVERLAY_ABI_VERSION
 *   uint64_t overlay_pair_id(void);        exactly when the manifest has a P line
 *   void     overlay_init(const OverlayHostCallbacks*);
 *   void     overlay_flush_cycles(void);   charges the cycles counted, not yet charged
 *   void     func_XXXXXXXX(CPUState*);     one per manifest record, the KSEG0
 *                                          entry in 8 upper-case hex digits
 *
 * A function starts at its entry when ctx->pc is 0, else resumes at ctx->pc;
 * with no resume point for that PC it reports it through native_bad_entry and
 * returns without running guest code. It returns with the next guest PC in
 * ctx->pc. The runtime includes this header after its own CPUState
 * (runtime/core/cpu_state.h), whose layout is the same. */
#ifndef TESSARIN_OVERLAY_LIBRARY_ABI_H
#define TESSARIN_OVERLAY_LIBRARY_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define OVERLAY_ABI_ASSERT(cond, text) static_assert(cond, text)
#else
#define OVERLAY_ABI_ASSERT(cond, text) _Static_assert(cond, text)
#endif

#define OVERLAY_ABI_VERSION 21
#define OVERLAY_CALLBACK_SLOTS 43

#ifndef TESSARIN_CPU_STATE_H
typedef uint32_t (*PsxReadFn)(uint32_t addr);
typedef void (*PsxWriteFn)(uint32_t addr, uint32_t value);

typedef struct CPUState {
  uint32_t gpr[32];       /* r0..r31; r29 sp, r31 ra */
  uint32_t pc;            /* resume PC; 0 = start at the entry */
  uint32_t hi;
  uint32_t lo;
  uint32_t cop0[32];      /* 12 SR, 13 CAUSE, 14 EPC */
  uint32_t cop2_data[32];
  uint32_t cop2_ctrl[32];
  PsxReadFn read_word;    /* the guest memory map */
  PsxWriteFn write_word;
  PsxReadFn read_half;
  PsxWriteFn write_half;
  PsxReadFn read_byte;
  PsxWriteFn write_byte;
  uint64_t muldiv_ready_cycle;
  uint64_t gte_ready_cycle;
  uint8_t load_absorb[33]; /* load-delay windows per register; 32 = no register */
  uint8_t absorb_reg;
  uint8_t last_load_reg;
  uint8_t pending_load_reg;
  uint32_t pending_absorb;
} CPUState;
#endif

OVERLAY_ABI_ASSERT(offsetof(CPUState, gpr) == 0, "CPUState layout: gpr");
OVERLAY_ABI_ASSERT(offsetof(CPUState, pc) == 128, "CPUState layout: pc");
OVERLAY_ABI_ASSERT(offsetof(CPUState, hi) == 132, "CPUState layout: hi");
OVERLAY_ABI_ASSERT(offsetof(CPUState, lo) == 136, "CPUState layout: lo");
OVERLAY_ABI_ASSERT(offsetof(CPUState, cop0) == 140, "CPUState layout: cop0");
OVERLAY_ABI_ASSERT(offsetof(CPUState, cop2_data) == 268, "CPUState layout: cop2_data");
OVERLAY_ABI_ASSERT(offsetof(CPUState, cop2_ctrl) == 396, "CPUState layout: cop2_ctrl");
OVERLAY_ABI_ASSERT(offsetof(CPUState, read_word) == 528, "CPUState layout: read_word");
OVERLAY_ABI_ASSERT(offsetof(CPUState, write_word) == 536, "CPUState layout: write_word");
OVERLAY_ABI_ASSERT(offsetof(CPUState, read_half) == 544, "CPUState layout: read_half");
OVERLAY_ABI_ASSERT(offsetof(CPUState, write_half) == 552, "CPUState layout: write_half");
OVERLAY_ABI_ASSERT(offsetof(CPUState, read_byte) == 560, "CPUState layout: read_byte");
OVERLAY_ABI_ASSERT(offsetof(CPUState, write_byte) == 568, "CPUState layout: write_byte");
OVERLAY_ABI_ASSERT(offsetof(CPUState, muldiv_ready_cycle) == 576, "CPUState layout: muldiv_ready_cycle");
OVERLAY_ABI_ASSERT(offsetof(CPUState, gte_ready_cycle) == 584, "CPUState layout: gte_ready_cycle");
OVERLAY_ABI_ASSERT(offsetof(CPUState, load_absorb) == 592, "CPUState layout: load_absorb");
OVERLAY_ABI_ASSERT(offsetof(CPUState, absorb_reg) == 625, "CPUState layout: absorb_reg");
OVERLAY_ABI_ASSERT(offsetof(CPUState, last_load_reg) == 626, "CPUState layout: last_load_reg");
OVERLAY_ABI_ASSERT(offsetof(CPUState, pending_load_reg) == 627, "CPUState layout: pending_load_reg");
OVERLAY_ABI_ASSERT(offsetof(CPUState, pending_absorb) == 628, "CPUState layout: pending_absorb");
OVERLAY_ABI_ASSERT(sizeof(CPUState) == 632, "CPUState layout: size");

/* The precision-geometry hooks of interpreted instructions (slot 42). */
typedef struct OverlayPgxpHooks {
  void (*load)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*store)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*alu)(CPUState* ctx, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
  void (*muldiv)(CPUState* ctx, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
  void (*cop2)(CPUState* ctx, uint32_t insn, uint32_t value, uint32_t addr);
} OverlayPgxpHooks;

/* The host callback table: 43 pointer-sized slots, in this order. Each entry
 * is called with the arguments and meaning it has for compiled guest code. */
typedef struct OverlayHostCallbacks {
  /*  0 */ void (*dispatch_call)(CPUState* ctx, uint32_t target, uint32_t ret); /* guest call it cannot make itself */
  /*  1 */ void (*check_interrupts)(CPUState* ctx);                             /* at a block boundary */
  /*  2 */ void (*check_interrupts_at)(CPUState* ctx, uint32_t pc);             /* with the PC it continues at; leave
                                                                                   with ctx->pc when it is not 0 after */
  /*  3 */ void (*advance_cycles)(uint32_t n);
  /*  4 */ uint64_t (*gte_execute)(CPUState* ctx, uint32_t command);
  /*  5 */ int (*syscall)(CPUState* ctx, uint32_t code);
  /*  6 */ void (*unknown_dispatch)(CPUState* ctx, uint32_t pc, uint32_t key);
  /*  7 */ void* reserved7; /* always null */
  /*  8 */ int (*restore_state_escape)(void);
  /*  9 */ int* call_bail;
  /* 10 */ uint64_t* bail_first;
  /* 11 */ uint64_t* bail_resolved;
  /* 12 */ uint16_t (*ws_backdrop_x)(uint16_t value);
  /* 13 */ int (*ws_x_margin)(void);
  /* 14 */ void (*ws_sprite_tag)(CPUState* ctx);
  /* 15 */ uint32_t (*ws_backdrop_value)(uint32_t operand, int kind_is_2, int32_t magnitude);
  /* 16 */ void (*native_bad_entry)(void* ctx, uint32_t owner, uint32_t pc);
  /* 17 */ uint32_t (*load_word_slow)(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
  /* 18 */ uint32_t (*load_half_slow)(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
  /* 19 */ uint32_t (*load_byte)(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
  /* 20 */ uint32_t (*lwc2_read)(CPUState* ctx, uint32_t addr);
  /* 21 */ void (*icache_fetch)(CPUState* ctx, uint32_t pc);
  /* 22 */ void (*muldiv_set)(CPUState* ctx, uint32_t latency);
  /* 23 */ void (*muldiv_stall)(CPUState* ctx);
  /* 24 */ uint32_t (*mult_latency_s)(uint32_t x);
  /* 25 */ uint32_t (*mult_latency_u)(uint32_t x);
  /* 26 */ void (*gte_stall)(CPUState* ctx);
  /* 27 */ void (*gte_read)(CPUState* ctx, uint32_t reg);
  /* 28 */ int (*slice_block)(CPUState* ctx, uint32_t block_pc, uint32_t insn_count, int force);
  /* 29 */ uint32_t (*gte_read_data)(CPUState* ctx, uint32_t reg);
  /* 30 */ uint32_t (*gte_read_ctrl)(CPUState* ctx, uint32_t reg);
  /* 31 */ void (*gte_write_data)(CPUState* ctx, uint32_t reg, uint32_t value);
  /* 32 */ void (*gte_write_ctrl)(CPUState* ctx, uint32_t reg, uint32_t value);
  /* 33 */ int (*rfe_mark_escape)(void);
  /* 34 */ uint32_t (*ws_player_x_bound)(uint32_t value);
  /* 35 */ void (*gte_precision_store_word)(uint32_t addr, uint32_t reg);
  /* 36 */ int (*ws_depth_bound)(int bound);
  /* 37 */ uint32_t (*ws_plane_nx)(uint32_t value);
  /* 38 */ uint32_t (*ws_xclip_bound)(uint32_t value);
  /* 39 */ int (*ws_cull_keep_result)(int vanilla, int result);
  /* 40 */ int (*ws_aspect_cone_result)(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y);
  /* 41 */ int (*ws_angle_widen)(int angle);
  /* 42 */ const OverlayPgxpHooks* pgxp_hooks;
} OverlayHostCallbacks;

#define OVERLAY_SLOT_OFFSET(n) ((size_t)(n) * sizeof(void*))
OVERLAY_ABI_ASSERT(sizeof(void (*)(void)) == sizeof(void*), "callback slots are pointer-sized");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, dispatch_call) == OVERLAY_SLOT_OFFSET(0), "slot 0");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, check_interrupts) == OVERLAY_SLOT_OFFSET(1), "slot 1");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, check_interrupts_at) == OVERLAY_SLOT_OFFSET(2), "slot 2");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, advance_cycles) == OVERLAY_SLOT_OFFSET(3), "slot 3");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_execute) == OVERLAY_SLOT_OFFSET(4), "slot 4");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, syscall) == OVERLAY_SLOT_OFFSET(5), "slot 5");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, unknown_dispatch) == OVERLAY_SLOT_OFFSET(6), "slot 6");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, reserved7) == OVERLAY_SLOT_OFFSET(7), "slot 7");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, restore_state_escape) == OVERLAY_SLOT_OFFSET(8), "slot 8");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, call_bail) == OVERLAY_SLOT_OFFSET(9), "slot 9");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, bail_first) == OVERLAY_SLOT_OFFSET(10), "slot 10");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, bail_resolved) == OVERLAY_SLOT_OFFSET(11), "slot 11");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_backdrop_x) == OVERLAY_SLOT_OFFSET(12), "slot 12");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_x_margin) == OVERLAY_SLOT_OFFSET(13), "slot 13");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_sprite_tag) == OVERLAY_SLOT_OFFSET(14), "slot 14");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_backdrop_value) == OVERLAY_SLOT_OFFSET(15), "slot 15");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, native_bad_entry) == OVERLAY_SLOT_OFFSET(16), "slot 16");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, load_word_slow) == OVERLAY_SLOT_OFFSET(17), "slot 17");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, load_half_slow) == OVERLAY_SLOT_OFFSET(18), "slot 18");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, load_byte) == OVERLAY_SLOT_OFFSET(19), "slot 19");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, lwc2_read) == OVERLAY_SLOT_OFFSET(20), "slot 20");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, icache_fetch) == OVERLAY_SLOT_OFFSET(21), "slot 21");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, muldiv_set) == OVERLAY_SLOT_OFFSET(22), "slot 22");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, muldiv_stall) == OVERLAY_SLOT_OFFSET(23), "slot 23");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, mult_latency_s) == OVERLAY_SLOT_OFFSET(24), "slot 24");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, mult_latency_u) == OVERLAY_SLOT_OFFSET(25), "slot 25");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_stall) == OVERLAY_SLOT_OFFSET(26), "slot 26");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_read) == OVERLAY_SLOT_OFFSET(27), "slot 27");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, slice_block) == OVERLAY_SLOT_OFFSET(28), "slot 28");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_read_data) == OVERLAY_SLOT_OFFSET(29), "slot 29");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_read_ctrl) == OVERLAY_SLOT_OFFSET(30), "slot 30");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_write_data) == OVERLAY_SLOT_OFFSET(31), "slot 31");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_write_ctrl) == OVERLAY_SLOT_OFFSET(32), "slot 32");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, rfe_mark_escape) == OVERLAY_SLOT_OFFSET(33), "slot 33");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_player_x_bound) == OVERLAY_SLOT_OFFSET(34), "slot 34");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, gte_precision_store_word) == OVERLAY_SLOT_OFFSET(35), "slot 35");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_depth_bound) == OVERLAY_SLOT_OFFSET(36), "slot 36");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_plane_nx) == OVERLAY_SLOT_OFFSET(37), "slot 37");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_xclip_bound) == OVERLAY_SLOT_OFFSET(38), "slot 38");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_cull_keep_result) == OVERLAY_SLOT_OFFSET(39), "slot 39");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_aspect_cone_result) == OVERLAY_SLOT_OFFSET(40), "slot 40");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, ws_angle_widen) == OVERLAY_SLOT_OFFSET(41), "slot 41");
OVERLAY_ABI_ASSERT(offsetof(OverlayHostCallbacks, pgxp_hooks) == OVERLAY_SLOT_OFFSET(42), "slot 42");
OVERLAY_ABI_ASSERT(sizeof(OverlayHostCallbacks) == OVERLAY_SLOT_OFFSET(OVERLAY_CALLBACK_SLOTS), "43 slots");

#endif
