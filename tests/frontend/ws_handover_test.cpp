// The [widescreen] block of game.toml on its way to the engine: a guest cull
// compare at a site the file names is widened only with widescreen on, and
// start-up hands every entry to its setter in the engine's order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "frontend/config_handover.h"
#include "frontend/ws_setters.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/runtime/widescreen/ws_fixture.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

const char* kGameHead =
    "[game]\nname = \"Synthetic\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n";

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// ---- the guest cull compare ------------------------------------------------

void interp_only_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, nullptr, 0); }
void interp_only_call(CPUState* ctx, uint32_t pc, uint32_t ret) { psx_dispatch_impl_table(ctx, pc, ret, nullptr, 0); }
const PsxBiosBackend kInterpOnly = {nullptr, interp_only_dispatch, interp_only_call, nullptr, 0};

class WsGuestCull : public interp_test::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ws_test::reset_engine();
    bin_ = test_support::guest_binary("ws_cull");
    ASSERT_GE(bin_.size(), 64u);
  }
  void TearDown() override {
    ws_test::reset_engine();
    gpu_ws_set_full_2d(0);
    InterpTest::TearDown();
  }
  // The program's one SLTI against 320, as a guest address.
  uint32_t site() const {
    uint32_t found = 0;
    int n = 0;
    for (size_t i = 0; i + 4 <= bin_.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, bin_.data() + i, 4);
      if ((w >> 26) == 0x0A && (w & 0xFFFF) == 320) {
        found = 0x80010000u + uint32_t(i);
        n++;
      }
    }
    return n == 1 ? found : 0;
  }
  std::vector<uint32_t> run_program() {
    std::memcpy(memory_get_ram_ptr() + 0x10000, bin_.data(), bin_.size());
    const PsxBiosBackend* prev = psx_bios_active;
    psx_bios_active = &kInterpOnly;
    const bool reached = run_to(0x80010000u, test_support::guest_exit_pc(bin_), 200000);
    psx_bios_active = prev;
    EXPECT_TRUE(reached);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 8; i++) out.push_back(ram_word(0x801F0000u + 4 * i));
    return out;
  }
  std::vector<uint8_t> bin_;
};

TEST_F(WsGuestCull, TheNamedSiteIsWidenedOnlyWithWidescreenOn) {
  const uint32_t at = site();
  ASSERT_NE(at, 0u) << "exactly one SLTI against 320 in the program";
  const fs::path dir = test_support::temp_dir();
  write_text(dir / "game.toml", std::string(kGameHead) + "[recompiler]\nseeds = \"s\"\n[widescreen]\nfull_2d = true\n" +
                                    "[widescreen.cull]\nslti_sites = [\"" + hex(at) + "\"]\n");
  handover_widescreen(TessarinV4::load_game_config(dir / "game.toml"));

  // X: -60, 0, 319, 320, 340, 372, 373, 400. The game keeps X < 320; at 16:9
  // the margin of 53 keeps X < 373.
  const std::vector<uint32_t> own = {1, 1, 1, 0, 0, 0, 0, 0};
  const std::vector<uint32_t> widened = {1, 1, 1, 1, 1, 1, 0, 0};
  EXPECT_EQ(run_program(), own) << "widescreen off";
  gpu_ws_configure(16, 9, 0, 0, 1);
  ASSERT_EQ(psx_ws_x_margin(), 53);
  EXPECT_EQ(run_program(), widened) << "widescreen on";
  gpu_ws_configure(4, 3, 0, 0, 0);
  EXPECT_EQ(run_program(), own) << "widescreen off again";

  // A site the file does not name keeps the game's answer with widescreen on.
  write_text(dir / "game.toml", std::string(kGameHead) + "[recompiler]\nseeds = \"s\"\n[widescreen]\nfull_2d = true\n");
  handover_widescreen(TessarinV4::load_game_config(dir / "game.toml"));
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(run_program(), own) << "no site named";
}

// ---- the hand-over order -----------------------------------------------------

std::vector<std::string>* s_log = nullptr;

