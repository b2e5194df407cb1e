// The save-state container on a machine built in the test process: layout,
// round trip, header checks, and loads of damaged states, which must leave
// the machine exactly as it was.
#include "state/boot_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "state/netplay_state_digest.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kBios = 0x1234ABCDu;
constexpr uint32_t kEntry = 0x80010000u;

struct Section {
  uint32_t id, compressed;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> raw() const {
    if (!compressed) return payload;
    uint32_t n;
    std::memcpy(&n, payload.data(), 4);
    std::vector<uint8_t> out(n);
    uLongf got = n;
    uncompress(out.data(), &got, payload.data() + 4, uLong(payload.size() - 4));
    return out;
  }
};

std::vector<Section> sections_of(const std::vector<uint8_t>& state) {
  std::vector<Section> out;
  size_t pos = kBootStateHeaderBytes;
  while (pos + 16 <= state.size()) {
    Section s{};
    uint64_t len;
    std::memcpy(&s.id, &state[pos], 4);
    std::memcpy(&s.compressed, &state[pos + 4], 4);
    std::memcpy(&len, &state[pos + 8], 8);
    s.payload.assign(state.begin() + long(pos + 16), state.begin() + long(pos + 16 + len));
    out.push_back(s);
    pos += 16 + len;
  }
  return out;
}

// A state of the given sections behind the header of `model` (its section
// count replaced by `count`, or the number of sections).
std::vector<uint8_t> state_of(const std::vector<uint8_t>& model, const std::vector<Section>& sections,
                              int count = -1) {
  std::vector<uint8_t> out(model.begin(), model.begin() + kBootStateHeaderBytes);
  const uint32_t n = count < 0 ? uint32_t(sections.size()) : uint32_t(count);
  std::memcpy(&out[28], &n, 4);
  for (const Section& s : sections) {
    uint8_t h[16];
    const uint64_t len = s.payload.size();
    std::memcpy(h, &s.id, 4);
    std::memcpy(h + 4, &s.compressed, 4);
    std::memcpy(h + 8, &len, 8);
    out.insert(out.end(), h, h + 16);
    out.insert(out.end(), s.payload.begin(), s.payload.end());
  }
  return out;
}

class BootState : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    debug_cpu_ptr = &ctx_;
    // One colour decode: a state of an MDEC that never decoded in colour
    // loads as if it had, 1000 cycles before (the MDEC record's rule).
    mdec_write_data(0x40000001u);
    for (int i = 0; i < 32; ++i) mdec_write_data(0x01010101u);
    mdec_write_data(0x38000006u);
    for (int i = 0; i < 6; ++i) mdec_write_data(0xFE000400u);
    while (!(mdec_read(0x1F801824u) & 0x80000000u)) mdec_read(0x1F801820u);
    fill_machine(1);
  }
  void TearDown() override { debug_cpu_ptr = nullptr; }

  // A machine with something in every part, different for each seed.
  void fill_machine(uint32_t seed) {
    for (int i = 0; i < 32; ++i) ctx_.gpr[i] = i ? seed * 0x01010101u + uint32_t(i) : 0;
    ctx_.pc = 0x80010100u + 4 * seed;
    ctx_.hi = seed;
    ctx_.cop0[PSX_COP0_SR] = 0x40000000u | seed;
    uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < 0x200000; i += 4093) ram[i] = uint8_t(seed * 7 + i);
    memory_get_scratchpad_ptr()[seed] = uint8_t(seed);
    PSX_STORE(i_mask, 0x0Du + seed);
    psx_write_word(0x1F801124u, 0x0200u);
    psx_write_word(0x1F801128u, 1000u + seed);
    psx_write_word(0x1F8010F0u, 0x0B000000u + seed);
    std::vector<uint16_t> block(64 * 32, uint16_t(0x1234 + seed));
    gr_vram_transfer_in(int(seed * 8), 16, 64, 32, block.data());
    spu_get_ram_ptr()[0x1000 + seed] = uint8_t(seed);
    psx_write_half(0x1F801DAAu, uint16_t(0x8000u | seed));
    g_psx_icache_tv[seed] = 0x80010000u | seed;
    ctx_.cop2_data[30] = seed;
    // The GTE registers in the form the GTE keeps them (a load gives them that form).
    gte_canonicalize_cpu_state(&ctx_);
  }

  StateDigestParts digests() {
    CPUState copy = ctx_;
    StateDigestParts d{};
    state_digest_all(&copy, &d);
    return d;
  }

  std::vector<uint8_t> save(bool raw) {
    uint8_t* data = nullptr;
    uint64_t len = 0;
    const int ok = raw ? boot_state_save_buffer_raw(&ctx_, kBios, kEntry, &data, &len)
                       : boot_state_save_buffer(&ctx_, kBios, kEntry, &data, &len);
    EXPECT_EQ(ok, 1);
    std::vector<uint8_t> out(data, data + len);
    std::free(data);
    return out;
  }

  CPUState ctx_;
};

