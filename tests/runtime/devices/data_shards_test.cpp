// Data shards: a call recorded through the memory accessors becomes a ".dss"
// file that a later run loads and replays; the records keep first reads and
// final writes; captures are poisoned by I/O, DMA, thread switches and
// re-entry; hostile files are refused whole with nothing replayed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/data_shards.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKey = 0x80050000u;
constexpr uint32_t kIn = 0x80100000u, kOut = 0x80100100u;

uint32_t ram32(uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, memory_get_ram_ptr() + (addr & 0x1FFFFF), 4);
  return v;
}
void set_ram32(uint32_t addr, uint32_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFF), &v, 4); }

// A shard file in the format's byte order, built independently of the writer.
struct ShardFile {
  uint32_t key = kKey;
  uint64_t cycles = 100;
  uint32_t args[4] = {1, 2, 3, 4};
  uint32_t regs[19] = {};
  std::vector<std::pair<uint32_t, uint32_t>> reads, writes;  // offset, length
  std::vector<uint8_t> read_data, write_data;
  // Overrides of the header's counts and lengths (negative: computed).
  int64_t nr = -1, nw = -1, rl = -1, wl = -1;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(0x31534450u);
    put(key);
    put(uint32_t(cycles));
    put(uint32_t(cycles >> 32));
    put(nr >= 0 ? uint32_t(nr) : uint32_t(reads.size()));
    put(nw >= 0 ? uint32_t(nw) : uint32_t(writes.size()));
    put(rl >= 0 ? uint32_t(rl) : uint32_t(read_data.size()));
    put(wl >= 0 ? uint32_t(wl) : uint32_t(write_data.size()));
    for (uint32_t a : args) put(a);
    for (uint32_t r : regs) put(r);
    for (auto [o, l] : reads) {
      put(o);
      put(l);
    }
    out.insert(out.end(), read_data.begin(), read_data.end());
    for (auto [o, l] : writes) {
      put(o);
      put(l);
    }
    out.insert(out.end(), write_data.begin(), write_data.end());
    return out;
  }
};

// A valid shard: reads 4 bytes at kIn (as they are in RAM), writes 4 at kOut.
ShardFile valid_shard() {
  ShardFile f;
  f.reads = {{kIn & 0x1FFFFF, 4}};
  f.read_data = {0x44, 0x33, 0x22, 0x11};
  f.writes = {{kOut & 0x1FFFFF, 4}};
  f.write_data = {0xEF, 0xBE, 0xAD, 0xDE};
  f.regs[1] = 0x5A5A;  // v0 (gpr 2)
  return f;
}

class DataShards : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx);
    ds_test_reset();
    dir = test_support::temp_dir();
    ds_init(dir.string().c_str(), "GAME");
    ds_set_enabled(1);
    set_ram32(kIn, 0x11223344u);
    set_ram32(kOut, 0);
    for (int i = 0; i < 4; ++i) ctx.gpr[4 + i] = uint32_t(i + 1);
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = 0x80012340u;
  }
  void TearDown() override {
    ds_test_reset();
    test_support::reset_core();
  }
  fs::path shard_dir() const { return dir / "GAME" / "datashards"; }
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(shard_dir() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
  }
  // A fresh run: nothing in memory, the same folder.
  void new_run() {
    ds_test_reset();
    ds_init(dir.string().c_str(), "GAME");
    ds_set_enabled(1);
  }
  CPUState ctx{};
  fs::path dir;
};

