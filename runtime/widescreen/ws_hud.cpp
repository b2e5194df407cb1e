// HUD squash in projection-stretch mode: 2D elements the game draws directly
// would keep their 4:3 width on a wide display, so they are squashed back by
// the projection's X scale about an anchor that keeps each attached to a
// screen edge, the centre or the world position it belongs to. Anchors come
// from sprite tags (overlay code names the packet and the game's anchor word),
// from the thirds of the screen for fixed-size sprites, or from a prepass over
// the GPU linked list that groups the HUD primitives of its last
// ordering-table slot.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_internal.h"

using namespace ws_detail;

int32_t gp0_ot_rank = -1;

namespace {

struct TagEntry {
  uint32_t key;  // physical packet address; 0 = empty
  uint32_t frame;
  int32_t value;
};
constexpr uint32_t kTagSlots = 4096;
TagEntry ws_tags[kTagSlots];

constexpr int kItemCap = 2048;
constexpr int kDroppedCap = 8;
constexpr int kJoinGap = 24;

struct PrepassItem {
  uint32_t key;
  int32_t x, w, y, h;
  int32_t anchor;
  uint32_t index;
  uint32_t src;
  uint16_t rank;
  int32_t report_y, report_h;
  uint8_t op;
};
struct DroppedItem {
  int32_t x, y, w, h;
  uint16_t rank;
  uint8_t op;
};
struct RejectCounters {
  uint32_t opcode, not_axis, degenerate, too_big, cap, rank;
};

PrepassItem ws_ui_prepass[kItemCap];
WsUiGroupItem s_groups[kItemCap];
int ws_ui_prepass_count = 0;
uint16_t ws_ui_prepass_rank = 0xFFFF;
int32_t ws_auto_ui_dense = 0;
uint64_t ws_auto_ui_candidate_count = 0, ws_auto_ui_transform_count = 0;
RejectCounters s_rejects{};
DroppedItem s_dropped[kDroppedCap];
int s_dropped_count = 0;

bool fresh(uint32_t stamp) { return frame_now() - stamp <= 2; }

const TagEntry* find_tag(uint32_t key) {
  const uint32_t home = (key >> 2) & (kTagSlots - 1);
  for (uint32_t i = 0; i < 8; ++i) {
    const TagEntry& e = ws_tags[(home + i) & (kTagSlots - 1)];
    if (e.key == key && fresh(e.frame)) return &e;
  }
  return nullptr;
}

void insert_tag(uint32_t key, int32_t value) {
  const uint32_t home = (key >> 2) & (kTagSlots - 1);
  TagEntry* slot = nullptr;
  for (uint32_t i = 0; i < 8 && !slot; ++i) {
    TagEntry& e = ws_tags[(home + i) & (kTagSlots - 1)];
    if (e.key == key || e.key == 0) slot = &e;
  }
  if (!slot) {
    // All eight are taken by other packets: reuse a stale one, the home slot
    // when every one is fresh.
    for (uint32_t i = 1; i < 8; ++i) {
      TagEntry& e = ws_tags[(home + i) & (kTagSlots - 1)];
      if (!fresh(e.frame)) slot = &e;
    }
    if (!slot) slot = &ws_tags[home];
  }
  *slot = TagEntry{key, frame_now(), value};
}

// Base X, width and height of the view the HUD rules measure against.
struct View {
  int base, width, height;
};
View view_of(bool display_width) {
  View v{0, 0, 0};
  int base = 0, half = 0;
  const GpuDisplayInfo d = display_info();
  const bool local = ws_local_viewport_cfg && ws_local_viewport_layout(&base, &half, nullptr, nullptr);
  v.base = local ? base : 0;
  if (display_width)
    v.width = ws_disp_w();
  else
    v.width = local ? half : (d.width != 0 ? d.width : 320);
  v.height = d.height != 0 ? d.height : 240;
  return v;
}

bool too_big(const View& v, int x, int w, int y, int h) {
  const bool whole = x <= v.base && x + w >= v.base + v.width && y <= 0 && y + h >= v.height;
  return whole || (2 * w > v.width && 4 * h > v.height);
}

const PrepassItem* item_for(uint32_t source) {
  const uint32_t src = source & 0x1FFFFCu;
  for (int i = 0; i < ws_ui_prepass_count; ++i)
    if (ws_ui_prepass[i].src == src) return &ws_ui_prepass[i];
  return nullptr;
}

bool auto_squash_on(uint32_t source) {
  return ws_auto_ui_squash && stretch_active() && !gpu_ws_present_native_43() && source != 0xFFFFFFFFu;
}

int anchor_thirds(int left, int right, int view_width) {
  const int s = 3 * (left + right);
  if (s < 2 * view_width) return 0;
  if (s > 4 * view_width) return view_width;
  return view_width / 2;
}

// ---- the prepass's list walk --------------------------------------------------------

struct Command {
  uint32_t words[12];
  int count;
  uint32_t address;
};

int32_t vx(uint32_t w) { return static_cast<int32_t>(w << 21) >> 21; }
int32_t vy(uint32_t w) { return static_cast<int32_t>((w >> 16) << 21) >> 21; }

void consider(const Command& c, int rank, const View& v) {
  const uint32_t op = c.words[0] >> 24;
  if (ws_ui_prepass_count >= kItemCap) {
    ++s_rejects.cap;
    return;
  }
  int family = 0, x = 0, y = 0, w = 0, h = 0;
  uint32_t tex_bits = 0;
  if (op >= 0x20 && op <= 0x3F) {
    const bool textured_quad = (op & 0x0C) == 0x0C;
    if (!textured_quad) {
      ++s_rejects.opcode;
      return;
    }
    const bool shaded = (op & 0x10) != 0;
    const int stride = shaded ? 3 : 2;
    const int first = 1;
    int xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t vw = c.words[first + k * stride];
      xs[k] = vx(vw);
      ys[k] = vy(vw);
    }
    if (!ws_axis_aligned_quad(xs, ys)) {
      ++s_rejects.not_axis;
      return;
    }
    const int x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const int y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    x = x0;
    y = y0;
    w = x1 - x0;
    h = y1 - y0;
    family = 1;
    // The texture page rides in the high half of the second vertex's texture word.
    tex_bits = ((c.words[shaded ? 5 : 4] >> 16) & 0x1FFu) * 2048u;
  } else if (op >= 0x60 && op <= 0x7F) {
    x = vx(c.words[1]);
    y = vy(c.words[1]);
    switch ((op >> 3) & 3) {
      case 1: w = h = 1; break;
      case 2: w = h = 8; break;
      case 3: w = h = 16; break;
      default:
        if (op & 4) {
          w = static_cast<int>(c.words[3] & 0x3FFu);
          h = static_cast<int>((c.words[3] >> 16) & 0x1FFu);
        } else {
          w = std::min<int>(static_cast<int>(c.words[2] & 0xFFFFu), 1023);
          h = std::min<int>(static_cast<int>(c.words[2] >> 16), 511);
        }
        break;
    }
    if (w == 0 || h == 0) {
      ++s_rejects.degenerate;
      return;
    }
    family = 2;
  } else {
    ++s_rejects.opcode;
    return;
  }
  if (too_big(v, x, w, y, h)) {
    ++s_rejects.too_big;
    return;
  }
  const int centre = y + h / 2;
  const uint32_t band = centre < 0 ? 0u : (static_cast<uint32_t>(centre / 24) * 8u) & 0xFFu;
  const uint32_t clut = c.words[2] >> 16;
  uint32_t key = band ^ tex_bits ^ (clut * 0x9E3779B1u) ^ static_cast<uint32_t>(family);
  if (key == 0) key = 1;
  PrepassItem& it = ws_ui_prepass[ws_ui_prepass_count];
  it = PrepassItem{key, x - v.base, w, y, h, 0, static_cast<uint32_t>(ws_ui_prepass_count),
                   c.address & 0x1FFFFCu, static_cast<uint16_t>(rank), y, h, static_cast<uint8_t>(op)};
  ++ws_ui_prepass_count;
}