// Names of the words that differ ("" when none), for readable failures.
std::string diff(const StateDigestParts& a, const StateDigestParts& b) {
  static const char* names[16] = {"cpu", "clk", "tim", "ram", "dirty", "core", "av", "aux",
                                  "cd", "spad", "dma", "sioR", "sioP", "sioM", "sioT", "sio_tail"};
  const auto* wa = reinterpret_cast<const uint32_t*>(&a);
  const auto* wb = reinterpret_cast<const uint32_t*>(&b);
  std::string out;
  for (int i = 0; i < 16; ++i)
    if (wa[i] != wb[i]) out += std::string(out.empty() ? "" : ",") + names[i];
  return out;
}
bool same(const StateDigestParts& a, const StateDigestParts& b) { return diff(a, b).empty(); }

TEST_F(BootState, SectionsComeInTheirOrderWithTheirSizesAndCompression) {
  // The record sizes are part of the format: a device that changes its
  // layout shows here.
  struct Expect {
    uint32_t id;
    uint64_t size;
    bool compressed;
  } table[] = {{1, 524, true},        {2, 2097152, true}, {3, 1024, true},   {4, 12, false},
               {5, 48, false},        {6, 8, false},      {7, 288, true},    {8, 1048576, true},
               {9, 3120, true},       {10, 524288, true}, {11, 4931, true},  {12, 249, false},
               {13, 557, true},       {15, 340, true},    {16, 4096, true},  {14, 64, false}};
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw writer" : "compressing writer");
    const std::vector<uint8_t> state = save(raw);
    uint32_t header[9];
    std::memcpy(header, state.data(), sizeof header);
    EXPECT_EQ(header[0], 0x50535842u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data()), 4), "BXSP");
    const uint32_t want[9] = {0x50535842u, 5, kBios, kEntry, 0xA4319B6Fu, 21, 10, 16, 0};
    EXPECT_EQ(std::memcmp(header, want, sizeof want), 0);
    const auto sections = sections_of(state);
    ASSERT_EQ(sections.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(sections[i].id, table[i].id) << i;
      EXPECT_EQ(sections[i].raw().size(), table[i].size) << "section " << table[i].id;
      EXPECT_EQ(sections[i].compressed != 0, raw ? false : table[i].compressed) << "section " << table[i].id;
    }
  }
}