TEST_F(DataShards, RecordWriteAndReplayRoundTrip) {
  ASSERT_TRUE(fs::is_directory(shard_dir())) << "ds_init creates the folder";
  EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 0);
  ASSERT_EQ(g_ds_recording, 1);
  // The call: reads its input, writes its output, returns a value, takes 5000 cycles.
  const uint32_t in = psx_read_word(kIn);
  psx_write_word(kOut, in ^ 0xFFFFFFFFu);
  psx_write_half(0x1F800010u, 0xBEEF);  // scratchpad too
  ctx.gpr[2] = 0x77;
  ctx.lo = 0x1234;
  psx_cycle_count += 5000;
  psx_datashard_ret(&ctx);
  EXPECT_EQ(g_ds_recording, 0);
  const std::vector<std::string> files = platform_list_files(shard_dir(), "80050000_*.dss");
  ASSERT_EQ(files.size(), 1u);

  new_run();
  set_ram32(kOut, 0);
  std::memset(memory_get_scratchpad_ptr() + 0x10, 0, 2);
  ctx.gpr[2] = 0;
  ctx.lo = 0;
  ctx.pc = 0;
  const uint64_t before = psx_get_cycle_count();
  EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 1) << "loaded from the file and replayed";
  EXPECT_EQ(ram32(kOut), 0x11223344u ^ 0xFFFFFFFFu);
  uint16_t pad = 0;
  std::memcpy(&pad, memory_get_scratchpad_ptr() + 0x10, 2);
  EXPECT_EQ(pad, 0xBEEF);
  EXPECT_EQ(ctx.gpr[2], 0x77u);
  EXPECT_EQ(ctx.lo, 0x1234u);
  EXPECT_EQ(ctx.pc, 0x80012340u) << "resumes at ra";
  EXPECT_EQ(psx_get_cycle_count() - before, 5000u);
  char json[1024];
  ds_stats_json(json, sizeof json);
  EXPECT_NE(std::string(json).find("\"replays\":1,"), std::string::npos) << json;
  EXPECT_NE(std::string(json).find("\"cyc_credited\":5000,"), std::string::npos) << json;
  // Other arguments or other input memory: the call runs (and is captured again).
  set_ram32(kIn, 0x11223345u);
  EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 0);
  ds_stats_json(json, sizeof json);
  EXPECT_NE(std::string(json).find("\"verify_fail\":1,"), std::string::npos) << json;
}

TEST_F(DataShards, RecordsKeepFirstReadsAndFinalWrites) {
  psx_datashard_enter(&ctx, kKey);
  psx_read_word(kIn);                 // read first...
  psx_write_word(kIn, 0xAAAAAAAAu);   // ...then written...
  psx_read_word(kIn);                 // ...and read again: still the first value
  psx_write_word(kIn + 4, 1);         // written before it is read: no read record
  psx_read_word(kIn + 4);
  psx_datashard_ret(&ctx);
  const std::vector<std::string> files = platform_list_files(shard_dir(), "*.dss");
  ASSERT_EQ(files.size(), 1u);
  std::vector<uint8_t> f;
  ASSERT_TRUE(platform_read_file(shard_dir() / files[0], f, 64u << 20));
  auto get = [&](size_t at) { return uint32_t(f[at]) | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24; };
  EXPECT_EQ(get(16), 1u) << "one read record";
  EXPECT_EQ(get(20), 1u) << "one write record";
  EXPECT_EQ(get(24), 4u);
  EXPECT_EQ(get(28), 8u);
  EXPECT_EQ(get(124), kIn & 0x1FFFFF);
  EXPECT_EQ(get(132), 0x11223344u) << "the first value";
  EXPECT_EQ(get(136), kIn & 0x1FFFFF);
  EXPECT_EQ(get(140), 8u);
  EXPECT_EQ(get(144), 0xAAAAAAAAu) << "the final values";
}

