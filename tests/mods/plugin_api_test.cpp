// Plugin registries and the plugin interface, with plugins defined here and a
// plan installed in the runtime record by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/gpu_mod_hooks.h"
#include "mods/mod_plugin_api.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/memory.h"
#include "tests/support/core_machine.h"

namespace {

using namespace TessarinV4;

struct Seen {
  std::string what;
  std::string package;
  std::string resource;
};
std::vector<Seen> g_seen;

void record(const char* what) {
  const auto* p = mod_runtime_state().current_plugin;
  char path[64];
  const int found = psx_mod_current_resource_path("art", path, sizeof path);
  g_seen.push_back({what, p ? p->package_id + "/" + p->feature_id : "none", found ? path : "-"});
}
void alpha_activate() { record("alpha activate"); }
void alpha_vblank() { record("alpha vblank"); }
void beta_activate() { record("beta activate"); }

std::vector<std::pair<uint32_t, uint32_t>> g_entries;
void entry_a(uint32_t* regs, uint32_t pc) {
  g_entries.push_back({pc, regs[4]});
  regs[2] = 0x1234;
}
void entry_b(uint32_t* regs, uint32_t pc) { g_entries.push_back({pc | 1, regs[2]}); }

struct PluginApi : ::testing::Test {
  void SetUp() override {
    test_support::reset_core();
    mod_clear_plugins_for_tests();
    function_entry_plugins().clear();
    auto& s = mod_runtime_state();
    s = RuntimeMods();
    g_seen.clear();
    g_entries.clear();
  }
  void TearDown() override {
    mod_clear_plugins_for_tests();
    function_entry_plugins().clear();
    mod_runtime_state() = RuntimeMods();
  }
  // A plan with plugins beta (pkg/b) then alpha (pkg/a), and a resource of pkg/a.
  void install_plan() {
    auto& s = mod_runtime_state();
    ModPackage p;
    p.id = "pkg";
    p.version = "1.0.0";
    ModFeature a;
    a.id = "a";
    p.feature = {a};
    ModOption speed;
    speed.feature = "a";
    speed.id = "speed";
    speed.default_value = "12345";
    p.option = {speed};
    s.manager.catalog["pkg"]["1.0.0"] = p;
    s.plan.ok = true;
    s.plan.plugins = {{"beta", "pkg", "b"}, {"alpha", "pkg", "a"}, {"ghost", "pkg", "a"}};
    s.plan.resources = {{"pkg", "b", "art", "/b.png"}, {"pkg", "a", "art", "/a/art.png"}};
    s.initialized = true;
  }
};

TEST_F(PluginApi, RegistrationRules) {
  EXPECT_TRUE(mod_register_activation_plugin("alpha", alpha_activate));
  EXPECT_FALSE(mod_register_activation_plugin("alpha", beta_activate)) << "the first registration stays";
  EXPECT_TRUE(mod_register_vblank_plugin("alpha", alpha_vblank));
  EXPECT_EQ(registered_plugins()["alpha"].activation, alpha_activate);
  for (const std::string& bad : std::vector<std::string>{"Alpha", ".alpha", std::string(97, 'a'), ""}) {
    EXPECT_FALSE(mod_register_activation_plugin(bad, alpha_activate)) << bad;
    EXPECT_FALSE(mod_register_vblank_plugin(bad, alpha_vblank)) << bad;
  }
  EXPECT_FALSE(mod_register_vblank_plugin("beta", nullptr));
  EXPECT_FALSE(psx_mod_register_activation_plugin(nullptr, alpha_activate));
  EXPECT_TRUE(psx_mod_register_activation_plugin("beta", beta_activate));
  EXPECT_TRUE(mod_plugin_registered("alpha"));
  EXPECT_TRUE(mod_plugin_registered("beta"));
  EXPECT_FALSE(mod_plugin_registered("gamma"));
  registered_plugins()["empty"];
  EXPECT_FALSE(mod_plugin_registered("empty")) << "an entry without callbacks is not a plugin";
  mod_invoke_activation_plugin("gamma");  // nothing to call
  mod_invoke_vblank_plugin("beta");

  EXPECT_TRUE(psx_mod_register_function_entry_plugin("Any.Id", 0x80010000u, entry_a)) << "no id rule here";
  EXPECT_FALSE(psx_mod_register_function_entry_plugin("Any.Id", 0x80010000u, entry_b));
  EXPECT_TRUE(psx_mod_register_function_entry_plugin("other", 0x80010000u, entry_b));
  EXPECT_FALSE(psx_mod_register_function_entry_plugin("", 0x80010000u, entry_b));
  EXPECT_FALSE(psx_mod_register_function_entry_plugin(nullptr, 0x80010000u, entry_b));
  EXPECT_FALSE(psx_mod_register_function_entry_plugin("x", 0, entry_b));
  EXPECT_FALSE(psx_mod_register_function_entry_plugin("x", 4, nullptr));
}

TEST_F(PluginApi, CallbacksRunInPlanOrderWithTheirOwnContext) {
  ASSERT_TRUE(mod_register_activation_plugin("alpha", alpha_activate));
  ASSERT_TRUE(mod_register_vblank_plugin("alpha", alpha_vblank));
  ASSERT_TRUE(mod_register_activation_plugin("beta", beta_activate));
  mod_runtime_activate_plugins();
  mod_runtime_on_vblank();
  EXPECT_TRUE(g_seen.empty()) << "no plan installed";

  install_plan();
  mod_runtime_activate_plugins();
  mod_runtime_on_vblank();
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].what, "beta activate");
  EXPECT_EQ(g_seen[0].package, "pkg/b");
  EXPECT_EQ(g_seen[0].resource, "/b.png");
  EXPECT_EQ(g_seen[1].what, "alpha activate");
  EXPECT_EQ(g_seen[1].resource, "/a/art.png");
  EXPECT_EQ(g_seen[2].what, "alpha vblank") << "beta has no vertical-blank callback";
  EXPECT_EQ(mod_runtime_state().current_plugin, nullptr);

  char out[16] = "junk";
  EXPECT_FALSE(psx_mod_current_resource_path("art", out, sizeof out)) << "outside a callback";
  EXPECT_EQ(out[0], 0);
}