// The compressed save compresses its sections on several threads: its bytes
// are those of compressing each section, in order, on one (here: the raw
// save's sections put through zlib level 1 one after the other), for a
// machine of noise and one of noise and patterns; and the two-step save gives
// the same bytes.
TEST_F(BootState, TheCompressedSaveIsTheOneCompressingSectionAfterSectionGives) {
  std::mt19937 rng(3);
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "noise and patterns" : "noise");
    auto byte = [&](size_t i) { return mixed && (i & 0x400) ? uint8_t(i / 7) : uint8_t(rng()); };
    uint8_t* ram = memory_get_ram_ptr();
    for (size_t i = 0; i < 0x200000; ++i) ram[i] = byte(i);
    uint8_t* spu = spu_get_ram_ptr();
    for (size_t i = 0; i < spu_get_ram_bytes(); ++i) spu[i] = byte(i);
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(byte(2 * i) | byte(2 * i + 1) << 8);
    gr_vram_transfer_in(0, 0, 1024, 512, vram.data());

    const std::vector<uint8_t> raw = save(true);
    std::vector<Section> one_by_one = sections_of(raw);
    for (Section& sec : one_by_one) {
      if (sec.payload.size() < 256) continue;
      std::vector<uint8_t> z(compressBound(uLong(sec.payload.size())) + 4);
      uLongf zlen = uLongf(z.size() - 4);
      const uint32_t n = uint32_t(sec.payload.size());
      std::memcpy(z.data(), &n, 4);
      ASSERT_EQ(compress2(z.data() + 4, &zlen, sec.payload.data(), uLong(n), 1), Z_OK);
      z.resize(zlen + 4);
      sec.payload = z;
      sec.compressed = 1;
    }
    const std::vector<uint8_t> expected = state_of(raw, one_by_one);
    const std::vector<uint8_t> compressed = save(false);
    EXPECT_TRUE(compressed == expected) << compressed.size() << " bytes, expected " << expected.size();

    BootStateSave* two_step = boot_state_save_begin(&ctx_, kBios, kEntry);
    ASSERT_NE(two_step, nullptr);
    uint8_t* data = nullptr;
    uint64_t len = 0;
    ASSERT_EQ(boot_state_save_finish(two_step, &data, &len), 1);
    EXPECT_TRUE(std::vector<uint8_t>(data, data + len) == expected);
    std::free(data);
  }
}

TEST_F(BootState, AStateLoadsBackIntoAChangedMachine) {
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw writer" : "compressing writer");
    fill_machine(1);
    const StateDigestParts saved = digests();
    const uint32_t pc = ctx_.pc;
    const std::vector<uint8_t> state = save(raw);
    fill_machine(2);
    ASSERT_FALSE(same(digests(), saved));
    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kBios, kEntry, &ctx_), 1);
    EXPECT_EQ(diff(digests(), saved), "");
    EXPECT_EQ(ctx_.pc, pc);
    uint32_t peeked = 0;
    EXPECT_EQ(boot_state_peek_pc(state.data(), state.size(), &peeked), 1);
    EXPECT_EQ(peeked, pc);
  }
}

TEST_F(BootState, HeaderCheckNamesEveryMismatch) {
  const std::vector<uint8_t> state = save(false);
  char why[256];
  EXPECT_EQ(boot_state_check_buffer(state.data(), state.size(), kBios, kEntry, why, sizeof why), 1);
  EXPECT_STREQ(why, "");
  EXPECT_EQ(boot_state_check_buffer(state.data(), state.size(), 0x11111111u, 0x80020000u, why, sizeof why), 0);
  EXPECT_STREQ(why, "bios=1234ABCD(want 11111111),entry=80010000(want 80020000)");
  std::vector<uint8_t> bad = state;
  bad[0] = 'X';
  bad[4] = 4;
  EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, why, sizeof why), 0);
  EXPECT_STREQ(why, "magic=50535858(want 50535842),version=4(want 5..5)");
  // A short reasons buffer keeps whole-character prefixes and stays terminated.
  EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, why, 12), 0);
  EXPECT_STREQ(why, "magic=50535");
  EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, nullptr, 0), 0);
  EXPECT_EQ(boot_state_check_buffer(state.data(), 35, kBios, kEntry, why, sizeof why), 0);
  EXPECT_STREQ(why, "missing_or_truncated");
  EXPECT_EQ(boot_state_check_buffer(state.data(), (64u << 20) + 1, kBios, kEntry, why, sizeof why), 0);
  EXPECT_STREQ(why, "too_large");
}

