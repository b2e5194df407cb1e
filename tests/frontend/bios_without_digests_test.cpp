// `tessarin` as built by default, which knows no digests of the BIOS image it
// was written for, started with a homebrew ROM in that image's place (a guest
// program padded to 512 KiB): the ROM boots with one notice line; the
// hand-written reset routine, which the resolver accepts over the homebrew's
// reset code, runs that code interpreted and is refused at its first
// difference; the run ends exactly as a run with every hand-written function
// switched off does; and the next start reads the refusal from the verdicts
// kept for this image.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "handwritten/image_verdicts.h"
#include "platform/fs.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;
using nlohmann::json;

namespace {

// Where the run ended and the words around the stack pointer, without the
// function trace (which differs by what ran natively).
std::string outcome(const fs::path& trace) {
  const json t = json::parse(read_text(trace), nullptr, false);
  if (t.is_discarded()) return "(no exit trace)";
  return t["final_pc"].dump() + t["final_ra"].dump() + t["final_sp"].dump() + t["stack"].dump();
}

// The number of BIOS functions the summary line says run natively.
int bios_native(const std::string& out) {
  const size_t at = out.find(", BIOS ");
  return at == std::string::npos ? -1 : std::stoi(out.substr(at + 7));
}

TEST(BiosWithoutDigests, AHomebrewRomRunsExactlyAsInterpretedWithTheHandWrittenBiosRefused) {
  if (psx_bios_image_digests_known(&VedoDAZU_psx_bios_image))
    GTEST_SKIP() << "this build was configured with the BIOS image's digests";
  const fs::path dir = test_support::temp_dir();
  std::vector<uint8_t> rom = test_support::read_file(test_support::guest_dir() / "homebrew_rom.bin");
  ASSERT_FALSE(rom.empty());
  ASSERT_LE(rom.size(), 0x80000u);
  rom.resize(0x80000u, 0);
  fs::create_directories(dir / "bios");
  ASSERT_TRUE(platform_atomic_replace(dir / "bios" / "vedodazu.bin", rom.data(), rom.size(), false));
  const std::string sha = hw_sha256_hex(rom.data(), rom.size());
  const fs::path verdicts = dir / "cards" / "handwritten" / (sha + ".txt");
  const fs::path program = test_support::binary_dir() / "tessarin";
  auto run = [&](const std::vector<std::string>& env) {
    // No game description: the BIOS boots with an empty drive.
    return run_binary(program, {"--headless", "--memcard-dir", (dir / "cards").string(), "--game", ""}, dir, env);
  };

  // The first start: the notice, the refusal at the first difference.
  const ProcResult first = run({});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::string trace = outcome(dir / "psx_cps_exit_trace.json");
  EXPECT_NE(first.err.find("tessarin: this build was configured without the digests of the VEDODAZU BIOS image, so "
                           "the identity of " +
                           (dir / "bios" / "vedodazu.bin").string()),
            std::string::npos)
      << first.err;
  EXPECT_NE(first.out.find("verified against your BIOS image (SHA-256 " + sha), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("tessarin: hand-written VedoDAZU_func_1FC00000 does not do what your BIOS image does"),
            std::string::npos)
      << first.err;
  const std::string kept = read_text(verdicts);
  EXPECT_NE(kept.find("\nVedoDAZU_func_1FC00000\trefused\t"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("\tverified"), std::string::npos) << kept;
  EXPECT_NE(trace.find("\"0x0000600D\""), std::string::npos) << "the homebrew ran to its end: " << trace;

  // Everything interpreted: the same end, word for word.
  const ProcResult interpreted = run({"PSX_HANDWRITTEN=0"});
  ASSERT_EQ(interpreted.status, 0) << interpreted.err;
  EXPECT_EQ(outcome(dir / "psx_cps_exit_trace.json"), trace);

  // The next start refuses the routine from the verdicts before it runs.
  const ProcResult again = run({});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(outcome(dir / "psx_cps_exit_trace.json"), trace);
  EXPECT_EQ(again.err.find("does not do what your BIOS image does"), std::string::npos) << again.err;
  EXPECT_EQ(bios_native(again.out), bios_native(first.out) - 1) << first.out << again.out;
  EXPECT_EQ(read_text(verdicts), kept);
}

}  // namespace
