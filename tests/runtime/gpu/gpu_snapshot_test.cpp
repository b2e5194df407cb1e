// The GPU save record: size, round trip, resuming a half-sent transfer, and
// damaged records refused with the GPU unchanged.
#include <cstring>

#include "gpu_fixture.h"

using gpu_test::gp0;
using gpu_test::xy;

namespace {

class GpuSnapshot : public GpuFixture {
 protected:
  static std::vector<uint8_t> save() {
    std::vector<uint8_t> b(gpu_snapshot_bytes());
    EXPECT_EQ(gpu_snapshot_write(b.data()), 1);
    return b;
  }
  static void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
  }
  static void put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
  }
};

TEST_F(GpuSnapshot, SizeAndRoundTrip) {
  EXPECT_EQ(gpu_snapshot_bytes(), 288u);
  gp0({0xE1000ABCu, 0xE2054321u, 0xE3000000u | (20u << 10) | 10u, 0xE4000000u | (200u << 10) | 300u,
       0xE5000000u | (uint32_t(-7) & 0x7FF) | (9u << 11), 0xE6000002u});
  gpu_write_gp1(0x080000BDu);
  gpu_write_gp1(0x05000000u | (16u << 10) | 32u);
  gpu_write_gp1(0x04000002u);
  gpu_write_gp1(0x10000004u);
  gp0({0xC0000000u, xy(1, 2), 0x00030005u});
  gpu_read_gpuread();
  gp0({0x28000000u, xy(50, 50), xy(60, 50)});  // half a quad
  const std::vector<uint8_t> saved = save();
  EXPECT_EQ(saved[0], 0x0C);             // texpage_x first
  EXPECT_EQ(saved[140], 1);              // the port is collecting parameters
  EXPECT_EQ(saved[208], 3);              // three words of five held
  const uint16_t before = px(1, 1);

  gpu_init();
  ASSERT_NE(save(), saved);
  use_recorder();
  ASSERT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
  EXPECT_EQ(save(), saved);
  EXPECT_EQ(take(), (std::vector<std::string>{"area 10 20 300 200"}));
  EXPECT_EQ(px(1, 1), before) << "VRAM is not part of the record";
  // The half-collected quad completes with the next words.
  gp0({xy(50, 60), xy(60, 60)});
  EXPECT_FALSE(take().empty());
}