TEST_F(BootState, ADamagedStateIsRefusedWithItsLineAndTheMachineUnchanged) {
  const std::vector<uint8_t> good = save(false);
  const auto sections = sections_of(good);
  fill_machine(3);
  const StateDigestParts before = digests();
  const uint32_t pc = ctx_.pc;

  struct Case {
    std::string name;
    std::vector<uint8_t> state;
    std::string line;
  };
  std::vector<Case> cases;
  // Cut at every section boundary: the header announces 16 sections.
  size_t offset = kBootStateHeaderBytes;
  for (size_t i = 0; i < sections.size(); ++i) {
    cases.push_back({"cut before section " + std::to_string(sections[i].id),
                     std::vector<uint8_t>(good.begin(), good.begin() + long(offset)), "truncated"});
    cases.push_back({"cut inside section " + std::to_string(sections[i].id),
                     std::vector<uint8_t>(good.begin(), good.begin() + long(offset + 20)), "truncated"});
    offset += 16 + sections[i].payload.size();
  }
  {
    auto s = sections;
    s[2].compressed = 2;
    cases.push_back({"compressed flag 2", state_of(good, s), "compressed flag 2"});
  }
  {
    auto s = sections;
    const uint32_t wrong = 0x200000 - 4;
    std::memcpy(s[1].payload.data(), &wrong, 4);
    cases.push_back({"wrong raw length of RAM", state_of(good, s), "raw length"});
  }
  {
    auto s = sections;
    uint32_t wrong;
    std::memcpy(&wrong, s[6].payload.data(), 4);
    wrong += 1;
    std::memcpy(s[6].payload.data(), &wrong, 4);
    cases.push_back({"GPU record inflating short of its raw length", state_of(good, s), "does not inflate"});
  }
  {
    auto s = sections;
    s.erase(s.begin() + 3);
    cases.push_back({"no section 4", state_of(good, s), "section id 4 is missing"});
  }
  {
    auto s = sections;
    s[4].payload.resize(44);
    cases.push_back({"root counters of 44 bytes", state_of(good, s), "section id 5 has 44 bytes"});
  }
  {
    // The sizes frame correctly; the DMA controller refuses a record of 248 bytes.
    auto s = sections;
    s[11].payload.resize(248);
    cases.push_back({"DMA record refused", state_of(good, s), "the DMA record was refused; machine unchanged"});
  }
  {
    auto s = sections;
    s[12].compressed = 0;
    s[12].payload.assign(300, 0xEE);
    cases.push_back({"serial-port record refused", state_of(good, s), "record was refused; machine unchanged"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load_buffer(c.state.data(), c.state.size(), kBios, kEntry, &ctx_), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boot_state: reject \xE2\x80\x94 "), std::string::npos) << err;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(diff(digests(), before), "");
    EXPECT_EQ(ctx_.pc, pc);
  }

  // A file of 64 MiB + 1 is refused by its size before it is read.
  const auto dir = test_support::temp_dir();
  const std::string big = (dir / "big.pst").string();
  std::vector<uint8_t> bytes(good);
  bytes.resize((64u << 20) + 1);
  ASSERT_TRUE(platform_atomic_replace(big, bytes.data(), bytes.size(), false));
  testing::internal::CaptureStderr();
  EXPECT_EQ(boot_state_load(big.c_str(), kBios, kEntry, &ctx_), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad size 67108865 for " + big), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(boot_state_load((dir / "none.pst").c_str(), kBios, kEntry, &ctx_), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("boot_state: reject \xE2\x80\x94 missing "), std::string::npos);
  // A FIFO in a slot's place is refused without waiting for a writer.
  const std::string fifo = (dir / "fifo.pst").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(boot_state_load(fifo.c_str(), kBios, kEntry, &ctx_), 0);
  const std::string fifo_err = testing::internal::GetCapturedStderr();
  EXPECT_NE(fifo_err.find("boot_state: reject \xE2\x80\x94 "), std::string::npos) << fifo_err;
  EXPECT_NE(fifo_err.find("FIFO"), std::string::npos) << fifo_err;
  EXPECT_EQ(diff(digests(), before), "");

  // The same sections undamaged load.
  EXPECT_EQ(boot_state_load_buffer(good.data(), good.size(), kBios, kEntry, &ctx_), 1);
  EXPECT_FALSE(same(digests(), before));
}

TEST_F(BootState, OptionalAndForeignSections) {
  const std::vector<uint8_t> good = save(false);
  const auto sections = sections_of(good);
  fill_machine(1);
  const StateDigestParts saved = digests();
  struct Case {
    const char* name;
    std::vector<Section> sections;
  };
  std::vector<Case> cases;
  {
    auto s = sections;
    s.insert(s.begin() + 2, Section{0, 0, {1, 2, 3}});
    s.insert(s.begin() + 5, Section{17, 0, std::vector<uint8_t>(300, 9)});
    s.push_back(Section{200, 1, {0, 0, 0, 0}});
    cases.push_back({"ids 0, 17 and 200 are skipped", s});
  }
  {
    auto s = sections;
    s.erase(s.begin() + 14);  // id 16, the instruction-cache tags
    cases.push_back({"no section 16", s});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_machine(4);
    const std::vector<uint8_t> state = state_of(good, c.sections);
    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kBios, kEntry, &ctx_), 1);
    StateDigestParts d = digests();
    if (std::string(c.name) == "no section 16") {
      // The tags stay as they were, so only the clock word may differ.
      d.clk = saved.clk;
      d.core = saved.core;
    }
    EXPECT_EQ(diff(d, saved), "");
  }
  // An 8-byte section 4 (older states) sets the cycles since the vertical blank to 0.
  auto s = sections;
  s[3].payload.resize(8);
  interrupts_set_cycles_since_vblank(777);
  const std::vector<uint8_t> state = state_of(good, s);
  ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kBios, kEntry, &ctx_), 1);
  EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
}

