// Netplay, rollback, lobby and rewind interfaces: settings, pad helpers and
// the offline answers every caller relies on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "platform/switches.h"
#include "state/psx_lobby_client.h"
#include "state/psx_netplay.h"
#include "state/psx_netplay_rb.h"
#include "state/psx_rewind.h"

namespace {

const char* const kNetVars[] = {"PSX_NETPLAY", "PSX_NET_SLOT",     "PSX_NET_SLOTS", "PSX_NET_INPUT_PLAYER",
                                "PSX_NET_DELAY", "PSX_NET_PREDICTION", "PSX_NET_FORCE_TURN", "PSX_NET_TRANSPORT",
                                "PSX_NET_MODE",  "PSX_NET_SESSION_ID", "PSX_NET_BIND",  "PSX_NET_PEER",
                                "PSX_NET_LOBBY_URL"};

class NetplayEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* v : kNetVars) unsetenv(v);
    psx_switches_reload();
  }
  NetplayConfig with_env(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const char* v : kNetVars) unsetenv(v);
    for (const auto& [k, v] : vars) setenv(k, v, 1);
    psx_switches_reload();
    NetplayConfig c;
    std::memset(&c, 0x5A, sizeof c);
    psx_netplay_config_defaults(&c);
    psx_netplay_apply_env(&c);
    return c;
  }
};

TEST_F(NetplayEnv, DefaultsAndOverrides) {
  NetplayConfig c = with_env({});
  EXPECT_EQ(c.enabled, 0);
  EXPECT_EQ(c.slot, 0);
  EXPECT_EQ(c.slots, 2);
  EXPECT_EQ(c.input_player, -1);
  EXPECT_EQ(c.delay, 2);
  EXPECT_EQ(c.prediction, 4);
  EXPECT_EQ(c.force_turn, 0);
  EXPECT_EQ(c.transport, 0);
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.session_id, 1u);
  EXPECT_STREQ(c.bind, "0.0.0.0:7777");
  EXPECT_STREQ(c.peer, "");

  struct Case {
    const char* var;
    const char* value;
    std::function<bool(const NetplayConfig&)> expect;
  } cases[] = {
      {"PSX_NETPLAY", "0", [](const NetplayConfig& c) { return c.enabled == 0; }},
      {"PSX_NETPLAY", "yes", [](const NetplayConfig& c) { return c.enabled == 1; }},
      {"PSX_NETPLAY", "", [](const NetplayConfig& c) { return c.enabled == 0; }},
      {"PSX_NET_MODE", "rb", [](const NetplayConfig& c) { return c.mode == 1; }},
      {"PSX_NET_MODE", "rollback", [](const NetplayConfig& c) { return c.mode == 1; }},
      {"PSX_NET_MODE", "Rollback", [](const NetplayConfig& c) { return c.mode == 0; }},
      {"PSX_NET_TRANSPORT", "Ice", [](const NetplayConfig& c) { return c.transport == 0; }},
      {"PSX_NET_TRANSPORT", "ICE", [](const NetplayConfig& c) { return c.transport == 1; }},
      {"PSX_NET_TRANSPORT", "lan", [](const NetplayConfig& c) { return c.transport == 2; }},
      {"PSX_NET_DELAY", "-3", [](const NetplayConfig& c) { return c.delay == -3; }},
      {"PSX_NET_DELAY", "", [](const NetplayConfig& c) { return c.delay == 2; }},
      {"PSX_NET_SESSION_ID", "4000000000", [](const NetplayConfig& c) { return c.session_id == 4000000000u; }},
      {"PSX_NET_FORCE_TURN", "1", [](const NetplayConfig& c) { return c.force_turn == 1; }},
      {"PSX_NET_PEER", "10.0.0.2:7777", [](const NetplayConfig& c) { return std::string(c.peer) == "10.0.0.2:7777"; }},
  };
  for (const auto& k : cases) EXPECT_TRUE(k.expect(with_env({{k.var, k.value}}))) << k.var << "=" << k.value;

  const std::string long_bind(70, 'b');
  c = with_env({{"PSX_NET_BIND", long_bind.c_str()}});
  EXPECT_EQ(std::string(c.bind), long_bind.substr(0, 63));
  psx_netplay_config_defaults(nullptr);
  psx_netplay_apply_env(nullptr);
}

TEST(Netplay, PadNormalisation) {
  PsxNetPad pad{0xFFFF, {151, 152, 104, 105}, 1, 0};
  psx_netplay_normalize_pad(&pad);
  EXPECT_EQ(pad.present, 1);
  EXPECT_EQ(pad.sticks[0], 0x80);
  EXPECT_EQ(pad.sticks[1], 152);
  EXPECT_EQ(pad.sticks[2], 104);
  EXPECT_EQ(pad.sticks[3], 0x80);
  PsxNetPad digital{0xFFFF, {0, 255, 10, 200}, 0, 0};
  psx_netplay_normalize_pad(&digital);
  for (uint8_t s : digital.sticks) EXPECT_EQ(s, 0x80);
  psx_netplay_normalize_pad(nullptr);
}

