// game.toml reader: messages, defaults, block checks, executable detection.
#include <gtest/gtest.h>

#include <functional>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"

namespace fs = std::filesystem;
using namespace TessarinV4;
using config_test::write_text;

namespace {

const char* kGameHead =
    "[game]\nname = \"T\"\nexe = \"bin/GAME.BIN\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
    "entry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n";

// A valid document with extra lines in [game], in [recompiler] and after it.
std::string doc(const std::string& game = "", const std::string& rec = "", const std::string& rest = "") {
  return std::string(kGameHead) + game + "\n[recompiler]\nseeds = \"seeds.txt\"\n" + rec + "\n" + rest + "\n";
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
  return s;
}

class GameToml : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    write_text(dir_ / ".git", "");
  }
  fs::path write(const std::string& text) {
    fs::path p = dir_ / "game.toml";
    write_text(p, text);
    return p;
  }
  // The message of a failed load ("" when it loaded), with the file path as {P}.
  std::string error_of(const std::string& text) {
    fs::path p = write(text);
    try {
      load_game_config(p);
    } catch (const std::exception& e) {
      return replace_all(e.what(), p.string(), "{P}");
    }
    return "";
  }
  fs::path dir_;
};

TEST(ParseHex, AcceptsTheThirtyTwoBitForms) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"0x80010000", 0x80010000}, {"80010000", 0x80010000}, {"0X80010000", 0x80010000},
      {"   0x80010000", 0x80010000}, {"0x8001zz", 0x8001}, {"0x", 0},
      {"-1", 0xFFFFFFFF}, {"+0x10", 0x10}, {"0xFFFFFFFF", 0xFFFFFFFF},
      {"00000000FFFFFFFF", 0xFFFFFFFF}, {"0xg", 0}, {"-0x80000000", 0x80000000},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex(c.text, "f"), c.value) << c.text;
}

TEST(ParseHex, RefusesEmptyLettersAndWideValues) {
  for (const char* text : {"", "zz", "0x100000000", "-0x100000000", "   ", "-", "123456789abcdef0123"}) {
    try {
      parse_hex(text, "game.load_address");
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("config field 'game.load_address': expected hex string, got '") + text + "' (stoul)");
    }
  }
}

TEST(GameConfigRecord, DefaultsOfAFreshRecord) {
  GameConfig c;
  EXPECT_EQ(c.players, 1);
  EXPECT_TRUE(c.strict);
  EXPECT_EQ(c.discovery, "whole-image");
  EXPECT_TRUE(c.native_wide);
  EXPECT_TRUE(c.widescreen_offer);
  EXPECT_EQ(c.screen_w_imms, (std::vector<uint32_t>{320, 321}));
  EXPECT_EQ(c.screen_h_imms, (std::vector<uint32_t>{224, 241}));
  EXPECT_EQ(c.bg2d_layer_base, 0x800971F8u);
  EXPECT_EQ(c.bg2d_ring_base, 0x800A21B8u);
  EXPECT_EQ(c.bg2d_map_size_addr, 0x800CD338u);
  EXPECT_EQ(c.bg2d_layer_stride_addr, 0x8008EC10u);
  EXPECT_EQ(c.bg2d_ring_cols, 64u);
  EXPECT_EQ(c.bg2d_layer_count, 3u);
  EXPECT_EQ(c.bg2d_layer_struct_stride, 84u);
  EXPECT_EQ(c.bg2d_init_func, 0u);
  EXPECT_EQ(c.bg2d_packet_cap, 1000u);
}

TEST_F(GameToml, MinimalDocumentGivesTheDefaults) {
  GameConfig c = load_game_config(write(doc()));
  EXPECT_EQ(c.name, "T");
  EXPECT_EQ(c.project_root, dir_);
  EXPECT_EQ(c.exe_path, dir_ / "bin/GAME.BIN");
  EXPECT_EQ(c.seeds_path, dir_ / "seeds.txt");
  EXPECT_EQ(c.out_dir, dir_ / "generated");
  EXPECT_EQ(c.out_stem, "GAME");
  EXPECT_TRUE(c.strict);
  EXPECT_TRUE(c.native_wide);
  EXPECT_TRUE(c.widescreen_offer);
  EXPECT_FALSE(c.full_2d);
  EXPECT_TRUE(c.cull_keep_sites.empty());
  EXPECT_EQ(c.screen_w_imms, (std::vector<uint32_t>{320, 321}));
  EXPECT_EQ(c.bg2d_packet_cap, 1000u);
  const RuntimeConfig& r = c.runtime;
  EXPECT_EQ(r.language, "en");
  EXPECT_TRUE(r.languages.empty());
  EXPECT_EQ(r.renderer, 1);
  EXPECT_EQ(r.vsync, 1);
  EXPECT_EQ(r.aspect_width, 4);
  EXPECT_EQ(r.aspect_height, 3);
  EXPECT_EQ(r.buffer_ms, 180u);
  EXPECT_EQ(r.p1_mode, 1);
  EXPECT_EQ(r.p2_mode, 1);
  for (bool b : {r.vedodazu, r.bios_hle, r.hle_scheduler, r.antialiasing, r.low_latency_input,
                 r.offer_frame_interpolation, r.offer_skip_fmv, r.multitap_analog})
    EXPECT_TRUE(b);
  EXPECT_FALSE(r.has_timing_block);
  EXPECT_EQ(r.timing_mode, "stock");
}

struct ErrCase {
  const char* name;
  std::string text;
  std::string message;  // {P} stands for the file's absolute path
};