// Walks the list; false when it never reached the end marker.
bool walk(uint32_t head, const View& v) {
  uint32_t node = psx_mod_gpu_dma_resolve_address(head);
  int rank = -1;
  for (uint32_t nodes = 0; nodes < 0x40000u; ++nodes) {
    const uint32_t header = psx_read_word(node);
    const uint32_t size = header >> 24;
    const uint32_t next = header & 0xFFFFFFu;
    if (size == 0) {
      ++rank;
    } else if (rank != -1) {
      uint32_t pos = 0;
      while (pos < size) {
        Command c{};
        c.address = psx_mod_gpu_dma_resolve_address(node + 4 + 4 * pos);
        c.words[0] = psx_read_word(c.address);
        const int n = g_psx_hooks.gpu_command_word_count(c.words[0] >> 24);
        const uint32_t op = c.words[0] >> 24;
        if (n <= 0 || pos + static_cast<uint32_t>(n) > size || (op >= 0xA0 && op <= 0xBF)) break;
        c.count = std::min(n, 12);
        for (int k = 1; k < c.count; ++k)
          c.words[k] = psx_read_word(psx_mod_gpu_dma_resolve_address(node + 4 + 4 * (pos + static_cast<uint32_t>(k))));
        consider(c, rank, v);
        pos += static_cast<uint32_t>(n);
      }
    }
    if (next == 0xFFFFFFu) return true;
    node = psx_mod_gpu_dma_resolve_address(next);
  }
  return false;
}

}  // namespace

