// The recompiler's overlay mode: reading capture files (untrusted input: every
// fault named, nothing built), finding functions in a window, and what the
// library source and manifest say about them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/devices/crc32.h"
#include "tests/guest/overlay_routines.h"
#include "tools/recomp/overlay_mode.h"

namespace {

std::string window(const std::string& members) {
  return "[\n  {\n    \"schema\": \"tessarin overlay capture v2\",\n" + members + "\n  }\n]\n";
}
const std::string kGood =
    "    \"load_addr\": \"0x80100000\",\n    \"size\": 8,\n    \"bytes_b64\": \"CADgAwAAAAA=\",\n"
    "    \"executed_pcs\": [\"0x80100000\", \"0x80100004\"],\n    \"dispatch_entry_pcs\": [\"0x80100000\"],\n"
    "    \"function_entry_pcs\": [],\n    \"seeds\": [\"0x80100000\"]";

TEST(OverlayCaptureFile, ReadsAWindow) {
  const std::vector<recomp::CaptureWindow> w = recomp::parse_capture_text(window(kGood));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].load_addr, 0x80100000u);
  EXPECT_EQ(w[0].bytes, (std::vector<uint8_t>{0x08, 0x00, 0xE0, 0x03, 0, 0, 0, 0}));  // jr ra; nop
  EXPECT_EQ(w[0].executed, (std::set<uint32_t>{0x80100000u, 0x80100004u}));
  EXPECT_EQ(w[0].dispatch, (std::set<uint32_t>{0x80100000u}));
  EXPECT_TRUE(recomp::parse_capture_text("[\n\n]\n").empty());
}

TEST(OverlayCaptureFile, BadInputIsRefusedWithItsReason) {
  auto replaced = [](const std::string& from, const std::string& to) {
    std::string t = window(kGood);
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "unexpected end"},
      {"{}", "not a list"},
      {"[", "unexpected end"},
      {window(kGood) + "x", "text after the list"},
      {replaced("v2", "v3"), "unknown schema"},
      {replaced("\"0x80100000\",\n    \"size\"", "\"0x00100000\",\n    \"size\""), "not in RAM"},
      {replaced("\"0x80100000\",\n    \"size\"", "\"0x801FFFFC\",\n    \"size\""), "size out of range"},
      {replaced("\"size\": 8", "\"size\": 12"), "do not match its size"},
      {replaced("\"size\": 8", "\"size\": 1e12"), "size out of range"},
      {replaced("CADgAwAAAAA=", "CADgAwAAAA=A"), "bad Base64"},
      {replaced("CADgAwAAAAA=", "CADgAwAAAA"), "multiple of 4"},
      {replaced("[\"0x80100000\", \"0x80100004\"]", "[\"0x80100008\"]"), "outside its window"},
      {replaced("[\"0x80100000\", \"0x80100004\"]", "[\"0x80100002\"]"), "outside its window"},
      {replaced("[\"0x80100000\", \"0x80100004\"]", "[\"0x8010000G\"]"), "not hexadecimal"},
      {replaced("[\"0x80100000\", \"0x80100004\"]", "\"0x80100000\""), "not a list"},
      {std::string(20, '[') + std::string(20, ']'), "nesting too deep"},
  };
  for (const Case& c : cases) {
    try {
      recomp::parse_capture_text(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what() << " for " << c.text;
    }
  }
}

// The overlay routines as one window, every word executed.
recomp::CaptureWindow routines_window(bool with_dispatch) {
  recomp::CaptureWindow w;
  w.load_addr = 0x80100000u;
  w.bytes.assign(0x400, 0);
  auto put = [&](uint32_t entry, std::initializer_list<uint32_t> words, bool entered) {
    uint32_t a = entry;
    for (uint32_t x : words) {
      for (int b = 0; b < 4; ++b) w.bytes[a - w.load_addr + b] = static_cast<uint8_t>(x >> (8 * b));
      w.executed.insert(a);
      a += 4;
    }
    if (entered) w.dispatch.insert(entry);
  };
  put(OV_SUM_ENTRY, OV_SUM_WORDS, with_dispatch);
  put(OV_CALL_ENTRY, OV_CALL_WORDS, with_dispatch);
  put(OV_HELPER_ENTRY, OV_HELPER_WORDS, false);  // reached only by call's JAL
  return w;
}

