// HUD squash: sprite tags and their freshness, the UI prepass over a GPU
// linked list in guest RAM (last ordering-table slot, rejects, grouping and
// anchors), the automatic quad and rectangle squash and fixed-size sprites.
#include <string>
#include <vector>

#include "runtime/core/cpu_state.h"
#include "ws_fixture.h"

namespace {

constexpr uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }

// A GPU linked list built in guest RAM: empty ordering-table entries and
// packets, each node linked to the next, the last one ending the list.
class ListBuilder {
 public:
  explicit ListBuilder(uint32_t base) : next_(base) {}
  void empty() { node({}); }
  // Returns the guest address of the packet's first command word.
  uint32_t packet(const std::vector<uint32_t>& words) { return node(words) + 4; }
  uint32_t head() const { return nodes_.empty() ? 0 : nodes_.front(); }
  void finish() {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const uint32_t link = i + 1 < nodes_.size() ? (nodes_[i + 1] & 0xFFFFFFu) : 0xFFFFFFu;
      const uint32_t header = (sizes_[i] << 24) | link;
      std::memcpy(memory_get_ram_ptr() + (nodes_[i] & 0x1FFFFF), &header, 4);
    }
  }

 private:
  uint32_t node(const std::vector<uint32_t>& words) {
    const uint32_t at = next_;
    nodes_.push_back(at);
    sizes_.push_back(uint32_t(words.size()));
    for (size_t i = 0; i < words.size(); ++i)
      std::memcpy(memory_get_ram_ptr() + ((at + 4 + 4 * uint32_t(i)) & 0x1FFFFF), &words[i], 4);
    next_ = at + 4 + 4 * uint32_t(words.size()) + 8;
    return at;
  }
  uint32_t next_;
  std::vector<uint32_t> nodes_, sizes_;
};

// A textured quad (GP0 2Ch) spanning x0..x1 by y0..y1.
std::vector<uint32_t> tquad(int x0, int x1, int y0, int y1, uint32_t clut = 0x7FC0) {
  return {0x2C808080u, xy(x0, y0), clut << 16, xy(x1, y0), 0x000A0000u, xy(x0, y1), 0, xy(x1, y1), 0};
}

class WsHud : public WsEngine {
 protected:
  void SetUp() override {
    WsEngine::SetUp();
    stretch_16_9();
    gpu_ws_set_auto_ui_squash(1);
  }
  static void squash_quad(uint32_t source, int* x0, int* x1, int y0 = 10, int y1 = 26) {
    ws_test::set_command(source);
    int xs[4] = {*x0, *x1, *x0, *x1}, ys[4] = {y0, y0, y1, y1};
    ws_auto_ui_transform_quad(xs, ys);
    *x0 = xs[0];
    *x1 = xs[1];
  }
  static std::string groups_json() {
    std::vector<char> buf(1 << 16);
    const int n = psx_ws_ui_groups_json(buf.data(), int(buf.size()));
    return std::string(buf.data(), size_t(n));
  }
};

TEST_F(WsHud, PrepassAnchorsHudGroupsToTheNearestThird) {
  ListBuilder list(0x80120000u);
  list.empty();
  const uint32_t world = list.packet(tquad(100, 140, 100, 140));  // an earlier slot
  list.empty();
  const uint32_t right = list.packet(tquad(280, 312, 10, 26));
  const uint32_t left = list.packet(tquad(8, 40, 10, 26, 0x7F80));
  list.finish();
  gpu_ws_prepass_linked_list(list.head());
  ASSERT_EQ(ws_ui_prepass_item_count(), 2) << groups_json();
  WsUiPrepassView item{};
  ASSERT_EQ(ws_ui_prepass_item(0, &item), 1);
  EXPECT_EQ(item.anchor, 320);
  EXPECT_EQ(item.src, right & 0x1FFFFCu);
  int x0 = 280, x1 = 312;
  squash_quad(right, &x0, &x1);
  EXPECT_EQ(x0, 290);
  EXPECT_EQ(x1, 314);
  x0 = 8, x1 = 40;
  squash_quad(left, &x0, &x1);
  EXPECT_EQ(x0, 6);
  EXPECT_EQ(x1, 30);
  x0 = 100, x1 = 140;
  squash_quad(world, &x0, &x1, 100, 140);
  EXPECT_EQ(x0, 100) << "not in the last slot: untouched";
  GpuWsDebug d;
  gpu_ws_get_debug(&d);
  EXPECT_EQ(d.ui_rank, 1);
  EXPECT_EQ(d.auto_ui_candidates, 2u);
  EXPECT_EQ(d.auto_ui_transforms, 2u);
  // A plain 4:3 frame: the prepass keeps nothing.
  gpu_ws_set_full_2d(0);
  gpu_ws_prepass_linked_list(list.head());
  EXPECT_EQ(ws_ui_prepass_item_count(), 0);
}