TEST_F(PluginApi, FunctionEntryCallbacksMatchTheExactAddress) {
  ASSERT_TRUE(psx_mod_register_function_entry_plugin("a", 0x80010000u, entry_a));
  ASSERT_TRUE(psx_mod_register_function_entry_plugin("b", 0x80010000u, entry_b));
  ASSERT_TRUE(psx_mod_register_function_entry_plugin("c", 0x80020000u, entry_b));
  uint32_t regs[32] = {};
  regs[4] = 77;
  psx_mod_function_entry(regs, 0x00010000u);  // the same function through KUSEG
  psx_mod_function_entry(nullptr, 0x80010000u);
  EXPECT_TRUE(g_entries.empty());
  psx_mod_function_entry(regs, 0x80010000u);
  ASSERT_EQ(g_entries.size(), 2u);
  EXPECT_EQ(g_entries[0], (std::pair<uint32_t, uint32_t>{0x80010000u, 77}));
  EXPECT_EQ(g_entries[1], (std::pair<uint32_t, uint32_t>{0x80010001u, 0x1234})) << "registration order, regs shared";
  EXPECT_EQ(mod_runtime_state().current_plugin, nullptr);
}

TEST_F(PluginApi, OptionValuesNeedAnInstalledPlanAndRoom) {
  char out[8];
  EXPECT_FALSE(psx_mod_option_value("pkg", "a", "speed", out, sizeof out)) << "before the commit";
  install_plan();
  std::memset(out, 'x', sizeof out);
  EXPECT_FALSE(psx_mod_option_value("pkg", "a", "speed", out, 5)) << "exactly the length: no room for the NUL";
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(psx_mod_option_value("pkg", "a", "speed", out, 6));
  EXPECT_STREQ(out, "12345");
  mod_runtime_state().manager.selections["pkg"].features["a"].values["speed"] = "7";
  EXPECT_TRUE(psx_mod_option_value("pkg", "a", "speed", out, sizeof out));
  EXPECT_STREQ(out, "7") << "the current selections";
  EXPECT_FALSE(psx_mod_option_value("pkg", "a", "none", out, sizeof out));
  EXPECT_FALSE(psx_mod_option_value(nullptr, "a", "speed", out, sizeof out));
  EXPECT_FALSE(psx_mod_option_value("pkg", "a", "speed", out, 0));
}

TEST_F(PluginApi, GuestMemoryAndModWindows) {
  psx_mod_write_word(0x80001000u, 0xCAFEF00Du);
  EXPECT_EQ(psx_read_word(0x00001000u), 0xCAFEF00Du) << "through the memory map";
  EXPECT_EQ(psx_mod_read_half(0x80001002u), 0xCAFEu);
  EXPECT_EQ(psx_mod_read_byte(0xA0001000u), 0x0Du);
  psx_mod_write_half(0x80001000u, 0x1111);
  psx_mod_write_byte(0x80001003u, 0x22);
  EXPECT_EQ(psx_mod_read_word(0x80001000u), 0x22FE1111u);
  psx_mod_write_code_word(0x80001004u, 0x03E00008u);
  EXPECT_EQ(psx_mod_read_word(0x80001004u), 0x03E00008u);

  memory_reset_mod_windows();
  const uint32_t a = psx_mod_alloc_guest_memory(8, 16);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(psx_mod_read_word(a), 0u) << "zeroed";
  psx_mod_write_word(a, 0x12345678u);
  EXPECT_EQ(psx_mod_read_word(a), 0x12345678u);
  EXPECT_EQ(psx_mod_alloc_guest_memory(0x200000, 4), 0u) << "larger than the window";
  const uint32_t d = psx_mod_alloc_gpu_dma_memory(4, 4);
  ASSERT_NE(d, 0u);
  psx_mod_write_word(d, 0x600DF00Du);
  EXPECT_EQ(psx_mod_read_word(d), 0x600DF00Du);
  memory_reset_mod_windows();
}

}  // namespace