TEST_F(GameToml, EveryQuotedMessageOfTheReader) {
  const std::string CONE =
      "[widescreen.cull.aspect_cone]\nforward_addr = \"0x80100000\"\nobject_type_offset = 4\nobject_reg = 4\n"
      "x_reg = 5\nz_reg = 6\ny_reg = 7\n";
  const std::string TRIPLES =
      "queue_count_addrs = [\"0x80100010\", \"0x80100012\", \"0x80100014\"]\nqueue_capacities = [16, 16, 16]\n"
      "queue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n";
  const std::string SITE = "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\nexpected = \"0x28A20100\"\n";
  auto cone = [&](const std::string& settings, const std::string& triples, const std::string& sites) {
    return doc("", "", CONE + settings + triples + sites);
  };
  const std::string ROUTE = "arm_lba = 100\nlbas = [200]\n";
  const ErrCase cases[] = {
      {"no program block", "[recompiler]\nseeds = \"s\"\n", "{P}: missing [game] (or [program]) block"},
      {"no exe", "[game]\nname = \"T\"\n[recompiler]\nseeds = \"s\"\n", "{P}: [game] missing 'exe' or 'rom' field"},
      {"no load address", "[game]\nname = \"T\"\nexe = \"none.exe\"\ntext_size = \"0x1000\"\n[recompiler]\nseeds = \"s\"\n",
       "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"},
      {"no text size", "[game]\nname = \"T\"\nexe = \"none.exe\"\nload_address = \"0x80010000\"\n[recompiler]\nseeds = \"s\"\n",
       "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"},
      {"bad hex", "[game]\nname = \"T\"\nexe = \"x\"\nload_address = \"zz\"\ntext_size = \"0x1000\"\n[recompiler]\nseeds = \"s\"\n",
       "config field 'game.load_address': expected hex string, got 'zz' (stoul)"},
      {"bad disc crc", doc("disc_crc = \"nothex\"\n"), "config field 'game.disc_crc': expected hex string, got 'nothex' (stoul)"},
      {"no recompiler", std::string(kGameHead), "{P}: missing [recompiler] block"},
      {"no seeds", std::string(kGameHead) + "[recompiler]\nstrict = false\n", "{P}: [recompiler] missing 'seeds' field"},
      {"discovery case", doc("", "discovery = \"Reachable\"\n"), "{P}: [recompiler].discovery must be 'whole-image' or 'reachable'"},
      {"patch empty id",
       doc("", "[[recompiler.patch]]\nid = \"\"\naddress = \"0x80012340\"\nexpected = \"0x0\"\nreplacement = \"0x0\"\n"),
       "recompiler.patch.id must not be empty"},
      {"patch misaligned before duplicate",
       doc("", "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012340\"\nexpected = \"0\"\nreplacement = \"0\"\n"
               "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012342\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
       "{P}: recompiler patch 'a' address 0x80012342 is not instruction-aligned"},
      {"patch duplicate id wins over duplicate address",
       doc("", "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012340\"\nexpected = \"0\"\nreplacement = \"0\"\n"
               "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012340\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
       "{P}: duplicate [[recompiler.patch]] id 'a'"},
      {"patch alias",
       doc("", "[[recompiler.patch]]\nid = \"a\"\naddress = \"0x80012340\"\nexpected = \"0\"\nreplacement = \"0\"\n"
               "[[recompiler.patch]]\nid = \"b\"\naddress = \"0x00012340\"\nexpected = \"0\"\nreplacement = \"0\"\n"),
       "{P}: duplicate [[recompiler.patch]] physical address 0x00012340 (KUSEG/KSEG aliases are one site)"},
      {"vsync query partial", doc("", "", "[load_accel.vsync_query]\nfunc = \"0x80010000\"\n"),
       "{P}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
       "must be set together"},
      {"viewport", doc("", "", "[netplay]\nlocal_viewport = \"Horizontal\"\n"),
       "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"},
      {"viewport aspect", doc("", "", "[netplay]\nlocal_viewport_aspect = \"16:10\"\n"),
       "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", or \"adaptive\", got '16:10'"},
      {"viewport aspect alone", doc("", "", "[netplay]\nlocal_viewport_aspect = \"adaptive\"\n"),
       "[netplay] local_viewport_aspect requires local_viewport"},
      {"sprite anchor zero", doc("", "", "[widescreen]\nsprite_tag_funcs = [\"0x80020000\"]\nsprite_anchor_addr = \"0x0\"\n"),
       "{P}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"},
      {"gameplay pair", doc("", "", "[widescreen]\ngameplay_state_addr = \"0x80100000\"\n"),
       "{P}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"},
      {"gameplay empty", doc("", "", "[widescreen]\ngameplay_state_addr = \"0x80100000\"\ngameplay_state_values = []\n"),
       "{P}: [widescreen] gameplay_state_values must not be empty"},
      {"hud pair", doc("", "", "[widescreen]\nnw_left_hud_packet_hi = \"0x10\"\n"),
       "{P}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"},
      {"hud equal", doc("", "", "[widescreen]\nnw_left_hud_packet_lo = \"0x10\"\nnw_left_hud_packet_hi = \"0x10\"\n"),
       "{P}: [widescreen] nw_left_hud_packet range is empty or reversed"},
      {"edge scale 99", doc("", "", "[widescreen]\nnw_textured_edge_scale = 99\n"),
       "{P}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"edge scale 401", doc("", "", "[widescreen]\nnw_textured_edge_scale = 401\n"),
       "{P}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"edge scale -5", doc("", "", "[widescreen]\nnw_textured_edge_scale = -5\n"),
       "{P}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"edge scale wraps to 100", doc("", "", "[widescreen]\nnw_textured_edge_scale = 4294967396\n"),
       "{P}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"},
      {"signed bound not lui",
       doc("", "", "[[widescreen.signed_x_bound]]\naddress = \"0x80010000\"\nexpected = \"0x24020100\"\n"),
       "{P}: [[widescreen.signed_x_bound]] expected must be LUI"},
      {"signed bound alias",
       doc("", "", "[[widescreen.signed_x_bound]]\naddress = \"0x80010000\"\nexpected = \"0x3C020100\"\n"
                   "[[widescreen.signed_x_bound]]\naddress = \"0xA0010000\"\nexpected = \"0x3C020100\"\n"),
       "{P}: duplicate [[widescreen.signed_x_bound]] address 0xA0010000"},
      {"keep add", doc("", "", "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x00851020\"\nresult = 1\n"),
       "{P}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
      {"keep result", doc("", "", "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x0085102A\"\nresult = 2\n"),
       "{P}: [[widescreen.cull.keep]] result must be 0 or 1"},
      {"keep alias",
       doc("", "", "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x0085102A\"\nresult = 1\n"
                   "[[widescreen.cull.keep]]\naddress = \"0x00040000\"\nexpected = \"0x0085102A\"\nresult = 0\n"),
       "{P}: duplicate [[widescreen.cull.keep]] address 0x00040000"},
      {"angle source reg", doc("", "", "[[widescreen.cull.angle]]\naddress = \"0x80040000\"\nexpected = \"0x24220100\"\n"),
       "{P}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {"angle imm 0", doc("", "", "[[widescreen.cull.angle]]\naddress = \"0x80040000\"\nexpected = \"0x24020000\"\n"),
       "{P}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {"angle imm 1024", doc("", "", "[[widescreen.cull.angle]]\naddress = \"0x80040000\"\nexpected = \"0x24020400\"\n"),
       "{P}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {"angle misaligned", doc("", "", "[[widescreen.cull.angle]]\naddress = \"0x80040002\"\nexpected = \"0x24020100\"\n"),
       "{P}: cull-angle address 0x80040002 is not instruction-aligned"},
      {"angle alias",
       doc("", "", "[[widescreen.cull.angle]]\naddress = \"0x80040000\"\nexpected = \"0x24020100\"\n"
                   "[[widescreen.cull.angle]]\naddress = \"0x00040000\"\nexpected = \"0x24020100\"\n"),
       "{P}: duplicate cull-angle address 0x00040000"},
      {"cone type offset", cone("object_type_offset = 70000\n", TRIPLES, SITE), ""},  // replaced below
      {"cone register", doc("", "", replace_all(CONE, "y_reg = 7", "y_reg = 32") + TRIPLES + SITE),
       "{P}: [widescreen.cull.aspect_cone] register indices must be in [0, 31]"},
      {"cone hysteresis", cone("hysteresis_pixels = 257\n", TRIPLES, SITE),
       "{P}: [widescreen.cull.aspect_cone] hysteresis_pixels and queue_reserve must be in [0, 256]"},
      {"cone forward odd", doc("", "", replace_all(CONE, "0x80100000", "0x80100001") + TRIPLES + SITE),
       "{P}: [widescreen.cull.aspect_cone] forward_addr must be halfword-aligned"},
      {"cone two count addrs",
       cone("", replace_all(TRIPLES, ", \"0x80100014\"]", "]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_count_addrs must contain exactly three values"},
      {"cone two capacities", cone("", replace_all(TRIPLES, "[16, 16, 16]", "[16, 16]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_capacities must contain exactly three values"},
      {"cone negative capacity", cone("", replace_all(TRIPLES, "[16, 16, 16]", "[16, -1, 16]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_capacities values must be non-negative"},
      {"cone capacity 0", cone("", replace_all(TRIPLES, "[16, 16, 16]", "[16, 0, 16]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"},
      {"cone capacity big", cone("", replace_all(TRIPLES, "[16, 16, 16]", "[16, 32768, 16]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]"},
      {"cone count addr odd", cone("", replace_all(TRIPLES, "0x80100012", "0x80100013"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_count_addrs values must be halfword-aligned"},
      {"cone reserve", cone("queue_reserve = 8\n", replace_all(TRIPLES, "[16, 16, 16]", "[16, 8, 32]"), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity"},
      {"cone masks overlap", cone("", replace_all(TRIPLES, "\"0x4\"", "\"0x3\""), SITE),
       "{P}: [widescreen.cull.aspect_cone] queue_type_masks must not overlap"},
      {"cone no sites", cone("sites = []\n", TRIPLES, ""),
       "{P}: [widescreen.cull.aspect_cone] requires at least one [[...sites]] entry"},
      {"cone site not slt", cone("", TRIPLES, replace_all(SITE, "0x28A20100", "0x2CA20100")),
       "{P}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT"},
      {"cone slt needs threshold", cone("", TRIPLES, replace_all(SITE, "0x28A20100", "0x0085102A")),
       "{P}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)"},
      {"cone negative immediate", cone("", TRIPLES, replace_all(SITE, "0x28A20100", "0x28A2FF00")),
       "{P}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)"},
      {"cone site register", cone("", TRIPLES, SITE + "y_reg = 32\n"),
       "{P}: [[widescreen.cull.aspect_cone.sites]] y_reg must be in [0, 31]"},
      {"cone site misaligned", cone("", TRIPLES, replace_all(SITE, "0x80040000", "0x80040002")),
       "{P}: aspect-cone address 0x80040002 is not instruction-aligned"},
      {"cone site alias", cone("", TRIPLES, SITE + replace_all(SITE, "0x80040000", "0xA0040000")),
       "{P}: duplicate aspect-cone address 0xA0040000"},
      {"guard 257", doc("", "", "[widescreen.cull]\nguard_pixels = 257\n"),
       "{P}: [widescreen.cull] guard_pixels must be in [0, 256]"},
      {"guard wraps", doc("", "", "[widescreen.cull]\nguard_pixels = 4294967297\n"),
       "{P}: [widescreen.cull] guard_pixels must be in [0, 256]"},
      {"activation guard", doc("", "", "[widescreen.cull]\nactivation_guard_pixels = -1\n"),
       "{P}: [widescreen.cull] activation_guard_pixels must be in [0, 256]"},
      {"ring cols 48", doc("", "", "[widescreen.bg2d]\nring_cols = 48\n"), "widescreen.bg2d.ring_cols must be a power of two"},
      {"ring cols 0", doc("", "", "[widescreen.bg2d]\nring_cols = 0\n"),
       "widescreen.bg2d.ring_cols must be a positive 32-bit integer"},
      {"packet cap 2^32", doc("", "", "[widescreen.bg2d]\npacket_cap = 0x100000000\n"),
       "widescreen.bg2d.packet_cap must be a positive 32-bit integer"},
      {"bg2d hex", doc("", "", "[widescreen.bg2d]\ncount_site = \"q\"\n"),
       "config field 'widescreen.bg2d.count_site': expected hex string, got 'q' (stoul)"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "cone type offset") {
      EXPECT_EQ(error_of(cone("", TRIPLES, SITE).replace(0, 0, "")), "");  // the base cone loads
      EXPECT_EQ(error_of(doc("", "", replace_all(CONE, "object_type_offset = 4", "object_type_offset = 70000") +
                                         TRIPLES + SITE)),
                "{P}: [widescreen.cull.aspect_cone] object_type_offset must be in [0, 65535]");
      continue;
    }
    EXPECT_EQ(error_of(c.text), c.message) << c.name;
  }
}

TEST_F(GameToml, RuntimeAndPresentationMessages) {
  auto rt = [](const std::string& s) { return doc("", "", s); };
  const ErrCase cases[] = {
      {"debug port", rt("[runtime]\ndebug_port = 65536\n"), "[runtime] debug_port out of range (0..65535): 65536"},
      {"debug port negative", rt("[runtime]\ndebug_port = -1\n"), "[runtime] debug_port out of range (0..65535): -1"},
      {"controller", rt("[runtime]\ncontroller = \"Analog\"\n"),
       "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"},
      {"instant budget", rt("[runtime]\ninstant_max_per_frame = 0\n"),
       "[runtime] instant_max_per_frame out of range (1..4096): 0"},
      {"route keys", rt("[[runtime.warm_cd_routes]]\narm_lba = 1\n"),
       "[[runtime.warm_cd_routes]] entry 0 arm_lba and lbas are required"},
      {"route arm", rt("[[runtime.warm_cd_routes]]\narm_lba = 2147483648\nlbas = [1]\n"),
       "[[runtime.warm_cd_routes]] entry 0 arm_lba out of range: 2147483648"},
      {"route empty", rt("[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = []\n"),
       "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"},
      {"route lba", rt("[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [5, -3]\n"),
       "[[runtime.warm_cd_routes]] entry 0 LBA out of range: -3"},
      {"route budget", rt("[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [5]\ninstant_max_per_frame = 4097\n"),
       "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 4097"},
      {"route duplicate",
       rt("[[runtime.warm_cd_routes]]\narm_lba = 100\nlbas = [200]\n[[runtime.warm_cd_routes]]\narm_lba = 100\nlbas = [200, 5]\n"),
       "[[runtime.warm_cd_routes]] entry 1 duplicates route arm 100 / first LBA 200"},
      {"route retired duplicate",
       rt("[runtime.warm_cd_route]\narm_lba = 100\nlbas = [200]\n[[runtime.warm_cd_routes]]\narm_lba = 100\nlbas = [200]\n"),
       "[[runtime.warm_cd_routes]] entry 0 duplicates route arm 100 / first LBA 200"},
      {"routes empty array", rt("[runtime]\nwarm_cd_routes = []\n"), "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
      {"routes not tables", rt("[runtime]\nwarm_cd_routes = [1]\n"), "[[runtime.warm_cd_routes]] entries must be tables"},
      {"persist nul", rt("[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"\n"),
       "runtime.overlay_capture_persist_dir must not contain a NUL byte"},
      {"persist absolute", rt("[runtime]\noverlay_capture_persist_dir = \"/tmp\"\n"),
       "runtime.overlay_capture_persist_dir must be project-relative"},
      {"persist backslash", rt("[runtime]\noverlay_capture_persist_dir = '\\x'\n"),
       "runtime.overlay_capture_persist_dir must be project-relative"},
      {"persist drive", rt("[runtime]\noverlay_capture_persist_dir = \"c:x\"\n"),
       "runtime.overlay_capture_persist_dir must be project-relative"},
      {"persist dotdot", rt("[runtime]\noverlay_capture_persist_dir = \"a/../b\"\n"),
       "runtime.overlay_capture_persist_dir must stay inside the project"},
      {"persist dotdot backslash", rt("[runtime]\noverlay_capture_persist_dir = 'a\\..'\n"),
       "runtime.overlay_capture_persist_dir must stay inside the project"},
      {"floor integer small", rt("[runtime]\noverlay_region_floor = 65535\n"),
       "[runtime] overlay_region_floor out of range (0x10000..0x1FFFFF physical, KSEG0/KSEG1 prefix allowed): 0x0000FFFF"},
      {"floor integer wide", rt("[runtime]\noverlay_region_floor = 4294967296\n"),
       "[runtime] overlay_region_floor out of range (0x10000..0x1FFFFF physical, KSEG0/KSEG1 prefix allowed): 4294967296"},
      {"floor kseg1", rt("[runtime]\noverlay_region_floor = \"0xA0200000\"\n"),
       "[runtime] overlay_region_floor out of range (0x10000..0x1FFFFF physical, KSEG0/KSEG1 prefix allowed): 0xA0200000"},
      {"native block hex", rt("[runtime]\noverlay_native_block = [\"x\"]\n"),
       "config field 'runtime.overlay_native_block': expected hex string, got 'x' (stoul)"},
      {"timing early", rt("[tolvane_timing]\nextra_early = -1\n"), "[tolvane_timing] extra_early out of range (0..60): -1"},
      {"timing late", rt("[tolvane_timing]\nextra_late = 61\n"), "[tolvane_timing] extra_late out of range (0..60): 61"},
      {"supersampling 0", rt("[video]\nsupersampling = 0\n"), "[video] supersampling out of range (1..4): 0"},
      {"supersampling 5", rt("[video]\nsupersampling = 5\n"), "[video] supersampling out of range (1..4): 5"},
      {"window 639", rt("[video]\nwindow_width = 639\n"), "[video] window_width out of range (640..7680): 639"},
      {"window 7681", rt("[video]\nwindow_width = 7681\n"), "[video] window_width out of range (640..7680): 7681"},
      {"texture filter", rt("[video]\ntexture_filtering = \"Bilinear\"\n"),
       "[video] texture_filtering must be \"nearest\" or \"bilinear\": Bilinear"},
      {"fmv filter", rt("[video]\nfmv_filter = \"lanczos\"\n"),
       "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": lanczos"},
      {"renderer", rt("[video]\nrenderer = \"d3d\"\n"),
       "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": d3d"},
      {"crt filter", rt("[video]\ncrt_filter = \"pvm\"\n"),
       "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": pvm"},
      {"xa hold 3", rt("[video]\nfmv_skip_no_xa_hold = 3\n"), "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
      {"xa hold 3601", rt("[video]\nfmv_skip_no_xa_hold = 3601\n"),
       "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
      {"vsync case", rt("[video]\nvsync = \"On\"\n"), "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\": On"},
      {"fps 89", rt("[video]\nframe_interpolation_fps = 89\n"), "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
      {"fps -1", rt("[video]\nframe_interpolation_fps = -1\n"), "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
      {"aspect 5:4", rt("[video]\naspect_ratio = \"5:4\"\n"),
       "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", \"16:9\"): 5:4"},
      {"buffer 29", rt("[audio]\nbuffer_ms = 29\n"), "[audio] buffer_ms out of range (30..500): 29"},
      {"buffer 501", rt("[audio]\nbuffer_ms = 501\n"), "[audio] buffer_ms out of range (30..500): 501"},
      {"hybrid", rt("[controller]\ndefault_mode = \"Hybrid\"\n"),
       "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml value. "
       "Use \"analog\" or \"digital\" here."},
      {"deadzone", rt("[controller]\ndeadzone = 32768\n"), "[controller] deadzone out of range (0..32767): 32768"},
      {"deadzone negative", rt("[controller]\ndeadzone = -1\n"), "[controller] deadzone out of range (0..32767): -1"},
      {"multitap 0", rt("[controller]\nmultitap_port = 0\n"), "[controller] multitap_port must be 1 or 2, got 0"},
      {"multitap 3", rt("[controller]\nmultitap_port = 3\n"), "[controller] multitap_port must be 1 or 2, got 3"},
      {"anti deadzone", rt("[controller]\nanti_deadzone = 40000\n"),
       "[controller] anti_deadzone out of range (0..32767): 40000"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.name;
}

TEST_F(GameToml, RouteArrayLengthLimits) {
  auto routes = [](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(i) + "\nlbas = [7]\n";
    return doc("", "", s);
  };
  EXPECT_EQ(error_of(routes(16)), "");
  EXPECT_EQ(error_of(routes(17)), "[[runtime.warm_cd_routes]] must contain 1..16 routes");
  GameConfig c = load_game_config(write(routes(1)));
  ASSERT_EQ(c.runtime.warm_cd_routes.size(), 1u);
  EXPECT_EQ(c.runtime.warm_cd_routes[0].instant_max_per_frame, 32u);
}

TEST_F(GameToml, TomlTypeErrorsAndSyntaxErrorsEndTheLoad) {
  // A hex key written as an integer is the library's type error, not ours.
  std::string typed = error_of(
      "[game]\nname = \"T\"\nexe = \"x\"\nload_address = 0x80010000\ntext_size = \"0x1000\"\n[recompiler]\nseeds = \"s\"\n");
  EXPECT_NE(typed, "");
  EXPECT_EQ(typed.find("config field"), std::string::npos);
  std::string syntax = error_of("[game\nname = 1\n");
  EXPECT_EQ(syntax.rfind("TOML syntax error in {P}: ", 0), 0u) << syntax;
  EXPECT_NE(error_of(doc("", "", "[video]\nscanline_strength = 1\n")), "");  // integer where a float is needed
  EXPECT_NE(error_of("[recompiler]\nseeds = \"s\"\n[game]\nexe = \"x\"\n"), "");  // name is required
}

TEST_F(GameToml, MissingFileAndFolderPaths) {
  fs::path missing = dir_ / "nope" / "game.toml";
  try {
    load_game_config(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "game config not found: " + missing.string());
  }
  fs::create_directories(dir_ / "folder.toml");
  EXPECT_THROW(load_game_config(dir_ / "folder.toml"), std::exception);
  // A relative path is made absolute against the current folder.
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  try {
    load_game_config("rel/game.toml");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "game config not found: " + (dir_ / "rel/game.toml").string());
  }
  fs::current_path(old);
}

TEST_F(GameToml, ProjectRootSearchDepth) {
  fs::path base = test_support::temp_dir() / "r";
  fs::path deep = base / "a/b/c/d/e/f/g";
  fs::create_directories(deep);
  EXPECT_EQ(find_project_root(deep / "game.toml"), deep);  // no marker anywhere within reach
  write_text(base / "a/b/c/d/e/f/CMakeLists.txt", "");
  EXPECT_EQ(find_project_root(deep / "game.toml"), base / "a/b/c/d/e/f");
  fs::remove(base / "a/b/c/d/e/f/CMakeLists.txt");
  fs::create_directories(base / "a/b/c/d/e/.git");
  EXPECT_EQ(find_project_root(deep / "game.toml"), base / "a/b/c/d/e");
  fs::remove_all(base / "a/b/c/d/e/.git");
  write_text(base / ".gitignore", "");  // seventh folder above the file's folder: found
  EXPECT_EQ(find_project_root(deep / "game.toml"), base);
  fs::remove(base / ".gitignore");
  write_text(base.parent_path() / "CMakeLists.txt", "");  // eighth: out of reach
  EXPECT_EQ(find_project_root(deep / "game.toml"), deep);
}

TEST_F(GameToml, ExecutableHeaderFillsMissingKeys) {
  config_test::ExeSpec s;
  s.load = 0x80010000;
  s.entry = 0x80010100;
  s.text_size = 0x1F800;
  s.saved_sp = 0;
  config_test::write_bytes(dir_ / "bin/GAME.BIN", config_test::make_exe(s));
  const std::string head = "[game]\nname = \"T\"\nexe = \"bin/GAME.BIN\"\n";
  const std::string tail = "[recompiler]\nseeds = \"s\"\n";

  GameConfig c = load_game_config(write(head + tail));
  EXPECT_EQ(c.load_address, 0x80010000u);
  EXPECT_EQ(c.entry_pc, 0x80010100u);
  EXPECT_EQ(c.text_size, 0x20000u);  // rounded up to the page
  EXPECT_EQ(c.stack_base, 0x801FFFF0u);

  // Only stack_base missing: it still comes from the header rule, the rest from the keys.
  c = load_game_config(write(head + "load_address = \"0x80020000\"\nentry_pc = \"0x80020000\"\ntext_size = \"0x3000\"\n" + tail));
  EXPECT_EQ(c.load_address, 0x80020000u);
  EXPECT_EQ(c.text_size, 0x3000u);
  EXPECT_EQ(c.stack_base, 0x801FFFF0u);

  // The header's saved-SP word (not its stack_base word) is the detected stack.
  s.saved_sp = 0x801FFF00;
  s.stack_base = 0x80100000;
  s.text_size = 0x20000;
  config_test::write_bytes(dir_ / "bin/GAME.BIN", config_test::make_exe(s));
  c = load_game_config(write(head + tail));
  EXPECT_EQ(c.stack_base, 0x801FFF00u);
  EXPECT_EQ(c.text_size, 0x20000u);

  // All four keys given: the executable is not needed at all.
  fs::remove(dir_ / "bin/GAME.BIN");
  EXPECT_NO_THROW(load_game_config(write(doc())));
  // Entry missing and executable unreadable: entry = load address.
  c = load_game_config(write(head + "load_address = \"0x80030000\"\ntext_size = \"0x1000\"\n" + tail));
  EXPECT_EQ(c.entry_pc, 0x80030000u);
}

struct OkCase {
  const char* name;
  std::string text;
  std::function<void(const GameConfig&)> check;
};

TEST_F(GameToml, BlocksLoadAsWritten) {
  const std::string P = (dir_ / "").string();
  const OkCase cases[] = {
      {"program block wins", "[program]\nname = \"P\"\nexe = \"p.exe\"\n" + doc().replace(0, 7, "[game]\n"),
       [](const GameConfig& c) { EXPECT_EQ(c.name, "T"); }},
      {"program block alone", replace_all(doc(), "[game]", "[program]"), [](const GameConfig& c) { EXPECT_EQ(c.name, "T"); }},
      {"rom key and discs", replace_all(doc("discs = []\ndisc = \"one.cue\"\ndisc_sha1 = \"ABCDEF\"\n"), "exe =", "rom ="),
       [](const GameConfig& c) {
         EXPECT_TRUE(c.discs.empty());
         EXPECT_EQ(c.disc_sha1, "abcdef");
       }},
      {"disc", doc("disc = \"d/one.cue\"\ndisc_crc = \"0xDEADBEEF\"\nplayers = 2\n"),
       [this](const GameConfig& c) {
         ASSERT_EQ(c.discs.size(), 1u);
         EXPECT_EQ(c.discs[0], dir_ / "d/one.cue");
         EXPECT_TRUE(c.has_disc_crc);
         EXPECT_EQ(c.disc_crc, 0xDEADBEEFu);
         EXPECT_EQ(c.players, 2);
       }},
      {"stems", replace_all(doc(), "bin/GAME.BIN", "game.bin.bin"), [](const GameConfig& c) { EXPECT_EQ(c.out_stem, "game.bin"); }},
      {"stem iso", replace_all(doc(), "bin/GAME.BIN", "game.iso"), [](const GameConfig& c) { EXPECT_EQ(c.out_stem, "game.iso"); }},
      {"stem exe only", replace_all(doc(), "bin/GAME.BIN", ".exe"), [](const GameConfig& c) { EXPECT_EQ(c.out_stem, ""); }},
      {"stem folder", replace_all(doc(), "bin/GAME.BIN", "bin/"), [](const GameConfig& c) { EXPECT_EQ(c.out_stem, ""); }},
      {"stem backslash", replace_all(doc(), "bin/GAME.BIN", "bin\\\\GAME.EXE"), [](const GameConfig& c) { EXPECT_EQ(c.out_stem, "GAME"); }},
      {"recompiler keys",
       doc("", "discovery = \"reachable\"\nstrict = false\nout_dir = \"/abs/out\"\nout_stem = \"x\"\nhot_funcs = [\"0x1\", \"0x2\"]\n"
               "load_charge_batch = true\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.discovery, "reachable");
         EXPECT_FALSE(c.strict);
         EXPECT_EQ(c.out_dir, fs::path("/abs/out"));
         EXPECT_EQ(c.out_stem, "x");
         EXPECT_EQ(c.load_charge_batch_funcs, (std::vector<uint32_t>{1, 2}));
       }},
      {"no batch copy when off", doc("", "hot_funcs = [\"0x1\"]\n"),
       [](const GameConfig& c) { EXPECT_TRUE(c.load_charge_batch_funcs.empty()); }},
      {"patches keep aliases as written",
       doc("", "[[recompiler.patch]]\nid = \"a\"\naddress = \"0xA0012340\"\nexpected = \"0x1\"\nreplacement = \"0x2\"\n"),
       [](const GameConfig& c) {
         ASSERT_EQ(c.patches.size(), 1u);
         EXPECT_EQ(c.patches[0].address, 0xA0012340u);
         EXPECT_EQ(c.patches[0].note, "");
       }},
      {"vsync query ignored without the five", doc("", "", "[load_accel.vsync_query]\nevent_horizon_any = true\nevent_horizon_sites = [\"0x1\"]\n"),
       [](const GameConfig& c) {
         EXPECT_FALSE(c.vsync_query_event_horizon_any);
         EXPECT_TRUE(c.vsync_query_event_horizon_sites.empty());
       }},
      {"vsync query full",
       doc("", "", "[load_accel.vsync_query]\nfunc = \"0x1\"\ncounter_addr = \"0x2\"\ngpustat_ptr_addr = \"0x3\"\n"
                   "timer1_ptr_addr = \"0x4\"\ntimer1_cache_addr = \"0x5\"\nevent_horizon_sites = [\"0x6\"]\nevent_horizon_any = true\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.vsync_query_timer1_cache_addr, 5u);
         EXPECT_EQ(c.vsync_query_event_horizon_sites, (std::vector<uint32_t>{6}));
         EXPECT_TRUE(c.vsync_query_event_horizon_any);
       }},
      {"netplay", doc("", "", "[netplay]\nlocal_viewport = \"Vertical_Split\"\nlocal_viewport_aspect = \"ADAPTIVE\"\n"
                              "required_leadout_lba = 0\nrequired_disc_fp = \"AB\"\nrequired_tracks = -3\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.local_viewport, "vertical_split");
         EXPECT_EQ(c.local_viewport_aspect, "adaptive");
         EXPECT_TRUE(c.has_required_leadout_lba);
         EXPECT_EQ(c.required_leadout_lba, 0u);
         EXPECT_EQ(c.required_disc_fp, "ab");
         EXPECT_EQ(c.required_tracks, -3);
       }},
      {"widescreen plain",
       doc("", "", "[widescreen]\nsprite_anchor_addr = \"0x0\"\nnw_left_hud_packet_lo = \"0x10\"\nnw_left_hud_packet_hi = \"0x11\"\n"
                   "nw_textured_edge_scale = 400\nnative_wide = false\noffer = false\n[video]\noffer_vulkan = true\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.nw_left_hud_packet_hi, 0x11u);
         EXPECT_EQ(c.nw_textured_edge_scale, 400);
         EXPECT_FALSE(c.native_wide);
         EXPECT_FALSE(c.widescreen_offer);
         EXPECT_TRUE(c.offer_vulkan);
         EXPECT_TRUE(c.runtime.offer_vulkan);
       }},
      {"cull lists and keep/angle at one address",
       doc("", "", "[widescreen.cull]\nbias_sites = [\"0x3\", \"0x1\", \"0x3\"]\nscreen_w_imms = [\"0x180\"]\nguard_pixels = 256\n"
                   "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x28A20010\"\nresult = 0\n"
                   "[[widescreen.cull.keep]]\naddress = \"0x80040004\"\nexpected = \"0x0085102B\"\nresult = 1\n"
                   "[[widescreen.cull.angle]]\naddress = \"0x80040000\"\nexpected = \"0x24020100\"\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.cull_bias_sites, (std::vector<uint32_t>{3, 1, 3}));
         EXPECT_EQ(c.screen_w_imms, (std::vector<uint32_t>{0x180}));
         EXPECT_EQ(c.screen_h_imms, (std::vector<uint32_t>{224, 241}));
         EXPECT_EQ(c.cull_guard_pixels, 256u);
         EXPECT_EQ(c.cull_keep_sites.size(), 2u);
         EXPECT_EQ(c.cull_angle_sites.size(), 1u);
       }},
      {"aspect cone defaults",
       doc("", "", "[widescreen.cull.aspect_cone]\nforward_addr = \"0x80100000\"\nobject_type_offset = 4\nobject_reg = 4\n"
                   "x_reg = 5\nz_reg = 6\ny_reg = 7\nhysteresis_pixels = \"lenient\"\n"
                   "queue_count_addrs = [\"0x10\", \"0x12\", \"0x14\"]\nqueue_capacities = [16, 16, 16]\n"
                   "queue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n"
                   "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\nexpected = \"0x28A20100\"\n"
                   "queue_guard = 3\n"
                   "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040008\"\nexpected = \"0x0085102A\"\n"
                   "cosine_threshold = 900\nx_reg = 9\nqueue_guard = false\n"),
       [](const GameConfig& c) {
         ASSERT_EQ(c.aspect_cone_sites.size(), 2u);
         EXPECT_EQ(c.aspect_cone_hysteresis_pixels, 0u);
         EXPECT_EQ(c.aspect_cone_sites[0].cosine_threshold, 256);
         EXPECT_EQ(c.aspect_cone_sites[0].y_reg, 7);
         EXPECT_TRUE(c.aspect_cone_sites[0].queue_guard);
         EXPECT_EQ(c.aspect_cone_sites[1].cosine_threshold, 900);
         EXPECT_EQ(c.aspect_cone_sites[1].x_reg, 9);
         EXPECT_FALSE(c.aspect_cone_sites[1].queue_guard);
         EXPECT_EQ(c.aspect_cone_queue_capacities[2], 16u);
       }},
      {"bg2d", doc("", "", "[widescreen.bg2d]\nring_cols = 128\nlayer_base = \"0x80000000\"\ninit_func = \"0x80050000\"\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.bg2d_ring_cols, 128u);
         EXPECT_EQ(c.bg2d_layer_base, 0x80000000u);
         EXPECT_EQ(c.bg2d_ring_base, 0x800A21B8u);
         EXPECT_EQ(c.bg2d_init_func, 0x80050000u);
       }},
      {"backdrop and dome", doc("", "", "[widescreen.backdrop]\nx_sites = [\"0x5\"]\n[widescreen.dome]\ncall_sites = [\"0x6\", \"0x6\"]\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.backdrop_x_sites, (std::vector<uint32_t>{5}));
         EXPECT_EQ(c.dome_call_sites, (std::vector<uint32_t>{6, 6}));
       }},
      {"localization precedence",
       doc("", "", "[localization]\nlanguage = \"fr\"\ndefault = \"de\"\nlanguages = [{code = \"en\"}, {label = \"x\"}, {code = \"ja\", label = \"JP\"}]\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.runtime.language, "de");
         ASSERT_EQ(c.runtime.languages.size(), 2u);
         EXPECT_EQ(c.runtime.languages[0].label, "en");
         EXPECT_EQ(c.runtime.languages[1].label, "JP");
       }},
      {"runtime language wins", doc("", "", "[localization]\ndefault = \"de\"\n[runtime]\nlanguage = \"pt\"\n"),
       [](const GameConfig& c) { EXPECT_EQ(c.runtime.language, "pt"); }},
      {"runtime keys",
       doc("", "", "[runtime]\ncontroller = \"DualShock\"\nmemcard_dir = \"cards\"\noverlay_region_floor = \"0x80010000\"\n"
                   "overlay_autocompile_cmd = \"\"\noverlay_capture_persist_dir = \"a/./b\"\nturbo_loads = false\n"),
       [this](const GameConfig& c) {
         EXPECT_EQ(c.runtime.controller, "dualshock");
         EXPECT_EQ(c.runtime.memcard_dir, dir_ / "cards");
         EXPECT_TRUE(c.runtime.has_overlay_region_floor);
         EXPECT_EQ(c.runtime.overlay_region_floor, 0x80010000u);
         EXPECT_FALSE(c.runtime.has_overlay_autocompile_cmd);
         EXPECT_TRUE(c.runtime.has_turbo_loads);
       }},
      {"timing block", doc("", "", "[tolvane_timing]\n"),
       [](const GameConfig& c) {
         EXPECT_TRUE(c.runtime.has_timing_block);
         EXPECT_EQ(c.runtime.timing_mode, "stock");
       }},
      {"video keys",
       doc("", "", "[video]\nwindow_width = 7680\nscanline_strength = 1.5\nvsync = \"vsync\"\nframe_interpolation_fps = 240\n"
                   "aspect_ratio = \" 32:9\"\npgxp_tolerance = 2.0\nfmv_skip_movie_id = 4294967297\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.runtime.window_width, 7680u);
         EXPECT_EQ(c.runtime.scanline_strength, 1.0);
         EXPECT_EQ(c.runtime.vsync, 1);
         EXPECT_EQ(c.runtime.frame_interpolation_fps, 240);
         EXPECT_EQ(c.runtime.aspect_width, 32);
         EXPECT_EQ(c.runtime.fmv_skip_movie_id, 1u);
       }},
      {"controller order", doc("", "", "[controller]\np1_analog = true\ndefault_mode = \"digital\"\np2_mode = \"turbo\"\np1_device = \"\"\n"),
       [](const GameConfig& c) {
         EXPECT_EQ(c.runtime.p1_mode, 2);
         EXPECT_EQ(c.runtime.p2_mode, 1);
         EXPECT_TRUE(c.runtime.has_pad_modes);
         EXPECT_FALSE(c.runtime.has_p1_device);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameConfig g;
    try {
      g = load_game_config(write(c.text));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    c.check(g);
  }
}

TEST(AspectRatio, Limits) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"4:3", true},  {"32:9", true},  {"16:9", true},  {" 16:9", true}, {"5:4", false},
               {"33:9", false}, {"100:50", false}, {"16 :9", false}, {"16:9x", false}, {"169", false},
               {"16:", false},  {":9", false},    {"0:1", false},   {"-4:3", false}};
  for (const auto& c : cases) {
    int w = -7, h = -7;
    EXPECT_EQ(parse_aspect_ratio(c.text, w, h), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(w, -7) << c.text;
    }
  }
}

TEST(PadModes, GameAndSettingsForms) {
  EXPECT_EQ(pad_mode_from_string("Analog", 1), 1);
  EXPECT_EQ(pad_mode_from_string("DIGITAL", 1), 2);
  EXPECT_EQ(pad_mode_from_string("turbo", 1), 1);
  EXPECT_THROW(pad_mode_from_string("HYBRID", 1), std::runtime_error);
  EXPECT_EQ(pad_mode_from_settings_string("Hybrid", 2), 1);
  EXPECT_EQ(pad_mode_from_settings_string("banana", 1), 1);
  EXPECT_STREQ(pad_mode_to_string(2), "digital");
  EXPECT_STREQ(pad_mode_to_string(7), "analog");
}

TEST(DeriveOutStem, Suffixes) {
  EXPECT_EQ(derive_out_stem("GAME.BIN"), "GAME");
  EXPECT_EQ(derive_out_stem("game.Exe"), "game");
  EXPECT_EQ(derive_out_stem("game.bin.bin"), "game.bin");
  EXPECT_EQ(derive_out_stem("game.iso"), "game.iso");
  EXPECT_EQ(derive_out_stem(".exe"), "");
  EXPECT_EQ(derive_out_stem("bin"), "bin");
}

}  // namespace