TEST_F(GpuSnapshot, TransferResumesAfterRestore) {
  gp0({0xA0000000u, xy(100, 50), 0x00020003u, 0x00020001u, 0x00040003u});  // 4 of 6 pixels
  const std::vector<uint8_t> saved = save();
  gpu_reset_state(0);  // VRAM is restored separately: keep it
  ASSERT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
  gp0({0x00060005u, 0x680000F8u, xy(0, 0)});
  const uint16_t expect[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(px(100 + i % 3, 50 + i / 3), expect[i]) << i;
  EXPECT_EQ(px(0, 0), 0x001F) << "the port takes commands after the transfer";
}

// A record is taken whenever the player saves: every state the port can be in
// must come back. A shaded polyline that ends between a colour and its vertex
// leaves "colour held" behind, also once other commands follow.
TEST_F(GpuSnapshot, EveryStateThePortReachesIsAcceptedBack) {
  const std::vector<std::pair<const char*, std::vector<uint32_t>>> streams = {
      {"shaded polyline ended after a colour", {0x58FF0000u, xy(10, 10), 0x0000FF00u, 0x55555555u}},
      {"then a transfer opened", {0x58FF0000u, xy(10, 10), 0x0000FF00u, 0x55555555u, 0xA0000000u, xy(0, 0),
                                  0x00020002u, 0x00010001u}},
      {"then a flat polyline open", {0x58FF0000u, xy(10, 10), 0x00FF00u, 0x55555555u, 0x48FFFFFFu, xy(1, 1)}},
      {"then half a command", {0x5A00FF00u, xy(0, 0), 0x0000FFu, 0x50005000u, 0x28000000u, xy(50, 50)}},
      {"shaded polyline open after a colour", {0x58FF0000u, xy(10, 10), 0x0000FF00u}},
  };
  for (const auto& [name, words] : streams) {
    SCOPED_TRACE(name);
    gpu_init();
    gp0(words);
    const std::vector<uint8_t> saved = save();
    EXPECT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(save(), saved);
  }
}

struct Corruption {
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
};

TEST_F(GpuSnapshot, DamagedRecordsAreRefusedWholesale) {
  // A mid-transfer record, so the counts and positions are live.
  gp0({0xE1000005u, 0xA0000000u, xy(100, 50), 0x00020003u, 0x00020001u});
  const std::vector<uint8_t> good = save();
  const std::vector<Corruption> cases = {
      {"port state 5", [](std::vector<uint8_t>& b) { put32(b, 140, 5); }},
      {"words needed above the buffer", [](std::vector<uint8_t>& b) { put32(b, 140, 1), put32(b, 212, 40); }},
      {"collected beyond needed", [](std::vector<uint8_t>& b) {
         put32(b, 140, 1), put32(b, 144, 0x28000000u), put32(b, 212, 5), put32(b, 208, 7);
       }},
      {"needed disagrees with the opcode", [](std::vector<uint8_t>& b) {
         put32(b, 140, 1), put32(b, 144, 0x28000000u), put32(b, 212, 9), put32(b, 208, 2);
       }},
      {"transfer wider than VRAM", [](std::vector<uint8_t>& b) { put16(b, 248, 2000); }},
      {"transfer x outside VRAM", [](std::vector<uint8_t>& b) { put16(b, 244, 1024); }},
      {"transfer column past its width", [](std::vector<uint8_t>& b) { put16(b, 252, 3); }},
      {"transfer row past its height", [](std::vector<uint8_t>& b) { put16(b, 254, 2); }},
      {"remaining words disagree with the position", [](std::vector<uint8_t>& b) { put32(b, 256, 3); }},
      {"remaining words beyond the rectangle", [](std::vector<uint8_t>& b) { put32(b, 256, 0x7FFFFFFF); }},
      {"open transfer of zero width", [](std::vector<uint8_t>& b) { put16(b, 248, 0); }},
      {"read active with column past width", [](std::vector<uint8_t>& b) {
         put32(b, 260, 1), put16(b, 268, 4), put16(b, 270, 4), put16(b, 272, 9);
       }},
      {"polyline state 3", [](std::vector<uint8_t>& b) { put32(b, 240, 3); }},
      {"texture page x 16", [](std::vector<uint8_t>& b) { put32(b, 0, 16); }},
      {"drawing area beyond 1023", [](std::vector<uint8_t>& b) { put32(b, 56, 5000); }},
      {"drawing offset beyond 11 bits", [](std::vector<uint8_t>& b) { put32(b, 64, 4000); }},
      {"display x beyond VRAM", [](std::vector<uint8_t>& b) { put32(b, 112, 1024); }},
      {"flag of 2", [](std::vector<uint8_t>& b) { put32(b, 96, 2); }},
      {"24-bit span beyond VRAM", [](std::vector<uint8_t>& b) { put32(b, 276, 2048); }},
  };
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.apply(bad);
    gpu_init();
    gp0({0xE1000003u});
    const std::vector<uint8_t> before = save();
    EXPECT_EQ(gpu_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    EXPECT_EQ(save(), before) << "registers untouched";
  }
  for (uint32_t size : {287u, 289u, 0u}) {
    std::vector<uint8_t> b = good;
    b.resize(size + 1);
    EXPECT_EQ(gpu_snapshot_read(b.data(), size), 0) << size;
  }
  EXPECT_EQ(gpu_snapshot_read(nullptr, 288), 0);
  EXPECT_EQ(gpu_snapshot_read(good.data(), 288), 1) << "the undamaged record is accepted";
}

TEST_F(GpuSnapshot, CosimDumpListsRegistersInRecordOrder) {
  gp0({0xE1000007u});
  char text[4096];
  gpu_cosim_dump(text, sizeof text);
  const std::string s(text);
  EXPECT_EQ(s.rfind(" texpage_x 7 texpage_y 0", 0), 0u) << s.substr(0, 40);
  EXPECT_NE(s.find(" gp0_cmd_buf15 "), std::string::npos);
  EXPECT_EQ(s.find("s_d24"), std::string::npos);
  char small[20];
  gpu_cosim_dump(small, sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small);
}

}  // namespace