TEST_F(DataShards, CapturesArePoisonedByWhatAShardCannotReproduce) {
  struct Case {
    const char* what;
    void (*act)(CPUState*);
    bool poisoned;
  } cases[] = {
      {"I/O register", [](CPUState*) { ds_note_read(0x1F801070u, 4); }, true},
      {"BIOS ROM read", [](CPUState*) { ds_note_read(0xBFC00100u, 4); }, false},
      {"DMA write", [](CPUState*) { ds_note_dma_write(); }, true},
      {"thread switch", [](CPUState*) { ds_note_thread_switch(); }, true},
      {"same function again", [](CPUState* c) { psx_datashard_enter(c, kKey); }, true},
      {"another function inside", [](CPUState* c) { psx_datashard_enter(c, kKey + 0x100); }, false},
  };
  for (const Case& c : cases) {
    new_run();
    ASSERT_EQ(psx_datashard_enter(&ctx, kKey), 0) << c.what;
    psx_read_word(kIn);
    c.act(&ctx);
    psx_datashard_ret(&ctx);
    EXPECT_EQ(ds_test_shard_count(), c.poisoned ? 0u : 1u) << c.what;
    for (const std::string& name : platform_list_files(shard_dir(), "*.dss")) fs::remove(shard_dir() / name);
  }
  // Without the switch nothing is armed.
  new_run();
  ds_set_enabled(0);
  EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 0);
  EXPECT_EQ(g_ds_recording, 0);
}

TEST_F(DataShards, HostileFilesAreRefusedWhole) {
  // The valid file replays: the refusals below come from what each one breaks.
  write_file("80050000_00000001.dss", valid_shard().bytes());
  EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 1);
  EXPECT_EQ(ram32(kOut), 0xDEADBEEFu);
  fs::remove(shard_dir() / "80050000_00000001.dss");

  struct Case {
    const char* what;
    ShardFile file;
    size_t pad_to;  // grow the file to this size (0: as built)
    size_t cut_to;  // cut the file to this size (0: as built)
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change, size_t pad = 0, size_t cut = 0) {
    ShardFile f = valid_shard();
    change(f);
    cases.push_back({what, f, pad, cut});
  };
  add("write offset past the space", [](ShardFile& f) { f.writes = {{kDsCompactSpace, 4}}; });
  add("write into I/O", [](ShardFile& f) { f.writes = {{0x1F801070u, 4}}; });
  add("write crossing the end", [](ShardFile& f) { f.writes = {{kDsCompactSpace - 2, 4}}; });
  add("length overflow", [](ShardFile& f) {
    f.writes = {{0x100, 0xFFFFFFFCu}, {0x104, 8}};
    f.wl = 4;  // the lengths wrap to 4 in 32 bits
  });
  add("read offset past the space", [](ShardFile& f) { f.reads = {{0x7FFFFFF0u, 4}}; });
  add("lengths longer than the data", [](ShardFile& f) { f.wl = 2; });
  add("record count beyond the file", [](ShardFile& f) { f.nw = 0x20000000; });
  add("data length beyond the file", [](ShardFile& f) { f.wl = 0x7FFFFFFF; });
  add("total over 4 MiB", [](ShardFile&) {}, size_t(kDsMaxFileBytes) + 1);
  add("cut short", [](ShardFile&) {}, 0, 130);
  add("short header", [](ShardFile&) {}, 0, 100);
  add("wrong key", [](ShardFile& f) { f.key = kKey + 4; });
  for (const Case& c : cases) {
    new_run();
    for (const std::string& name : platform_list_files(shard_dir(), "*.dss")) fs::remove(shard_dir() / name);
    std::vector<uint8_t> bytes = c.file.bytes();
    if (c.pad_to) bytes.resize(c.pad_to, 0);
    if (c.cut_to) bytes.resize(c.cut_to);
    write_file("80050000_0BADF11E.dss", bytes);
    set_ram32(kOut, 0x600DF00Du);
    const uint32_t istat = psx_read_word(0x1F801070u);
    ctx.gpr[2] = 0;
    EXPECT_EQ(psx_datashard_enter(&ctx, kKey), 0) << c.what;
    EXPECT_EQ(ds_test_shard_count(), 0u) << c.what;
    EXPECT_EQ(ram32(kOut), 0x600DF00Du) << c.what << ": nothing replayed";
    EXPECT_EQ(ctx.gpr[2], 0u) << c.what;
    EXPECT_EQ(psx_read_word(0x1F801070u), istat) << c.what;
    psx_datashard_ret(&ctx);  // end the capture the refusal armed
  }
}

}  // namespace