namespace ws_detail {

bool tag_lookup(uint32_t source, int32_t* value) {
  if (source == 0xFFFFFFFFu) return false;
  const uint32_t k1 = (source - 4) & 0x1FFFFCu, k2 = source & 0x1FFFFCu;
  const TagEntry* e = find_tag(k1);
  if (!e) e = find_tag(k2);
  if (!e) return false;
  if (value) *value = e->value;
  return true;
}

int squash_about(int x, int a) {
  const int d = x - a;
  const int half = d < 0 ? -(ws_xden / 2) : ws_xden / 2;
  return a + (ws_xnum * d + half) / ws_xden;
}

int squash_width(int w) { return std::max(1, (ws_xnum * w + ws_xden / 2) / ws_xden); }

}  // namespace ws_detail

void psx_ws_sprite_tag(CPUState* ctx) {
  if (ws_mode == 0 || ws_anchor_addr == 0 || !ctx) return;
  const uint32_t key = ctx->gpr[4] & 0x1FFFFCu;
  if (key == 0) return;
  const uint32_t word = ctx->read_word(ws_anchor_addr);
  insert_tag(key, static_cast<int16_t>(word & 0xFFFFu));
  ws_last_tag_stamp = static_cast<int32_t>(frame_now());
}

int psx_ws_prim_is_tagged() {
  if (ws_mode == 0) return 0;
  return tag_lookup(current_source(), nullptr) ? 1 : 0;
}

int ws_tagged_anchor(int* anchor_out) {
  if (!stretch_active() || gpu_ws_present_native_43()) return 0;
  const uint32_t source = current_source();
  if (source == 0xFFFFFFFFu) return 0;
  int32_t value = 0;
  if (!tag_lookup(source, &value)) return 0;
  if (anchor_out) *anchor_out = value;
  return 1;
}

int ws_axis_aligned_quad(const int xs[4], const int ys[4]) {
  const int x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
  const int y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
  if (x0 == x1 || y0 == y1) return 0;
  const int cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  for (int c = 0; c < 4; ++c) {
    bool found = false;
    for (int i = 0; i < 4 && !found; ++i) found = xs[i] == cx[c] && ys[i] == cy[c];
    if (!found) return 0;
  }
  return 1;
}

void ws_auto_ui_transform_quad(int xs[4], int ys[4]) {
  const uint32_t source = current_source();
  if (ws_mode != 0 && tag_lookup(source, nullptr)) return;
  if (!ws_axis_aligned_quad(xs, ys)) return;
  const View v = view_of(false);
  const int x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
  const int y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
  if (too_big(v, x0, x1 - x0, y0, y1 - y0)) return;
  if (!auto_squash_on(source)) return;
  const PrepassItem* it = item_for(source);
  if (!it) return;
  ++ws_auto_ui_candidate_count;
  for (int k = 0; k < 4; ++k) xs[k] = squash_about(xs[k], it->anchor);
  ++ws_auto_ui_transform_count;
}

int ws_auto_ui_transform_rect(int* x, int y, int* w, int h) {
  if (*w <= 0) return 0;
  const uint32_t source = current_source();
  if (ws_mode != 0 && tag_lookup(source, nullptr)) return 0;
  const View v = view_of(true);
  if (too_big(v, *x, *w, y, h)) return 0;
  if (!auto_squash_on(source)) return 0;
  const PrepassItem* it = item_for(source);
  if (!it) return 0;
  ++ws_auto_ui_candidate_count;
  *x = squash_about(*x, it->anchor);
  *w = squash_width(*w);
  ++ws_auto_ui_transform_count;
  return 1;
}

int ws_sprt_fixed_transform(int* x, int y, int size) {
  int32_t anchor = 0;
  if (tag_lookup(current_source(), &anchor)) {
    *x = squash_about(*x, anchor);
    return squash_width(size);
  }
  int w = size;
  if (ws_auto_ui_transform_rect(x, y, &w, size)) return w;
  if (!ws_hud_sprt) return 0;
  int base = 0;
  if (!(ws_local_viewport_cfg && ws_local_viewport_layout(&base, nullptr, nullptr, nullptr))) base = 0;
  const int dw = ws_disp_w();
  const int s = 6 * (*x - base) + 3 * size;
  const int a = s < 2 * dw ? base : (s > 4 * dw ? base + dw : base + dw / 2);
  *x = squash_about(*x, a);
  return squash_width(size);
}