std::string list(const uint32_t* p, int n) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += (i ? "," : "") + hex(p[i]);
  return s + "]";
}
template <typename T>
std::string ints(const T* p, int n) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(int(p[i]));
  return s + "]";
}
void rec(std::string line) { s_log->push_back(std::move(line)); }
std::string on(int v) { return " " + std::to_string(v); }

// Recorders in place of every engine setter; each logs its name and arguments.
WidescreenSetters recorders() {
  WidescreenSetters r{};
  r.auto_ui_squash = [](int v) { rec("auto_ui_squash" + on(v)); };
  r.full_2d = [](int v) { rec("full_2d" + on(v)); };
  r.bg2d_configure = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                        uint32_t h) {
    const uint32_t all[] = {a, b, c, d, e, f, g, h};
    rec("bg2d_configure " + list(all, 8));
  };
  r.gte_game_mode = [](int v) { rec("gte_game_mode" + on(v)); };
  r.precise_nclip = [](int v) { rec("precise_nclip" + on(v)); };
  r.gameplay_state_gate = [](uint32_t a, const uint32_t* v, int n) {
    rec("gameplay_state_gate " + hex(a) + " " + list(v, n));
  };
  r.nw_hud_corners = [](int v) { rec("nw_hud_corners" + on(v)); };
  r.nw_left_hud_packet_range = [](uint32_t lo, uint32_t hi) {
    rec("nw_left_hud_packet_range " + hex(lo) + " " + hex(hi));
  };
  r.nw_backdrop = [](int v) { rec("nw_backdrop" + on(v)); };
  r.nw_flat_backdrop = [](int v) { rec("nw_flat_backdrop" + on(v)); };
  r.nw_phase_backdrop = [](int v) { rec("nw_phase_backdrop" + on(v)); };
  r.nw_textured_edges = [](int v, int pct) { rec("nw_textured_edges" + on(v) + on(pct)); };
  r.wide_fast = [](int v) { rec("wide_fast" + on(v)); };
  r.signed_x_bound_sites = [](const uint32_t* a, const uint32_t* e, int n) {
    rec("signed_x_bound_sites " + list(a, n) + " " + list(e, n));
  };
  r.clear_reveal = [](int v) { rec("clear_reveal" + on(v)); };
  r.cull_guard_pixels = [](int v) { rec("cull_guard_pixels" + on(v)); };
  r.activation_guard_pixels = [](int v) { rec("activation_guard_pixels" + on(v)); };
  r.explicit_cull_sites = [](const uint32_t* b, int bn, const uint32_t* s, int sn, const uint32_t* g, int gn) {
    rec("explicit_cull_sites " + list(b, bn) + " " + list(s, sn) + " " + list(g, gn));
  };
  r.slti_lower_cull_sites = [](const uint32_t* s, int n) { rec("slti_lower_cull_sites " + list(s, n)); };
  r.negsub_cull_sites = [](const uint32_t* s, int n) { rec("negsub_cull_sites " + list(s, n)); };
  r.vxrange_cull_sites = [](const uint32_t* s, int n) { rec("vxrange_cull_sites " + list(s, n)); };
  r.depth_cull_sites = [](const uint32_t* s, int n) { rec("depth_cull_sites " + list(s, n)); };
  r.plane_nx_sites = [](const uint32_t* s, int n) { rec("plane_nx_sites " + list(s, n)); };
  r.xclip_load_sites = [](const uint32_t* s, int n) { rec("xclip_load_sites " + list(s, n)); };
  r.cull_keep_sites = [](const uint32_t* a, const uint32_t* e, const int32_t* res, int n) {
    rec("cull_keep_sites " + list(a, n) + " " + list(e, n) + " " + ints(res, n));
  };
  r.angle_sites = [](const uint32_t* a, const uint32_t* e, int n) {
    rec("angle_sites " + list(a, n) + " " + list(e, n));
  };
  r.aspect_cone = [](const uint32_t* a, const uint32_t* e, const int32_t* cos, const uint8_t* obj, const uint8_t* x,
                     const uint8_t* z, const uint8_t* y, const uint8_t* qg, int n, uint32_t fwd, uint32_t off,
                     uint32_t hyst, uint32_t reserve, const uint32_t* counts, const uint32_t* caps,
                     const uint32_t* masks) {
    rec("aspect_cone " + list(a, n) + " " + list(e, n) + " " + ints(cos, n) + " " + ints(obj, n) + " " + ints(x, n) +
        " " + ints(z, n) + " " + ints(y, n) + " " + ints(qg, n) + " " + hex(fwd) + " " + hex(off) + on(int(hyst)) +
        on(int(reserve)) + " " + list(counts, 3) + " " + ints(caps, 3) + " " + list(masks, 3));
  };
  r.dome_sites = [](const uint32_t* s, int n) { rec("dome_sites " + list(s, n)); };
  r.auto_hooks = [](int x, int b) { rec("auto_hooks" + on(x) + on(b)); };
  r.cull_imms = [](const uint32_t* w, int wn, const uint32_t* h, int hn) {
    rec("cull_imms " + list(w, wn) + " " + list(h, hn));
  };
  r.backdrop_sites = [](const uint32_t* s, int n) { rec("backdrop_sites " + list(s, n)); };
  return r;
}