TEST_F(WsHud, OnlyTheLastSlotSurvivesAndRejectsAreCounted) {
  ListBuilder list(0x80130000u);
  list.empty();
  for (int i = 0; i < 50; ++i) list.packet(tquad(10 + i, 20 + i, 50, 60));
  list.empty();
  list.packet(tquad(280, 300, 10, 20));
  list.packet({0x28808080u, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});       // untextured: opcode
  list.packet({0x2C808080u, xy(0, 0), 0, xy(20, 5), 0, xy(0, 10), 0, xy(20, 10), 0});  // not axis-aligned
  list.packet({0x60808080u, xy(5, 5), 0x00000000u});                            // 0 x 0: degenerate
  list.packet({0x60808080u, xy(0, 0), (240u << 16) | 320u});                   // whole view: too big
  list.finish();
  gpu_ws_prepass_linked_list(list.head());
  EXPECT_EQ(ws_ui_prepass_item_count(), 1);
  const std::string json = groups_json();
  EXPECT_NE(json.find("\"opcode\":1,\"not_axis\":1,\"degenerate\":1,\"too_big\":1,\"cap\":0,\"rank\":50"),
            std::string::npos)
      << json;
  size_t dropped = 0;
  const size_t from = json.find("\"rank_dropped\":["), to = json.find("],\"items\"");
  for (size_t p = json.find("{\"x\"", from); p != std::string::npos && p < to; p = json.find("{\"x\"", p + 1))
    ++dropped;
  EXPECT_EQ(dropped, 8u) << "the first 8 dropped are listed";
  // A list without an end marker leaves no items.
  const uint32_t loop_head = 0x80138000u;
  const uint32_t self = (0u << 24) | (loop_head & 0xFFFFFFu);
  put_word(loop_head, self);
  gpu_ws_prepass_linked_list(loop_head);
  EXPECT_EQ(ws_ui_prepass_item_count(), 0);
}

TEST_F(WsHud, GroupingJoinsNeighboursByKeyAndPosition) {
  // Two icons 20 pixels apart on one row with different keys.
  std::vector<WsUiGroupItem> items = {{1, 200, 10, 10, 10, 0, 0}, {2, 230, 10, 10, 10, 0, 0}};
  ws_ui_group_assign(items.data(), items.size(), 320, 0);
  EXPECT_EQ(items[1].index, 0u) << "consecutive: one group";
  // The same two with a distant item between them in the list.
  items = {{1, 200, 10, 10, 10, 0, 0}, {3, 10, 10, 200, 10, 0, 0}, {2, 230, 10, 10, 10, 0, 0}};
  ws_ui_group_assign(items.data(), items.size(), 320, 0);
  EXPECT_EQ(items[2].index, 2u) << "not consecutive, different keys: apart";
  items[2].key = 1;
  ws_ui_group_assign(items.data(), items.size(), 320, 0);
  EXPECT_EQ(items[2].index, 0u) << "same key within 24 pixels joins anyway";
  // A group's anchor follows its whole extent: 100..130 and 150..250 (joined) centre 175.
  items = {{5, 100, 30, 0, 10, 0, 0}, {5, 150, 100, 0, 10, 0, 0}};
  ws_ui_group_assign(items.data(), items.size(), 320, 0);
  EXPECT_EQ(items[0].anchor, 160);
  EXPECT_EQ(items[1].anchor, 160);
  EXPECT_EQ(ws_ui_anchor_for_bounds(10, 30, 320), 0);
  EXPECT_EQ(ws_ui_anchor_for_bounds(290, 20, 320), 320);
  // Dense lists anchor everything at the view centre.
  ws_ui_group_assign(items.data(), items.size(), 320, 1);
  EXPECT_EQ(items[0].anchor, 160);
  EXPECT_EQ(items[1].index, 1u);
}