void ws_ui_prepass_reset() {
  ws_ui_prepass_count = 0;
  ws_auto_ui_dense = 0;
  ws_auto_ui_candidate_count = ws_auto_ui_transform_count = 0;
  ws_ui_prepass_rank = 0xFFFF;
}

int ws_ui_anchor_for_bounds(int x, int w, int view_width) {
  const int s = 6 * x + 3 * w;
  if (s < 2 * view_width) return 0;
  if (s > 4 * view_width) return view_width;
  return view_width / 2;
}

void ws_ui_group_assign(WsUiGroupItem* items, size_t n, int view_width, int dense) {
  if (n == 0 || view_width <= 0 || !items) return;
  if (dense) {
    for (size_t i = 0; i < n; ++i) {
      items[i].anchor = view_width / 2;
      items[i].index = static_cast<uint32_t>(i);
    }
    return;
  }
  // Working array, 8 bytes per item: the union-find parents, then each
  // group's left edge (later its anchor) kept at its root.
  uint32_t* parent = static_cast<uint32_t*>(std::malloc(n * 2 * sizeof(uint32_t)));
  if (!parent) {
    for (size_t i = 0; i < n; ++i) {
      items[i].anchor = ws_ui_anchor_for_bounds(items[i].x, items[i].w, view_width);
      items[i].index = static_cast<uint32_t>(i);
    }
    return;
  }
  int32_t* left = reinterpret_cast<int32_t*>(parent + n);
  for (size_t i = 0; i < n; ++i) parent[i] = static_cast<uint32_t>(i);
  auto find = [parent](uint32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  auto gap = [](int a, int aw, int b, int bw) {
    if (a < b + bw && b < a + aw) return 0;
    return std::max(b - (a + aw), a - (b + bw));
  };
  for (size_t i = 0; i < n; ++i) {
    const WsUiGroupItem& a = items[i];
    for (size_t j = i + 1; j < n; ++j) {
      const WsUiGroupItem& b = items[j];
      const bool overlap_x = a.x < b.x + b.w && b.x < a.x + a.w;
      const bool same_key = a.key == b.key;
      const int vgap = gap(a.y, a.h, b.y, b.h);
      bool join;
      if (overlap_x)
        join = vgap <= 4 || same_key;
      else if (j == i + 1)
        join = gap(a.x, a.w, b.x, b.w) <= kJoinGap && (same_key || vgap <= 4);
      else
        join = same_key && gap(a.x, a.w, b.x, b.w) <= kJoinGap;
      if (!join) continue;
      const uint32_t ri = find(static_cast<uint32_t>(i)), rj = find(static_cast<uint32_t>(j));
      if (ri != rj) parent[rj] = ri;  // the earlier item's group absorbs the other
    }
  }
  // Extents per root: left in the working array, right in the root's anchor
  // field (overwritten once every anchor is known).
  for (size_t i = 0; i < n; ++i) {
    if (find(static_cast<uint32_t>(i)) != i) continue;
    left[i] = INT32_MAX;
    items[i].anchor = INT32_MIN;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = find(static_cast<uint32_t>(i));
    left[r] = std::min(left[r], items[i].x);
    items[r].anchor = std::max(items[r].anchor, items[i].x + items[i].w);
  }
  for (size_t i = 0; i < n; ++i)
    if (find(static_cast<uint32_t>(i)) == i) left[i] = anchor_thirds(left[i], items[i].anchor, view_width);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = find(static_cast<uint32_t>(i));
    items[i].anchor = left[r];
    items[i].index = r;
  }
  std::free(parent);
}