// Every [widescreen] entry set, each to a value of its own.
const char* kWidescreen = R"([widescreen]
auto_ui_squash = true
full_2d = true
gte_game_mode = true
precise_nclip = true
gameplay_state_addr = "0x800A0000"
gameplay_state_values = ["0x3", "0x5"]
native_wide = true
nw_hud_corners = true
nw_left_hud_packet_lo = "0x80100000"
nw_left_hud_packet_hi = "0x80100400"
nw_backdrop = true
nw_flat_backdrop = true
nw_phase_backdrop = true
nw_textured_edges = true
nw_textured_edge_scale = 150
nw_full_mirror = true
clear_reveal = true
[[widescreen.signed_x_bound]]
address = "0x80012000"
expected = "0x3C010140"
[widescreen.cull]
bias_sites = ["0x80012100"]
slti_sites = ["0x80012104", "0x80012108"]
range_sites = ["0x8001210C"]
slti_lower_sites = ["0x80012110"]
negsub_sites = ["0x80012114"]
vxrange_sites = ["0x80012118"]
depth_sites = ["0x8001211C"]
plane_nx_sites = ["0x80012120"]
xclip_load_sites = ["0x80012124"]
guard_pixels = 4
activation_guard_pixels = 6
screen_w_imms = ["0x140", "0x141"]
screen_h_imms = ["0xF0"]
auto_screen_x = true
auto_backdrop = true
[[widescreen.cull.keep]]
address = "0x80012200"
expected = "0x28420140"
result = 1
[[widescreen.cull.angle]]
address = "0x80012204"
expected = "0x24020200"
[widescreen.cull.aspect_cone]
forward_addr = "0x800B0000"
object_type_offset = 12
object_reg = 4
x_reg = 5
z_reg = 6
y_reg = 7
hysteresis_pixels = 8
queue_reserve = 2
queue_count_addrs = ["0x800B0010", "0x800B0012", "0x800B0014"]
queue_capacities = [16, 32, 48]
queue_type_masks = ["0x1", "0x2", "0x4"]
[[widescreen.cull.aspect_cone.sites]]
address = "0x80012300"
expected = "0x28A20100"
cosine_threshold = 300
x_reg = 9
queue_guard = false
[widescreen.bg2d]
layer_base = "0x800C0000"
ring_base = "0x800C1000"
map_size_addr = "0x800C2000"
layer_stride_addr = "0x800C2004"
ring_cols = 64
layer_count = 3
layer_struct_stride = 40
packet_cap = 500
[widescreen.backdrop]
x_sites = ["0x80012400", "0x80012404"]
[widescreen.dome]
call_sites = ["0x80012500"]
)";