TEST_F(BootState, RawSnapshotsCopyOnlyTheVramRowsWrittenSinceTheLastOne) {
  gpu_vram_dirty_set_tracking(1);
  boot_state_vram_mirror_reset();
  const auto first = sections_of(save(true));
  EXPECT_EQ(boot_state_last_vram_incremental(), 0);
  const auto second = sections_of(save(true));
  EXPECT_EQ(boot_state_last_vram_incremental(), 1);
  EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u);
  EXPECT_EQ(first[7].payload, second[7].payload);
  std::vector<uint16_t> row(16, 0x7FFF);
  gr_vram_transfer_in(100, 200, 16, 1, row.data());
  const auto third = sections_of(save(true));
  EXPECT_EQ(boot_state_last_vram_incremental(), 1);
  EXPECT_EQ(boot_state_last_vram_dirty_rows(), 1u);
  uint16_t px;
  std::memcpy(&px, &third[7].payload[(200 * 1024 + 100) * 2], 2);
  EXPECT_EQ(px, 0x7FFF);
  // With tracking off every raw write reads VRAM back whole.
  gpu_vram_dirty_set_tracking(0);
  save(true);
  EXPECT_EQ(boot_state_last_vram_incremental(), 0);
  EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
}

TEST_F(BootState, TheBootCaptureWritesOnceWhenArmed) {
  const auto dir = test_support::temp_dir();
  const std::string path = (dir / "boot.pst").string();
  boot_state_trigger_capture(&ctx_);
  EXPECT_FALSE(platform_path_exists(path));
  boot_state_set_capture(path.c_str(), kBios, kEntry);
  boot_state_trigger_capture(&ctx_);
  ASSERT_TRUE(platform_path_exists(path));
  std::filesystem::remove(path);
  boot_state_trigger_capture(&ctx_);
  EXPECT_FALSE(platform_path_exists(path));
}

}  // namespace
