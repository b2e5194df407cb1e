// The per-primitive routines of the textured kinds: one run of primitive
// records turned into GPU packets. Per record the vertices go through RTPT
// (and RTPS for a quad's fourth corner); a projection error (FLAG bit 31)
// or a polygon that does not face the viewer (NCLIP's MAC0 <= 0, corners 0-2)
// drops it; the lit kinds take their colours from NCCS / NCCT; the scaled
// average depth (AVSZ3 / AVSZ4) less the ordering table's depth offset,
// shifted, picks the entry whose list the packet heads. A dropped primitive
// leaves its early stores in the slot at the unchanged packet pointer.
//
// Forms: unlit a0 record, a1 vertex table, a2 packet pointer, a3 run
// length, sp+16 depth shift, sp+20 ordering-table record; lit a0 record,
// a1 vertex table, a2 normal table, a3 packet pointer, sp+16 run length,
// sp+20 depth shift, sp+24 ordering-table record. v0 = the packet pointer
// after the last packet built.
//
// Registers: the run length (lit t6), the depth offset t7, the shift t8,
// the table t9; the record's index words t0-t3 (the routines with the
// pipelined loop read the next record's during the current one; the two
// lit gouraud ones reload them, t4 saying a dropped primitive left them
// unread); a quad's fourth vertex and a flat lit kind's normal are
// addressed before the next record's words arrive (t5, t4).
//
// Timing basis: the described steps and the routines' lengths (91, 92,
// 104, 107, 94, 109, 111 and 131 words), estimated per stretch on the
// instructions those steps take; loads, the GTE's moves, transfers and
// commands timed by their helpers.
#include "generated/game/graphics_library/gte_registers.h"
#include "generated/game/graphics_library/ordering_table_record.h"
#include "generated/game/graphics_library/primitive_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_primitive_transforms)