// What the engine gets from kWidescreen, in its order.
const std::vector<std::string> kExpected = {
    "auto_ui_squash 1",
    "full_2d 1",
    "bg2d_configure [0x800C0000,0x800C1000,0x800C2000,0x800C2004,0x40,0x3,0x28,0x1F4]",
    "gte_game_mode 1",
    "precise_nclip 1",
    "gameplay_state_gate 0x800A0000 [0x3,0x5]",
    "nw_hud_corners 1",
    "nw_left_hud_packet_range 0x80100000 0x80100400",
    "nw_backdrop 1",
    "nw_flat_backdrop 1",
    "nw_phase_backdrop 1",
    "nw_textured_edges 1 150",
    "wide_fast 0",
    "signed_x_bound_sites [0x80012000] [0x3C010140]",
    "clear_reveal 1",
    "cull_guard_pixels 4",
    "activation_guard_pixels 6",
    "explicit_cull_sites [0x80012100] [0x80012104,0x80012108] [0x8001210C]",
    "slti_lower_cull_sites [0x80012110]",
    "negsub_cull_sites [0x80012114]",
    "vxrange_cull_sites [0x80012118]",
    "depth_cull_sites [0x8001211C]",
    "plane_nx_sites [0x80012120]",
    "xclip_load_sites [0x80012124]",
    "cull_keep_sites [0x80012200] [0x28420140] [1]",
    "angle_sites [0x80012204] [0x24020200]",
    "aspect_cone [0x80012300] [0x28A20100] [300] [4] [9] [6] [7] [0] 0x800B0000 0xC 8 2 "
    "[0x800B0010,0x800B0012,0x800B0014] [16,32,48] [0x1,0x2,0x4]",
    "dome_sites [0x80012500]",
    "auto_hooks 1 1",
    "cull_imms [0x140,0x141] [0xF0]",
    "backdrop_sites [0x80012400,0x80012404]",
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

class WsHandover : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::temp_dir(); }
  void TearDown() override { g_widescreen_setters = widescreen_engine_setters(); }
  fs::path dir_;
};

TEST_F(WsHandover, EmptyListsAndImmediatesAreNotHandedOver) {
  std::vector<std::string> log;
  s_log = &log;
  g_widescreen_setters = recorders();
  write_text(dir_ / "game.toml", std::string(kGameHead) + "[recompiler]\nseeds = \"s\"\n[widescreen]\n"
                                                          "[widescreen.cull]\nscreen_w_imms = []\nscreen_h_imms = []\n");
  handover_widescreen(TessarinV4::load_game_config(dir_ / "game.toml"));
  s_log = nullptr;
  // Every setter but the two that only take non-empty lists.
  ASSERT_EQ(log.size(), kExpected.size() - 2);
  for (const auto& line : log) {
    EXPECT_NE(line.rfind("cull_imms", 0), 0u) << line;
    EXPECT_NE(line.rfind("backdrop_sites", 0), 0u) << line;
  }
  EXPECT_EQ(log[12], "wide_fast 1") << "no full mirror: the fast wide path";
}

// The whole program start-up with recorders in place of the engine: every
// setter is reached once, in the engine's order, with the file's values.
TEST_F(WsHandover, StartUpHandsEveryEntryToItsSetterInOrder) {
  fs::create_directories(dir_ / "iso");
  fs::create_directories(dir_ / "cards");
  write_text(dir_ / "iso" / "README.TXT", "not a game\n");
  const std::string mk = "genisoimage -quiet -o '" + (dir_ / "disc.iso").string() + "' '" + (dir_ / "iso").string() +
                         "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  write_text(dir_ / "game.toml", std::string(kGameHead) + "discs = [\"disc.iso\"]\n[recompiler]\nseeds = \"s\"\n" +
                                     kWidescreen);
  const SyntheticBios bios = make_synthetic_bios(dir_);
  const std::vector<std::string> args = {"--headless", "--bios",  bios.image.string(), "--memcard-dir",
                                         (dir_ / "cards").string(), "--game", "game.toml"};
  ProcResult r = run_startup_child(args, dir_, [bios] {
    register_synthetic_backend(bios);
    s_log = new std::vector<std::string>;
    g_widescreen_setters = recorders();
    std::atexit([] {
      std::string text;
      for (const auto& line : *s_log) text += line + "\n";
      write_text(fs::absolute("setters.txt"), text);
    });
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines_of(read_text(dir_ / "setters.txt")), kExpected);
}

}  // namespace