TEST(OverlayFunctions, EntriesFromDispatchAndCallsExtentToTheLastExecutedWord) {
  const recomp::CaptureWindow w = routines_window(true);
  const std::vector<recomp::OverlayFunction> f =
      recomp::find_overlay_functions(w, recomp::executed_call_targets({w}));
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].start, OV_SUM_ENTRY);
  EXPECT_EQ(f[0].end, OV_SUM_ENTRY + 4 * OV_SUM_COUNT);
  EXPECT_EQ(f[1].start, OV_CALL_ENTRY);
  EXPECT_EQ(f[1].end, OV_CALL_ENTRY + 4 * OV_CALL_COUNT);
  EXPECT_EQ(f[2].start, OV_HELPER_ENTRY) << "a call target where code ran";
  EXPECT_EQ(f[2].end, OV_HELPER_ENTRY + 4 * OV_HELPER_COUNT);
  // Without dispatch entries only the call target remains.
  const recomp::CaptureWindow bare = routines_window(false);
  const auto g = recomp::find_overlay_functions(bare, recomp::executed_call_targets({bare}));
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].start, OV_HELPER_ENTRY);
}

TEST(OverlayFunctions, SourceAndManifestFollowTheLibraryContract) {
  const recomp::CaptureWindow w = routines_window(true);
  const auto f = recomp::find_overlay_functions(w, recomp::executed_call_targets({w}));
  const std::string src = recomp::overlay_library_source(w, f);
  for (const char* needle : {"int overlay_abi(void)", "void overlay_init(const OverlayHostCallbacks* c)",
                             "void overlay_flush_cycles(void)", "void func_80100000(CPUState* ctx)",
                             "void func_801000A0(CPUState* ctx)", "cb->native_bad_entry(ctx, 0u, ctx->pc)",
                             "cb->dispatch_call(ctx, 0x80100300u, 0x801000ACu)", "case 0x801000ACu: goto L_801000AC;"})
    EXPECT_NE(src.find(needle), std::string::npos) << needle;
  EXPECT_EQ(src.find("__builtin"), std::string::npos) << "plain C that tcc accepts";
  const std::string man = recomp::overlay_manifest_text(w, f);
  char line[64];
  const uint32_t sum[] = OV_SUM_WORDS;
  std::snprintf(line, sizeof line, "F 80100000 %08X\nR 80100000 14\n", crc32_compute(sum, sizeof sum));
  EXPECT_NE(man.find(line), std::string::npos) << man;
}

TEST(OverlayFunctions, BreakAndUnsupportedWordsReturnToTheInterpreter) {
  recomp::CaptureWindow w;
  w.load_addr = 0x80100000u;
  const uint32_t words[] = {OV_ADDIU(2, 0, 1), 0x0000000Du /* break */, OV_JR(31), OV_NOP};
  for (uint32_t x : words)
    for (int b = 0; b < 4; ++b) w.bytes.push_back(static_cast<uint8_t>(x >> (8 * b)));
  for (uint32_t i = 0; i < 4; ++i) w.executed.insert(0x80100000u + 4 * i);
  w.dispatch.insert(0x80100000u);
  const auto f = recomp::find_overlay_functions(w, {});
  ASSERT_EQ(f.size(), 1u);
  const std::string src = recomp::overlay_library_source(w, f);
  EXPECT_NE(src.find("flush(); ctx->pc = 0x80100004u; return;"), std::string::npos) << src;
}

}  // namespace

namespace {

TEST(OverlayCommandLine, WrongWordsPrintTheUsageAndBuildNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"overlay", "--bogus"},
      {"overlay", "--captures"},
      {"overlay", "--captures", "c.json", "--runtime-include", "inc"},
      {"overlay", "--captures", "c.json", "--runtime-include", "inc", "--out-dir", "out", "--compiler", "clang"},
  };
  for (const auto& words : cases) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = recomp::overlay_main(int(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2) << words.back();
    EXPECT_EQ(err.rfind("recomp overlay: ", 0), 0u) << err;
    EXPECT_NE(err.find("\nusage: recomp overlay --captures FILE"), std::string::npos) << err;
    // The compile command's result line still ends the output.
    EXPECT_EQ(out, "PSX_SHARD_RESULT ok=0 failed=1 skipped=0\n") << words.back();
  }
}

}  // namespace