void gpu_ws_prepass_linked_list(uint32_t head) {
  ws_ui_prepass_count = 0;
  ws_auto_ui_dense = 0;
  s_rejects = RejectCounters{};
  s_dropped_count = 0;
  ws_ui_prepass_rank = 0xFFFF;
  if (!ws_auto_ui_squash || !stretch_active() || gpu_ws_present_native_43()) return;
  const View v = view_of(true);
  if (!walk(head, v)) {
    ws_ui_prepass_count = 0;
    return;
  }
  if (ws_ui_prepass_count == 0) return;
  uint16_t top = 0;
  for (int i = 0; i < ws_ui_prepass_count; ++i) top = std::max(top, ws_ui_prepass[i].rank);
  ws_ui_prepass_rank = top;
  // HUDs are drawn in the last ordering-table slot: keep only its items.
  int kept = 0;
  for (int i = 0; i < ws_ui_prepass_count; ++i) {
    const PrepassItem& it = ws_ui_prepass[i];
    if (it.rank == top) {
      ws_ui_prepass[kept++] = it;
      continue;
    }
    ++s_rejects.rank;
    if (s_dropped_count < kDroppedCap)
      s_dropped[s_dropped_count++] = DroppedItem{it.x, it.y, it.w, it.h, it.rank, it.op};
  }
  ws_ui_prepass_count = kept;
  if (kept >= 32 && !ws_gte_game_mode_cfg) ws_auto_ui_dense = 1;
  if (kept == 0) return;
  for (int i = 0; i < kept; ++i) {
    const PrepassItem& it = ws_ui_prepass[i];
    s_groups[i] = WsUiGroupItem{it.key, it.x, it.w, it.y, it.h, 0, static_cast<uint32_t>(i)};
  }
  ws_ui_group_assign(s_groups, static_cast<size_t>(kept), v.width, ws_auto_ui_dense);
  const int base = ws_disp_x();
  for (int i = 0; i < kept; ++i) {
    ws_ui_prepass[i].anchor = base + s_groups[i].anchor;
    ws_ui_prepass[i].index = s_groups[i].index;
  }
}

void gpu_ws_begin_linked_list() { gp0_ot_rank = -1; }
void gpu_ws_end_linked_list() { gp0_ot_rank = -1; }
void gpu_ws_restore_linked_list_rank(int32_t rank) { gp0_ot_rank = rank; }
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t words) {
  if (words == 0) ++gp0_ot_rank;
}

void ws_hud_debug_fill(GpuWsDebug* out) {
  out->auto_ui_dense = ws_auto_ui_dense;
  out->ui_rank = ws_ui_prepass_rank == 0xFFFF ? -1 : ws_ui_prepass_rank;
  out->auto_ui_candidates = ws_auto_ui_candidate_count;
  out->auto_ui_transforms = ws_auto_ui_transform_count;
}

int ws_ui_prepass_item_count() { return ws_ui_prepass_count; }

int ws_ui_prepass_item(int i, WsUiPrepassView* out) {
  if (i < 0 || i >= ws_ui_prepass_count || !out) return 0;
  const PrepassItem& it = ws_ui_prepass[i];
  *out = WsUiPrepassView{it.key, it.x, it.w, it.y, it.h, it.anchor, it.index, it.src, it.rank, it.op};
  return 1;
}

int psx_ws_ui_groups_json(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  int len = 0;
  auto put = [&](const char* fmt, auto... args) {
    if (len >= size) return;
    const int n = std::snprintf(buf + len, static_cast<size_t>(size - len), fmt, args...);
    if (n > 0) len = std::min(size - 1, len + n);
  };
  const GpuDisplayInfo d = display_info();
  put("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
      "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u},\"n\":%u,",
      stretch_active() ? 1 : 0, ws_auto_ui_squash, ws_auto_ui_dense,
      ws_ui_prepass_rank == 0xFFFF ? -1 : int(ws_ui_prepass_rank),
      ws_disp_x(), d.width, kJoinGap, s_rejects.opcode, s_rejects.not_axis, s_rejects.degenerate, s_rejects.too_big,
      s_rejects.cap, s_rejects.rank, static_cast<unsigned>(ws_ui_prepass_count));
  put("\"rank_dropped\":[");
  for (int i = 0; i < s_dropped_count && size - len >= 120; ++i) {
    const DroppedItem& r = s_dropped[i];
    put("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"rank\":%u,\"op\":%u}", i ? "," : "", r.x, r.y, r.w, r.h,
        static_cast<unsigned>(r.rank), static_cast<unsigned>(r.op));
  }
  put("],\"items\":[");
  for (int i = 0; i < ws_ui_prepass_count && size - len >= 220; ++i) {
    const PrepassItem& it = ws_ui_prepass[i];
    const int centre = it.report_y + it.report_h / 2;
    const int band = (centre / 24) & 31;
    const int family = (it.op >= 0x60) ? 2 : 1;
    put("%s{\"index\":%d,\"op\":%u,\"key\":%u,\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,\"band\":%d,"
        "\"family\":%d,\"anchor\":%d,\"src\":\"%08x\"}",
        i ? "," : "", i, static_cast<unsigned>(it.op), it.key, it.index, it.x, it.w, it.report_y, it.report_h, band,
        family, it.anchor, it.src);
  }
  put("]");
  return len;
}