namespace {
using namespace gte_reg;

// One routine's record and packet: the halfword offsets of its vertex and
// normal indices (0: none), its colour and texture words.
struct Kind {
  bool lit, quad, gouraud, reload;
  uint32_t record_size, packet_size, tag_count;
  uint32_t first_word, words;  // the index words: record offset of the first, how many
  uint32_t vertex[4], normal[4];
  uint32_t colour;             // colour0 (unlit) or 0
  uint32_t texture;            // tex0 (tex1.. follow)
};
constexpr Kind kUnlitFlatTriangle{false, false, false, false, 28, 32, 7, 20, 2, {20, 22, 24, 0}, {}, 16, 4};
constexpr Kind kLitFlatTriangle{true, false, false, false, 24, 32, 7, 16, 2, {18, 20, 22, 0}, {16}, 0, 4};
constexpr Kind kUnlitFlatQuad{false, true, false, false, 32, 40, 9, 24, 2, {24, 26, 28, 30}, {}, 20, 4};
constexpr Kind kLitFlatQuad{true, true, false, false, 32, 40, 9, 20, 3, {22, 24, 26, 28}, {20}, 0, 4};
constexpr Kind kUnlitGouraudTriangle{false, false, true, false, 36, 40, 9, 28, 2, {28, 30, 32, 0}, {}, 16, 4};
constexpr Kind kLitGouraudTriangle{true, false, true, true, 28, 40, 9, 16, 3, {18, 22, 26, 0}, {16, 20, 24}, 0, 4};
constexpr Kind kUnlitGouraudQuad{false, true, true, false, 44, 52, 12, 36, 2, {36, 38, 40, 42}, {}, 20, 4};
constexpr Kind kLitGouraudQuad{true, true, true, true, 36, 52, 12, 20, 4, {22, 26, 30, 34}, {20, 24, 28, 32}, 0, 4};

constexpr uint32_t kLitColour = 0x808080u;  // red, green and blue 128 under the command byte

uint32_t packet_reg(const Kind& k) { return k.lit ? a3 : a2; }
uint32_t count_reg(const Kind& k) { return k.lit ? t6 : a3; }

// The index at record offset `at` from the index words in t0-t3.
uint32_t index_at(CPUState* ctx, const Kind& k, uint32_t at) {
  const uint32_t rel = at - k.first_word;
  const uint32_t word = ctx->gpr[t0 + rel / 4];
  return rel % 4 ? word >> 16 : word & 0xFFFFu;
}

// The record's index words into t0-t3.
void read_indices(CPUState* ctx, const Kind& k, uint32_t record) {
  for (uint32_t w = 0; w < k.words; w++) ctx->gpr[t0 + w] = hw_lw(ctx, record + k.first_word + 4 * w, t0 + w);
}

// A GeomShortVector of a table into a GTE vertex pair (data 2n, 2n + 1).
void load_vector(CPUState* ctx, uint32_t pair, uint32_t address) {
  hw_lwc2(ctx, 2 * pair, address);
  hw_lwc2(ctx, 2 * pair + 1, address + 4);
  hw_cycles(ctx, 2);  // est: lwc2, lwc2
}

uint32_t table_entry(CPUState* ctx, uint32_t table, uint32_t index) {
  hw_cycles(ctx, 2);  // est: sll, addu
  return table + 8 * index;
}

// Steps 1 and 2: the arguments, the table, the depth offset, the first
// record's index words. False (v0 = the packet pointer) for a run of 0.
bool start_run(CPUState* ctx, const Kind& k) {
  uint32_t* const r = ctx->gpr;
  uint32_t table_record;
  if (k.lit) {
    r[t6] = hw_lw(ctx, r[sp] + 16, t6);
    r[t8] = hw_lw(ctx, r[sp] + 20, t8);
    table_record = r[v1] = hw_lw(ctx, r[sp] + 24, v1);
  } else {
    r[t8] = hw_lw(ctx, r[sp] + 16, t8);
    table_record = r[v1] = hw_lw(ctx, r[sp] + 20, v1);
  }
  r[t9] = hw_lw(ctx, table_record + ordering_table_record::kTable, t9);
  hw_cycles(ctx, 2);  // est: beq, nop
  if (r[count_reg(k)] == 0) {
    r[v0] = r[packet_reg(k)];
    hw_cycles(ctx, 2);  // est: jr, move
    return false;
  }
  r[t7] = hw_lw(ctx, r[v1] + ordering_table_record::kDepthOffset, t7);
  read_indices(ctx, k, r[a0]);
  r[t4] = 0;
  hw_cycles(ctx, 1);  // est: move
  return true;
}

// The command byte: the record's code with the object's semi-transparency
// bit; the unlit kinds clear bit 0 (the GPU then modulates the texture).
uint32_t command_byte(CPUState* ctx, const Kind& k, uint32_t record) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lb(ctx, record + primitive_record::kCode, v0);
  hw_cycles(ctx, 1);  // est: lui
  r[v1] = hw_lw(ctx, kObjAttrSemiTrans, v1);
  r[v0] |= r[v1] << 1;
  if (!k.lit) r[v0] &= ~primitive_record::kUnlitCode;
  r[v0] &= 0xFFu;
  hw_cycles(ctx, 4);  // est: sll, or, andi, sll
  return r[v0];
}

// Unlit: command byte << 24 | colour0's low 24 bits.
uint32_t command_word(CPUState* ctx, const Kind& k, uint32_t record) {
  uint32_t* const r = ctx->gpr;
  const uint32_t c = command_byte(ctx, k, record) << 24;
  r[at] = hw_lw(ctx, record + k.colour, at) & 0xFFFFFFu;
  hw_cycles(ctx, 4);  // est: lui, ori, and, or
  return c | r[at];
}

// The texture words tex0.. into the packet from offset 12, `stride` apart.
void store_textures(CPUState* ctx, const Kind& k, uint32_t record, uint32_t packet, uint32_t count, uint32_t stride) {
  uint32_t* const r = ctx->gpr;
  for (uint32_t i = 0; i < count; i++) {
    r[v0] = hw_lw(ctx, record + k.texture + 4 * i, v0);
    hw_sw(ctx, packet + 12 + stride * i, r[v0]);
    hw_cycles(ctx, 1);  // est: sw
  }
}

