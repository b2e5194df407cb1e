// Controller protocol through the port: digital and analog reads,
// configuration mode, the older answer set, rumble mapping and pad state.
#include "sio_fixture.h"

using namespace sio_test;

namespace {

class SioPadTest : public SioTest {
 protected:
  // One whole exchange on a port: select, bytes, deselect.
  std::vector<Answer> on_port(int port, const std::vector<uint8_t>& bytes) {
    select(port ? 0x3003 : 0x1003);
    auto a = exchange(bytes);
    deselect();
    return a;
  }
  // `acked`: how many leading bytes are acknowledged; by default every byte
  // of the reply but the last one.
  void expect_exchange(int port, const std::vector<uint8_t>& sent,
                       const std::vector<uint8_t>& answers, int acked = -1) {
    auto a = on_port(port, sent);
    EXPECT_EQ(bytes_of(a), answers);
    if (acked < 0) acked = static_cast<int>(answers.size()) - 1;
    std::vector<bool> acks(answers.size(), false);
    for (int i = 0; i < acked; ++i) acks[i] = true;
    EXPECT_EQ(acks_of(a), acks);
  }
};

const std::vector<uint8_t> kRead5 = {0x01, 0x42, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kRead9 = {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST_F(SioPadTest, DigitalRead) {
  sio_set_pad_connected(0, 1);
  expect_exchange(0, kRead5, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
  sio_set_pad_state_slot(0, 0xBEEF);
  expect_exchange(0, kRead5, {0xFF, 0x41, 0x5A, 0xEF, 0xBE});
  EXPECT_EQ(sio_get_pad_buttons(), 0xBEEFu);
  // The second port answers with its own buttons only when connected.
  sio_set_pad_state_slot(1, 0x1234);
  auto a = on_port(1, kRead5);
  EXPECT_EQ(bytes_of(a), std::vector<uint8_t>(5, 0xFF));
  EXPECT_EQ(acks_of(a), std::vector<bool>(5, false));
  sio_set_pad_connected(1, 1);
  expect_exchange(1, kRead5, {0xFF, 0x41, 0x5A, 0x34, 0x12});
}

TEST_F(SioPadTest, AnalogRead) {
  sio_set_pad_connected(0, 1);
  sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
  sio_set_pad_sticks(0, 0x10, 0x20, 0x30, 0x40);
  sio_set_pad_state_slot(0, 0xFFFE);
  expect_exchange(0, kRead9, {0xFF, 0x73, 0x5A, 0xFE, 0xFF, 0x30, 0x40, 0x10, 0x20});
  uint8_t sticks[4];
  sio_get_pad_sticks(0, sticks);
  EXPECT_EQ(sticks[0], 0x10);
  EXPECT_EQ(sticks[3], 0x40);
}

TEST_F(SioPadTest, ConfigurationMode) {
  sio_set_pad_connected(0, 1);
  // Enter: the reply is the digital read, the fourth byte switches the mode.
  expect_exchange(0, {0x01, 0x43, 0x00, 0x01, 0x00}, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
  EXPECT_EQ(g_sio.pad_in_config[0], 1);
  // In configuration mode a read identifies as F3 with eight bytes.
  expect_exchange(0, kRead9, {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80});
  // Status: digital, then analog set and locked through 0x44.
  expect_exchange(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00});
  expect_exchange(0, {0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(sio_get_pad_analog(0), 1);
  EXPECT_EQ(g_sio.analog_mode_locked[0], 1);
  expect_exchange(0, {0x01, 0x45, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0x03, 0x01, 0x01, 0x02, 0x01, 0x00});
  // The other fixed replies.
  expect_exchange(0, {0x01, 0x46, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0x01, 0x02, 0x00, 0x0A});
  expect_exchange(0, {0x01, 0x47, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0x02, 0x00, 0x01, 0x00});
  expect_exchange(0, {0x01, 0x4C, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0x00, 0x04, 0x00, 0x00});
  // Commands outside the set are not answered, even in configuration mode.
  expect_exchange(0, {0x01, 0x40, 0x00}, {0xFF, 0xFF, 0xFF}, 1);
  // Leave: in configuration mode the reply is six zero bytes.
  expect_exchange(0, {0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(g_sio.pad_in_config[0], 0);
  expect_exchange(0, kRead9, {0xFF, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80});
  // Out of configuration mode 0x46 is not answered.
  expect_exchange(0, {0x01, 0x46, 0x00}, {0xFF, 0xFF, 0xFF}, 1);
}

TEST_F(SioPadTest, OlderAnswerSet) {
  sio_set_pad_connected(0, 1);
  sio_set_legacy_cfg(1);
  EXPECT_EQ(sio_get_legacy_cfg(), 1);
  // 0x46 is answered out of configuration mode, 0x43 never enters it.
  expect_exchange(0, {0x01, 0x46, 0, 0, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0x01, 0x02, 0x00, 0x0A});
  expect_exchange(0, {0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(g_sio.pad_in_config[0], 0);
  expect_exchange(0, kRead5, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
  expect_exchange(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
  expect_exchange(0, {0x01, 0x44, 0x00}, {0xFF, 0xFF, 0xFF}, 1);
  expect_exchange(0, {0x01, 0x4F, 0x00}, {0xFF, 0xFF, 0xFF}, 1);
}

TEST_F(SioPadTest, RumbleMapping) {
  sio_set_pad_connected(0, 1);
  expect_exchange(0, {0x01, 0x43, 0x00, 0x01, 0x00}, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
  // The reply carries the old map; the next 0x4D echoes the new one.
  expect_exchange(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
                  {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  expect_exchange(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
                  {0xFF, 0xF3, 0x5A, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  expect_exchange(0, {0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0},
                  {0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0});
  on_port(0, {0x01, 0x42, 0x00, 0xAA, 0xBB});
  uint8_t small = 0, large = 0;
  EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0xBB);
  EXPECT_EQ(small, 0xAA);
  EXPECT_EQ(large, 0xBB);
  // Disconnecting stops both motors.
  sio_set_pad_connected(0, 0);
  EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);
  EXPECT_EQ(small, 0);
  sio_set_pad_connected(0, 1);
  EXPECT_EQ(sio_get_pad_rumble(0, &small, nullptr), 0);
}

TEST_F(SioPadTest, TypeRequests) {
  sio_set_pad_connected(0, 1);
  sio_request_pad_type(0, 1);
  EXPECT_EQ(sio_get_pad_analog(0), 0) << "waits for the next exchange";
  expect_exchange(0, kRead9, {0xFF, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80});
  // Requesting the current mode cancels a pending request.
  sio_request_pad_type(0, 0);
  sio_request_pad_type(0, 1);
  expect_exchange(0, kRead9, {0xFF, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80});
  // A request waits while the guest has locked the mode.
  expect_exchange(0, {0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0},
                  {0xFF, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80});
  on_port(0, {0x01, 0x44, 0x00, 0x01, 0x03, 0, 0, 0, 0});
  on_port(0, {0x01, 0x43, 0x00, 0x00, 0, 0, 0, 0, 0});
  sio_request_pad_type(0, 0);
  on_port(0, kRead9);
  EXPECT_EQ(sio_get_pad_analog(0), 1) << "locked";
  // The front end's own setter overrides at any time.
  sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
  expect_exchange(0, kRead5, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
}

TEST_F(SioPadTest, ConfigCapabilityAndNeutralGetters) {
  sio_set_pad_connected(0, 1);
  sio_set_pad_config_capable(0, 0);
  expect_exchange(0, {0x01, 0x43, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1);
  expect_exchange(0, kRead5, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});

  EXPECT_EQ(sio_get_pad_buttons_slot(2), 0xFFFFFFFFu);
  EXPECT_EQ(sio_get_pad_connected(2), 0);
  EXPECT_EQ(sio_get_pad_analog(5), 0);
  uint8_t sticks[4] = {1, 2, 3, 4};
  sio_get_pad_sticks(2, sticks);
  EXPECT_EQ(sticks[0], 0x80);
  EXPECT_EQ(sticks[3], 0x80);
  uint8_t small = 9, large = 9;
  EXPECT_EQ(sio_get_pad_rumble(3, &small, &large), 0);
  EXPECT_EQ(small, 0);
  sio_set_pad_state_slot(2, 0);  // ignored
  EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFFu);
  EXPECT_EQ(sio_get_multitap(), 0);
  EXPECT_EQ(sio_pad_on_multitap(1), 0);
  sio_set_multitap_analog(7);
  EXPECT_EQ(sio_get_multitap_analog(), 1);

  sio_netplay_canonicalize_session_pads();
  EXPECT_EQ(sio_get_pad_connected(1), 1);
  expect_exchange(1, kRead5, {0xFF, 0x41, 0x5A, 0xFF, 0xFF});
}