TEST_F(WsHud, ThirtyTwoSurvivorsMakeTheListDense) {
  ListBuilder list(0x80140000u);
  list.empty();
  // Two rows of icons far apart: grouped, they would anchor left and right.
  for (int i = 0; i < 32; ++i) {
    const int x = i < 16 ? 2 + 9 * i : 180 + 9 * (i - 16);
    list.packet(tquad(x, x + 6, 10, 16));
  }
  list.finish();
  gpu_ws_prepass_linked_list(list.head());
  ASSERT_EQ(ws_ui_prepass_item_count(), 32);
  for (int i = 0; i < 32; ++i) {
    WsUiPrepassView item{};
    ws_ui_prepass_item(i, &item);
    EXPECT_EQ(item.anchor, 160) << i;
  }
  gpu_ws_set_gte_game_mode(1);
  gpu_ws_prepass_linked_list(list.head());
  WsUiPrepassView first{};
  ws_ui_prepass_item(0, &first);
  EXPECT_EQ(first.anchor, 0) << "gte_game_mode keeps the list grouped";
}

TEST_F(WsHud, WholeViewAndRotatedQuadsAreNeverSquashed) {
  ListBuilder list(0x80150000u);
  list.empty();
  const uint32_t rotated = list.packet({0x2C808080u, xy(10, 0), 0, xy(30, 10), 0, xy(0, 10), 0, xy(20, 20), 0});
  list.finish();
  gpu_ws_prepass_linked_list(list.head());
  int xs[4] = {10, 30, 0, 20}, ys[4] = {0, 10, 10, 20};
  ws_test::set_command(rotated);
  ws_auto_ui_transform_quad(xs, ys);
  EXPECT_EQ(xs[0], 10);
  int whole[4] = {0, 320, 0, 320}, wy[4] = {0, 0, 240, 240};
  ws_auto_ui_transform_quad(whole, wy);
  EXPECT_EQ(whole[1], 320);
}

TEST_F(WsHud, SpriteTagsAnchorTheirPacketWhileFresh) {
  const uint32_t anchor_word = 0x80160000u, packet = 0x80161000u;
  gpu_ws_configure(16, 9, anchor_word, 0, 1);
  put_word(anchor_word, 0xABCD0000u | 200u);
  CPUState ctx{};
  psx_cpu_state_init(&ctx);
  ctx.gpr[4] = packet;
  psx_ws_sprite_tag(&ctx);
  EXPECT_EQ(ws_last_tag_stamp, int32_t(s_frame_count));
  // The packet's command word follows its list header.
  ws_test::set_command(packet + 4);
  EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
  int a = 0;
  EXPECT_EQ(ws_tagged_anchor(&a), 1);
  EXPECT_EQ(a, 200);
  ws_test::set_command(packet);  // the tag's own address works too
  EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
  for (int age : {0, 1, 2, 3}) {
    s_frame_count = 2000;
    psx_ws_sprite_tag(&ctx);
    s_frame_count += age;
    EXPECT_EQ(psx_ws_prim_is_tagged(), age <= 2 ? 1 : 0) << "tag " << age << " frames old";
  }
  // A fixed-size sprite of a tagged packet is squashed about the tag's value.
  s_frame_count = 2000;
  psx_ws_sprite_tag(&ctx);
  int x = 240;
  EXPECT_EQ(ws_sprt_fixed_transform(&x, 10, 16), 12);
  EXPECT_EQ(x, 230);
  ws_test::set_command(0xFFFFFFFFu);
  EXPECT_EQ(psx_ws_prim_is_tagged(), 0) << "no source address";
}

TEST_F(WsHud, FixedSpritesSnapToTheNearestThird) {
  gpu_ws_configure(16, 9, 0, 1, 1);  // hud_sprt_squash
  ws_test::set_command(0x80170000u);
  struct Case {
    int x, want_x;
  } cases[] = {{8, 6}, {152, 154}, {296, 302}};
  for (const Case& c : cases) {
    int x = c.x;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, 16), 12);
    EXPECT_EQ(x, c.want_x) << c.x;
  }
  gpu_ws_configure(16, 9, 0, 0, 1);
  int x = 8;
  EXPECT_EQ(ws_sprt_fixed_transform(&x, 0, 16), 0) << "no squash switch: unchanged";
  EXPECT_EQ(x, 8);
}

TEST_F(WsHud, LinkedListRankHooks) {
  gpu_ws_begin_linked_list();
  EXPECT_EQ(gp0_ot_rank, -1);
  gpu_set_gp0_linked_list_node(0x100, 0);
  gpu_set_gp0_linked_list_node(0x200, 5);
  gpu_set_gp0_linked_list_node(0x300, 0);
  EXPECT_EQ(gp0_ot_rank, 1);
  gpu_ws_restore_linked_list_rank(7);
  EXPECT_EQ(gp0_ot_rank, 7);
  gpu_ws_end_linked_list();
  EXPECT_EQ(gp0_ot_rank, -1);
}

}  // namespace