// Step 10: the packet at the head of its depth's list.
void link(CPUState* ctx, const Kind& k, uint32_t packet) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_mfc2(ctx, kOtz, v0);
  r[v0] = ((r[v0] - r[t7]) >> (r[t8] & 31)) & 0xFFFFu;
  r[v0] = r[t9] + 4 * r[v0];
  hw_cycles(ctx, 6);  // est: mfc2, subu, srlv, andi, sll, addu
  r[v1] = hw_lw(ctx, r[v0], v1);
  r[at] = 0xFFFFFFu;
  hw_sw(ctx, packet, (k.tag_count << 24) | (r[v1] & r[at]));
  r[v1] = (r[v1] & 0xFF000000u) | (packet & r[at]);
  hw_sw(ctx, r[v0], r[v1]);
  hw_cycles(ctx, 10);  // est: the masks' halves, and, lui, or, sw, and, and, or, sw
}

void command(CPUState* ctx, uint32_t word) {
  hw_cycles(ctx, 1);  // est: cop2
  hw_gte_command(ctx, word);
}

bool flag_error(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_cfc2(ctx, kFlag, v0);
  hw_cycles(ctx, 4);  // est: cfc2, nop, bltz, nop
  return r[v0] & kFlagError;
}

// Steps 3 to 12 for the record at a0.
void primitive(CPUState* ctx, const Kind& k) {
  uint32_t* const r = ctx->gpr;
  const uint32_t pkt_reg = packet_reg(k);
  if (k.reload && r[t4] != 0) {
    read_indices(ctx, k, r[a0]);
    r[t4] = 0;
  }
  const uint32_t record = r[a0];
  const uint32_t packet = r[pkt_reg];
  // Step 3: vertices 0-2, RTPT; a quad's fourth vertex and a flat lit
  // kind's normal addressed while the indices are at hand.
  for (uint32_t n = 0; n < 3; n++) load_vector(ctx, n, table_entry(ctx, r[a1], index_at(ctx, k, k.vertex[n])));
  if (k.quad) r[t5] = table_entry(ctx, r[a1], index_at(ctx, k, k.vertex[3]));
  if (k.lit && !k.gouraud) r[t4] = table_entry(ctx, r[a2], index_at(ctx, k, k.normal[0]));
  command(ctx, kRtpt);
  // Step 4: the command, the staged colours, the early stores.
  if (k.lit) {
    r[v0] = (command_byte(ctx, k, record) << 24) | kLitColour;
    hw_mtc2(ctx, kRgbc, r[v0]);
    hw_cycles(ctx, 2);  // est: or, mtc2
  } else if (!k.quad && !k.gouraud) {
    hw_mtc2(ctx, kRgb2, command_word(ctx, k, record));
    hw_cycles(ctx, 1);  // est: mtc2
    store_textures(ctx, k, record, packet, 3, 8);
  } else if (k.quad && !k.gouraud) {
    hw_sw(ctx, packet + 4, command_word(ctx, k, record));
    hw_cycles(ctx, 1);  // est: sw
  } else if (!k.quad) {
    hw_mtc2(ctx, kRgb0, command_word(ctx, k, record));
    hw_lwc2(ctx, kRgb1, record + 20);
    hw_lwc2(ctx, kRgb2, record + 24);
    hw_cycles(ctx, 3);  // est: mtc2, lwc2, lwc2
    store_textures(ctx, k, record, packet, 3, 12);
  } else {
    hw_mtc2(ctx, kRgb0, command_word(ctx, k, record));
    hw_lwc2(ctx, kRgb1, record + 24);
    hw_lwc2(ctx, kRgb2, record + 28);
    hw_lwc2(ctx, kRgbc, record + 32);
    hw_cycles(ctx, 4);  // est: mtc2, lwc2, lwc2, lwc2
  }
  if (k.lit && !k.quad && !k.gouraud) store_textures(ctx, k, record, packet, 3, 8);
  // Step 5: the next record.
  r[a0] += k.record_size;
  hw_cycles(ctx, 1);  // est: addiu
  if (!k.reload) read_indices(ctx, k, r[a0]);

  bool kept = false;
  // Steps 6 and 7: projection error, then facing (corners 0-2).
  if (!flag_error(ctx)) {
    command(ctx, kNclip);
    if (k.quad) load_vector(ctx, 0, r[t5]);
    r[v0] = hw_mfc2(ctx, kMac0, v0);
    hw_cycles(ctx, 3);  // est: mfc2, nop, blez
    if (static_cast<int32_t>(r[v0]) > 0) {
      kept = true;
      if (k.quad) {
        // Step 8: corners 0-2 kept, corner 3 projected.
        hw_swc2(ctx, kSxy0, packet + 8);
        hw_swc2(ctx, kSxy1, packet + (k.gouraud ? 20 : 16));
        hw_swc2(ctx, kSxy2, packet + (k.gouraud ? 32 : 24));
        hw_cycles(ctx, 3);  // est: three swc2
        command(ctx, kRtps);
        if (!k.gouraud) store_textures(ctx, k, record, packet, 4, 8);
        if (k.lit && k.gouraud) {
          load_vector(ctx, 1, table_entry(ctx, r[a2], index_at(ctx, k, k.normal[1])));
          load_vector(ctx, 2, table_entry(ctx, r[a2], index_at(ctx, k, k.normal[2])));
        }
        kept = !flag_error(ctx);
      }
    }
  }
  if (kept) {
    // Step 9 on: depth, colours, link, the late stores.
    command(ctx, k.quad ? kAvsz4 : kAvsz3);
    if (k.lit && !k.gouraud) {
      load_vector(ctx, 0, r[t4]);
      command(ctx, kNccs);
      link(ctx, k, packet);
      if (k.quad) {
        hw_swc2(ctx, kSxy2, packet + 32);
      } else {
        hw_swc2(ctx, kSxy0, packet + 8);
        hw_swc2(ctx, kSxy1, packet + 16);
        hw_swc2(ctx, kSxy2, packet + 24);
      }
      hw_swc2(ctx, kRgb2, packet + 4);
    } else if (k.lit && !k.quad) {
      for (uint32_t n = 0; n < 3; n++) load_vector(ctx, n, table_entry(ctx, r[a2], index_at(ctx, k, k.normal[n])));
      command(ctx, kNcct);
      link(ctx, k, packet);
      store_textures(ctx, k, record, packet, 3, 12);
      hw_swc2(ctx, kSxy0, packet + 8);
      hw_swc2(ctx, kSxy1, packet + 20);
      hw_swc2(ctx, kSxy2, packet + 32);
      hw_swc2(ctx, kRgb0, packet + 4);
      hw_swc2(ctx, kRgb1, packet + 16);
      hw_swc2(ctx, kRgb2, packet + 28);
    } else if (k.lit) {
      load_vector(ctx, 0, table_entry(ctx, r[a2], index_at(ctx, k, k.normal[3])));
      command(ctx, kNccs);
      store_textures(ctx, k, record, packet, 4, 12);
      hw_swc2(ctx, kRgb2, packet + 40);
      load_vector(ctx, 0, table_entry(ctx, r[a2], index_at(ctx, k, k.normal[0])));
      command(ctx, kNcct);
      link(ctx, k, packet);
      hw_swc2(ctx, kSxy2, packet + 44);
      hw_swc2(ctx, kRgb0, packet + 4);
      hw_swc2(ctx, kRgb1, packet + 16);
      hw_swc2(ctx, kRgb2, packet + 28);
    } else if (!k.quad && !k.gouraud) {
      link(ctx, k, packet);
      hw_swc2(ctx, kRgb2, packet + 4);
      hw_swc2(ctx, kSxy0, packet + 8);
      hw_swc2(ctx, kSxy1, packet + 16);
      hw_swc2(ctx, kSxy2, packet + 24);
    } else if (!k.gouraud) {
      hw_swc2(ctx, kSxy2, packet + 32);
      link(ctx, k, packet);
    } else if (!k.quad) {
      hw_swc2(ctx, kSxy0, packet + 8);
      hw_swc2(ctx, kSxy1, packet + 20);
      hw_swc2(ctx, kSxy2, packet + 32);
      hw_swc2(ctx, kRgb0, packet + 4);
      hw_swc2(ctx, kRgb1, packet + 16);
      hw_swc2(ctx, kRgb2, packet + 28);
      link(ctx, k, packet);
    } else {
      store_textures(ctx, k, record, packet, 4, 12);
      hw_swc2(ctx, kSxy2, packet + 44);
      hw_swc2(ctx, kRgb0, packet + 4);
      hw_swc2(ctx, kRgb1, packet + 16);
      hw_swc2(ctx, kRgb2, packet + 28);
      hw_swc2(ctx, kRgbc, packet + 40);
      link(ctx, k, packet);
    }
    r[pkt_reg] = packet + k.packet_size;
    hw_cycles(ctx, 6);  // est: the late swc2s, addiu
  }
  // Step 12; the reloading kinds read the next words after a kept one.
  r[count_reg(k)] -= 1;
  hw_cycles(ctx, 2);  // est: addiu, bne
  if (k.reload) {
    if (kept)
      read_indices(ctx, k, r[a0]);
    else
      r[t4] = 1;
  }
}
}  // namespace

