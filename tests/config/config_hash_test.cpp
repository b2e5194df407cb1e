// Overlay configuration hash: published vectors, order independence, and
// which members take part.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"

using namespace TessarinV4;

namespace {

GameConfig empty_config() {
  GameConfig c;  // built directly: the reader would fill the screen immediates
  c.screen_w_imms.clear();
  c.screen_h_imms.clear();
  return c;
}

TEST(OverlayConfigHash, PublishedVectors) {
  EXPECT_EQ(overlay_codegen_config_hash(empty_config()), 0x9CD07BEEu);
  GameConfig c = empty_config();
  c.sprite_tag_funcs = {0x80020000, 0x80010000, 0x80020000};
  EXPECT_EQ(overlay_codegen_config_hash(c), 0x0A22C127u);
  c.sprite_tag_funcs = {0x80010000, 0x80020000};
  EXPECT_EQ(overlay_codegen_config_hash(c), 0x0A22C127u);
}

TEST(OverlayConfigHash, OrderOfEntriesDoesNotMatter) {
  GameConfig a = empty_config();
  a.cull_keep_sites = {{0x80040000, 0x0085102A, 1}, {0x80040010, 0x28A20010, 0}};
  a.cull_angle_sites = {{0x80050000, 0x24020100}, {0x80050008, 0x24030100}};
  a.signed_x_bound_sites = {{0x80060000, 0x3C020001}, {0x80060010, 0x3C020002}};
  a.aspect_cone_sites = {{0x80070000, 0x28A20100, 256, 4, 5, 6, 7, true}, {0x80070010, 0x0085102A, 900, 1, 2, 3, 4, false}};
  a.patches = {{"one", 0x80012340, 1, 2, ""}, {"two", 0x80012350, 3, 4, ""}};
  a.cull_bias_sites = {5, 1, 9};
  GameConfig b = a;
  std::reverse(b.cull_keep_sites.begin(), b.cull_keep_sites.end());
  std::reverse(b.cull_angle_sites.begin(), b.cull_angle_sites.end());
  std::reverse(b.signed_x_bound_sites.begin(), b.signed_x_bound_sites.end());
  std::reverse(b.aspect_cone_sites.begin(), b.aspect_cone_sites.end());
  std::reverse(b.patches.begin(), b.patches.end());
  b.cull_bias_sites = {9, 5, 1, 5};
  EXPECT_EQ(overlay_codegen_config_hash(a), overlay_codegen_config_hash(b));
}

TEST(OverlayConfigHash, WhatTakesPart) {
  GameConfig base = empty_config();
  base.patches = {{"one", 0x80012340, 1, 2, "note"}};
  base.aspect_cone_sites = {{0x80070000, 0x28A20100, 256, 4, 5, 6, 7, true}};
  base.load_charge_batch_funcs = {0x10};
  const uint32_t h0 = overlay_codegen_config_hash(base);
  struct Change {
    const char* name;
    std::function<void(GameConfig&)> apply;
    bool changes;
  } changes[] = {
      {"repeat in batch list", [](GameConfig& c) { c.load_charge_batch_funcs.push_back(0x10); }, true},
      {"patch alias", [](GameConfig& c) { c.patches[0].address = 0xA0012340; }, false},
      {"patch id and note", [](GameConfig& c) { c.patches[0].id = "other", c.patches[0].note = ""; }, false},
      {"patch word", [](GameConfig& c) { c.patches[0].replacement = 3; }, true},
      {"queue guard", [](GameConfig& c) { c.aspect_cone_sites[0].queue_guard = false; }, true},
      {"auto backdrop", [](GameConfig& c) { c.auto_backdrop = true; }, true},
      {"guard pixels", [](GameConfig& c) { c.cull_guard_pixels = 1; }, true},
      {"bg2d init", [](GameConfig& c) { c.bg2d_init_func = 1; }, true},
      {"cone settings", [](GameConfig& c) { c.aspect_cone_queue_type_masks[2] = 4; }, true},
      {"batch flag", [](GameConfig& c) { c.load_charge_batch = true; }, true},
      {"mod entries", [](GameConfig& c) { c.mod_function_entry_funcs = {1}; }, true},
      {"video", [](GameConfig& c) { c.runtime.renderer = 0, c.runtime.buffer_ms = 300; }, false},
      {"runtime", [](GameConfig& c) { c.runtime.overlay_cache = true; }, false},
      {"anchor", [](GameConfig& c) { c.sprite_anchor_addr = 0x80000000; }, false},
      {"names and discs", [](GameConfig& c) { c.name = "x", c.discs = {std::filesystem::path("a.cue")}, c.hot_funcs = {1}; }, false},
  };
  for (const auto& ch : changes) {
    GameConfig c = base;
    ch.apply(c);
    EXPECT_EQ(overlay_codegen_config_hash(c) != h0, ch.changes) << ch.name;
  }
  // The hash only reads its argument.
  GameConfig unsorted = base;
  unsorted.cull_bias_sites = {3, 1, 2};
  overlay_codegen_config_hash(unsorted);
  EXPECT_EQ(unsorted.cull_bias_sites, (std::vector<uint32_t>{3, 1, 2}));
}

TEST(OverlayConfigHash, FileOrderDoesNotMatterThroughTheReader) {
  auto dir = test_support::temp_dir();
  config_test::write_text(dir / ".git", "");
  const std::string head =
      "[game]\nname = \"T\"\nexe = \"x.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
      "[recompiler]\nseeds = \"s\"\n";
  const std::string p1 = "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012340\"\nexpected = \"0x1\"\nreplacement = \"0x2\"\n";
  const std::string p2 = "[[recompiler.patch]]\nid = \"b\"\naddress = \"0x80012344\"\nexpected = \"0x3\"\nreplacement = \"0x4\"\n";
  const std::string k1 = "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x0085102A\"\nresult = 1\n";
  const std::string k2 = "[[widescreen.cull.keep]]\naddress = \"0x80040004\"\nexpected = \"0x0085102A\"\nresult = 0\n";
  config_test::write_text(dir / "a.toml", head + p1 + p2 + k1 + k2);
  config_test::write_text(dir / "b.toml", head + p2 + p1 + k2 + k1);
  EXPECT_EQ(overlay_codegen_config_hash(load_game_config(dir / "a.toml")),
            overlay_codegen_config_hash(load_game_config(dir / "b.toml")));
}

}  // namespace