// What the rest of the program relies on while netplay cannot run: it never
// starts or becomes active, pads stay with the local player, rewind stays
// closed, and the text writers never overrun the caller's buffer.
TEST(Netplay, OfflineAnswers) {
  NetplayConfig cfg;
  psx_netplay_config_defaults(&cfg);
  cfg.enabled = 1;
  EXPECT_NE(psx_netplay_start(&cfg), 0) << "a start request is refused";
  EXPECT_EQ(psx_netplay_active(), 0);
  EXPECT_EQ(psx_netplay_is_resimulating(), 0);
  EXPECT_EQ(psx_netplay_rb_active(), 0);
  uint16_t buttons = 0;
  EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
  EXPECT_EQ(buttons, 0xFFFF) << "no remote button is pressed";
  EXPECT_EQ(psx_netplay_release_pads(), 0);
  EXPECT_EQ(psx_rewind_enabled(), 0);
  EXPECT_EQ(psx_rewind_toggle(), 0);
  int w = 5, h = 5;
  const uint32_t* img = reinterpret_cast<const uint32_t*>(&w);
  EXPECT_EQ(psx_rewind_overlay_image(&img, &w, &h), 0);
  EXPECT_EQ(img, nullptr);

  char one[1] = {'x'};
  psx_netplay_admit_wait_info(one, 1, nullptr, nullptr);
  EXPECT_EQ(one[0], '\0');
  char three[4] = {'x', 'x', 'x', 'x'};
  int a = 3, b = 3;
  psx_netplay_admit_wait_info(three, 3, &a, &b);
  EXPECT_EQ(three[3], 'x') << "nothing past the given size";
  EXPECT_LT(std::strlen(three), 3u);
  char bios[16];
  EXPECT_EQ(psx_lobby_settle_session_bios(bios, 8), -1) << "a buffer too small for the answer is refused";
  EXPECT_EQ(psx_lobby_settle_session_bios(nullptr, 16), -1);
}

TEST_F(NetplayEnv, LobbyUrl) {
  with_env({});
  const std::string builtin = psx_lobby_default_url();
  EXPECT_EQ(builtin.rfind("wss://", 0), 0u);
  with_env({{"PSX_NET_LOBBY_URL", "ws://127.0.0.1:9000"}});
  EXPECT_STREQ(psx_lobby_default_url(), "ws://127.0.0.1:9000");
  with_env({{"PSX_NET_LOBBY_URL", ""}});
  EXPECT_EQ(std::string(psx_lobby_default_url()), builtin);
}

class StartTrace : public ::testing::Test {
 protected:
  void SetUp() override { set(nullptr); }
  void TearDown() override { set(nullptr); }
  void set(const char* consumer) {
    if (consumer)
      setenv("PSX_START_CONSUMER", consumer, 1);
    else
      unsetenv("PSX_START_CONSUMER");
    unsetenv("PSX_START_BISECT");
    psx_switches_reload();
    psx_start_trace_reset_for_test();
  }
};

TEST_F(StartTrace, ConsumerLinesAndEdges) {
  set("1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_start_consumer_enabled(), 1);
  psx_start_consumer_note(0, 10, 0xFFFF);  // first note: "-"
  psx_start_consumer_note(0, 10, 0xFFFF);  // same tick, same state: no line
  psx_start_consumer_note(0, 10, 0xFFF7);  // pressed within the tick
  psx_start_consumer_note(0, 11, 0xFFF7);  // new tick, unchanged
  psx_start_consumer_note(0, 12, 0xFFFF);  // released
  psx_start_consumer_note(2, 12, 0xFFFF);  // other slots are ignored
  EXPECT_EQ(psx_start_consumer_offline_frame(), 1u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tessarin: start-consumer ON (PSX_START_CONSUMER=1"), std::string::npos);
  EXPECT_NE(err.find("n=1 mode=offline sim=10 slot=0 start=0 edge=- buttons=ffff"), std::string::npos) << err;
  EXPECT_NE(err.find("n=2 mode=offline sim=10 slot=0 start=1 edge=\u2193 buttons=fff7"), std::string::npos) << err;
  EXPECT_NE(err.find("n=3 mode=offline sim=11 slot=0 start=1 edge=-"), std::string::npos) << err;
  EXPECT_NE(err.find("n=4 mode=offline sim=12 slot=0 start=0 edge=\u2191"), std::string::npos) << err;
  EXPECT_EQ(err.find("n=5"), std::string::npos);
}

TEST_F(StartTrace, SwitchesNeedAFlagWord) {
  set("2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_start_consumer_enabled(), 0);
  psx_start_consumer_note(0, 1, 0xFFFF);
  EXPECT_EQ(psx_start_consumer_offline_frame(), 0u);
  setenv("PSX_START_BISECT", "1", 1);
  psx_switches_reload();
  psx_start_bisect_log("sdl", 3, -1, 1, 0, 1, 1, 0, 0);
  EXPECT_EQ(psx_start_bisect_enabled(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("start-consumer"), std::string::npos);
  EXPECT_NE(err.find("tessarin: start-bisect n=1 mode=offline path=sdl wall_ms="), std::string::npos) << err;
  EXPECT_NE(err.find(" sim=3 sdl=na cap=1 deb=0 sio=1 latch=1 tip_hold=0 resim=0\n"), std::string::npos) << err;
  unsetenv("PSX_START_BISECT");
}

}  // namespace