// The run's loop: a safe point between records.
#define PRIMITIVE_RUN(K)                     \
  if (!start_run(ctx, K)) HW_RETURN();       \
  while (true) {                             \
    primitive(ctx, K);                       \
    if (r[count_reg(K)] == 0) break;         \
    HW_LOOP_SAFE_POINT();                    \
  }                                          \
  r[v0] = r[packet_reg(K)];                  \
  hw_cycles(ctx, 2); /* est: jr, move */     \
  HW_RETURN();

HW_GAME(800812D0, kSortTexturedFlatTrianglesUnlit + 364, HW_LEAF)  // the entry + 364 bytes
HW_BODY(func_800812D0) {
  HW_BEGIN(func_800812D0);
  PRIMITIVE_RUN(kUnlitFlatTriangle)
  HW_END();
}

HW_GAME(80081440, kSortTexturedFlatQuadsUnlit, HW_LEAF)
HW_BODY(func_80081440) {
  HW_BEGIN(func_80081440);
  PRIMITIVE_RUN(kLitFlatTriangle)
  HW_END();
}

HW_GAME(800815B0, kSortTexturedFlatQuadsLit, HW_LEAF)
HW_BODY(func_800815B0) {
  HW_BEGIN(func_800815B0);
  PRIMITIVE_RUN(kUnlitFlatQuad)
  HW_END();
}

