// BIOS call recording and the BIOS commands.
#include <string>
#include <vector>

#include "debug/debug_bios_calls.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"

using nlohmann::json;
using trace_test::cmd;

TEST(BiosCalls, EmptyRecordThenInjectedCallsCountedPerTableAndIndex) {
  // Nothing in the program calls the recorder: the first dump is empty.
  json e = cmd(R"({"cmd":"bioscall_dump","tail":10})");
  const uint64_t base = e["total"];
  if (base == 0) {
    EXPECT_EQ(e["tail"], 0);
    EXPECT_EQ(e["entries"].size(), 0u);
  }
  psx_bioscall_record(0xB0, 61, 0x80001000, 1, 2, 3, 4, 0x80010000);
  psx_bioscall_record(0xB0, 61, 0x80001000, 1, 2, 3, 4, 0x80010008);
  psx_bioscall_record(0xA0, 61, 0x80002000, 0, 0, 0, 0, 0x80010010);
  psx_bioscall_record(0xB0, 7, 0x80003000, 0, 0, 0, 0, 0x80010018);
  json all = cmd(R"({"cmd":"bioscall_dump","tail":4})");
  ASSERT_EQ(all["entries"].size(), 4u);
  EXPECT_EQ(all["entries"][0]["table"], "0x000000B0");
  EXPECT_EQ(all["entries"][0]["ra"], "0x80010000");
  EXPECT_EQ(all["entries"][3]["index"], 7);
  struct Case {
    const char* request;
    size_t entries;
  } cases[] = {
      {R"({"cmd":"bioscall_dump","tail":4,"table":"0xB0"})", 3},
      {R"({"cmd":"bioscall_dump","tail":4,"index":61})", 3},
      {R"({"cmd":"bioscall_dump","tail":4,"table":"0xA0","index":61})", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd(c.request)["entries"].size(), c.entries) << c.request;
  json counts = cmd(R"({"cmd":"bioscall_dump","table":"0xB0","index":61})");
  ASSERT_EQ(counts["counts"].size(), 1u);
  EXPECT_EQ(counts["counts"][0]["count"], 2) << "two calls share one counting slot";
  EXPECT_EQ(cmd(R"({"cmd":"bioscall_dump","tail":100})")["tail"].get<uint64_t>(), base + 4)
      << "a tail beyond the count is the count";
}

TEST(BiosCalls, HleDumpSettingsAndEntriesForms) {
  test_support::reset_core();
  json s = cmd(R"({"cmd":"hle_dump","since":5})");
  EXPECT_TRUE(s.contains("backend")) << "without tail: the settings form, whatever since says";
  EXPECT_TRUE(s["backend"] == "LLE (recompiled BIOS)" || s["backend"] == "HLE (LLE fallback)");
  json e = cmd(R"({"cmd":"hle_dump","tail":5})");
  EXPECT_EQ(e["start"], e["total"]);
  EXPECT_EQ(e["truncated"], 0);
}

TEST(BiosCalls, BiosInfoComparesTheLoadedWordSum) {
  std::vector<uint8_t> bios(512 * 1024, 0);
  for (size_t i = 0; i < bios.size(); i += 4) bios[i] = static_cast<uint8_t>(i >> 2);
  test_support::reset_core(nullptr, &bios);
  const uint32_t sum = memory_get_bios_checksum();
  const PsxBiosImage saved = psx_bios_image;
  psx_bios_image.image_wordsum = sum;
  psx_bios_image.size = 512 * 1024;
  psx_bios_image.id = "test \"image\"";
  psx_bios_image.sha256 = nullptr;
  json m = cmd(R"({"cmd":"bios_info"})");
  EXPECT_EQ(m["match"], 1);
  EXPECT_EQ(m["size"], 524288);
  EXPECT_EQ(m["image_id"], "test \"image\"");
  EXPECT_EQ(m["sha256"], "");
  psx_bios_image.image_wordsum = sum + 1;
  EXPECT_EQ(cmd(R"({"cmd":"bios_info"})")["match"], 0);
  psx_bios_image = saved;
}