HW_GAME(80081750, kSortTexturedFlatQuadsLit + 428, HW_LEAF)  // the entry + 428 bytes
HW_BODY(func_80081750) {
  HW_BEGIN(func_80081750);
  PRIMITIVE_RUN(kLitFlatQuad)
  HW_END();
}

HW_GAME(80081900, kSortTexturedGouraudTrianglesUnlit + 376, HW_LEAF)  // the entry + 376 bytes
HW_BODY(func_80081900) {
  HW_BEGIN(func_80081900);
  PRIMITIVE_RUN(kUnlitGouraudTriangle)
  HW_END();
}

HW_GAME(80081A80, kSortTexturedGouraudTrianglesLit + 436, HW_LEAF)  // the entry + 436 bytes
HW_BODY(func_80081A80) {
  HW_BEGIN(func_80081A80);
  PRIMITIVE_RUN(kLitGouraudTriangle)
  HW_END();
}

HW_GAME(80081C40, kSortTexturedGouraudQuadsUnlit + 444, HW_LEAF)  // the entry + 444 bytes
HW_BODY(func_80081C40) {
  HW_BEGIN(func_80081C40);
  PRIMITIVE_RUN(kUnlitGouraudQuad)
  HW_END();
}

HW_GAME(80081E00, kSortTexturedGouraudQuadsLit + 524, HW_LEAF)  // the entry + 524 bytes
HW_BODY(func_80081E00) {
  HW_BEGIN(func_80081E00);
  PRIMITIVE_RUN(kLitGouraudQuad)
  HW_END();
}

#undef PRIMITIVE_RUN

HW_PART_END(game_graphics_library_primitive_transforms)
