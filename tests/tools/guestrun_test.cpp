// guestrun runs a mipsel-built program with no BIOS and writes RAM out; bad
// files are refused with a clear message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string guestrun() { return (test_support::binary_dir() / "tools" / "guestrun").string(); }

struct ToolRun {
  int rc;
  std::string out;
};
ToolRun tool(std::vector<std::string> args) {
  args.insert(args.begin(), guestrun());
  ToolRun r;
  r.rc = test_support::run_command(args, &r.out);
  return r;
}

// The runner variant with a program's compiled code built in.
ToolRun variant(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), (test_support::binary_dir() / "tools" / ("guestrun_" + program)).string());
  ToolRun r;
  r.rc = test_support::run_command(args, &r.out);
  return r;
}

// The number printed just before `tail` in the runner's report ("after N instructions").
uint64_t reported(const std::string& out, const std::string& head, const std::string& tail) {
  const size_t t = out.find(tail);
  const size_t h = t == std::string::npos ? t : out.rfind(head, t);
  if (h == std::string::npos) return UINT64_MAX;
  return std::stoull(out.substr(h + head.size(), t - h - head.size()));
}

void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A PS-X EXE around a flat program linked at 0x80010000.
std::vector<uint8_t> make_exe(const std::vector<uint8_t>& program) {
  const size_t text = (program.size() + 2047) / 2048 * 2048;
  std::vector<uint8_t> exe(2048 + text, 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  put32(exe, 0x10, 0x80010000u);  // pc
  put32(exe, 0x14, 0);            // gp
  put32(exe, 0x18, 0x80010000u);  // load address
  put32(exe, 0x1C, static_cast<uint32_t>(text));
  put32(exe, 0x30, 0x801FFF00u);  // stack base
  std::memcpy(exe.data() + 2048, program.data(), program.size());
  return exe;
}

uint32_t exit_pc(const std::vector<uint8_t>& program) { return test_support::guest_exit_pc(program); }

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

TEST(Guestrun, RunsAnExeToItsExitAndWritesTheRamItWasAskedFor) {
  const fs::path dir = test_support::temp_dir();
  const std::vector<uint8_t> program = test_support::guest_binary("runner_pattern");
  const uint32_t stop = exit_pc(program);
  ASSERT_NE(stop, 0u);
  write(dir / "pattern.exe", make_exe(program));
  const fs::path out = dir / "out.bin", result = dir / "result.bin";
  ToolRun r = tool({"--until", hex(stop), "--dump", "0x801F0000:1024:" + out.string(), "--dump",
                    "0x80000100:4:" + result.string(), (dir / "pattern.exe").string()});
  ASSERT_EQ(r.rc, 0) << r.out;
  const std::vector<uint8_t> got = test_support::read_file(out);
  ASSERT_EQ(got.size(), 1024u);
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t w;
    std::memcpy(&w, got.data() + 4 * i, 4);
    ASSERT_EQ(w, (i * 0x01010101u) ^ 0xA5A5A5A5u) << i;
  }
  const std::vector<uint8_t> res = test_support::read_file(result);
  ASSERT_EQ(res.size(), 4u);
  EXPECT_EQ(res[0] | res[1] << 8, 0x1234) << "main's result";
  // The same program as a raw binary, stopped by frames instead.
  r = tool({"--raw", "0x80010000", "--frames", "2", "--dump", "0x801F0000:8:" + out.string(),
            test_support::guest_dir().string() + "/runner_pattern.bin"});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("2 vertical blanks"), std::string::npos) << r.out;
  // VRAM and the displayed area as PNG images.
  const fs::path vram = dir / "vram.png", shown = dir / "shown.png";
  r = tool({"--raw", "0x80010000", "--frames", "1", "--vram-png", vram.string(), "--png", shown.string(),
            test_support::guest_dir().string() + "/runner_pattern.bin"});
  ASSERT_EQ(r.rc, 0) << r.out;
  for (const auto& [path, width] : {std::pair{vram, 1024u}, std::pair{shown, 0u}}) {
    const std::vector<uint8_t> png = test_support::read_file(path);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    const uint32_t w = uint32_t(png[16]) << 24 | uint32_t(png[17]) << 16 | uint32_t(png[18]) << 8 | png[19];
    if (width) EXPECT_EQ(w, width);
    else EXPECT_GT(w, 0u);
  }
}

TEST(Guestrun, RefusesBadFilesWithAClearMessage) {
  const fs::path dir = test_support::temp_dir();
  std::vector<uint8_t> exe = make_exe(test_support::guest_binary("runner_pattern"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> extra;
    const char* message;
  };
  std::vector<uint8_t> truncated(exe.begin(), exe.end() - 100);
  std::vector<uint8_t> magic = exe;
  std::memcpy(magic.data(), "PS-X EXF", 8);
  std::vector<uint8_t> too_big = exe;
  put32(too_big, 0x18, 0x801FFC00u);
  const Case cases[] = {
      {"truncated", truncated, {}, "size mismatch"},
      {"wrong magic", magic, {}, "Invalid magic"},
      {"beyond RAM", too_big, {}, "overflows RAM"},
      {"raw beyond RAM", exe, {"--raw", "0x801FFF00"}, "does not fit in RAM"},
      {"empty raw", {}, {"--raw", "0x80010000"}, "is empty"},
  };
  for (const Case& c : cases) {
    const fs::path f = dir / (std::string(c.name) + ".exe");
    write(f, c.bytes);
    std::vector<std::string> args = c.extra;
    args.push_back(f.string());
    const ToolRun r = tool(args);
    EXPECT_EQ(r.rc, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
  }
  const ToolRun missing = tool({(dir / "nothing.exe").string()});
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.out.find("cannot read"), std::string::npos) << missing.out;
  const ToolRun bad_dump = tool({"--dump", "0x80300000:16:x.bin", (dir / "wrong magic.exe").string()});
  EXPECT_EQ(bad_dump.rc, 1);
  EXPECT_NE(bad_dump.out.find("does not lie in RAM"), std::string::npos) << bad_dump.out;
}

// Whatever the runner is pointed at ends with a message: a folder or a huge
// file is refused before anything is allocated, a FIFO without blocking.
TEST(Guestrun, SpecialAndHugeInputsAreRefusedBeforeReading) {
  const fs::path dir = test_support::temp_dir();
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  { std::ofstream huge(dir / "huge.exe"); }
  fs::resize_file(dir / "huge.exe", uint64_t(8) << 30);  // sparse
  const struct {
    fs::path file;
    std::vector<std::string> extra;
    const char* message;
  } cases[] = {
      {dir / "folder", {}, "it is a folder, not a regular file"},
      {dir / "fifo", {}, "it is a FIFO, not a regular file"},
      {dir / "huge.exe", {}, "it is 8589934592 bytes, more than the 2099200 accepted here"},
      {dir / "huge.exe", {"--raw", "0x80010000"}, "it is 8589934592 bytes, more than the 2099200 accepted here"},
      {"/dev/zero", {"--raw", "0x80010000"}, "it is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.extra;
    args.push_back(c.file.string());
    const ToolRun r = tool(args);
    EXPECT_EQ(r.rc, 1) << c.file << ": " << r.out;
    EXPECT_NE(r.out.find("guestrun: cannot read " + c.file.string() + ": " + c.message), std::string::npos)
        << c.file << ": " << r.out;
  }
}

// Host model of the CRC-32/sieve program's two results.
uint32_t host_crc_of_program_buffer() {
  std::vector<uint8_t> buf(8192);
  uint32_t seed = 12345;
  for (uint8_t& b : buf) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : buf) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
uint32_t host_primes_below(uint32_t n) {
  std::vector<bool> composite(n);
  uint32_t count = 0;
  for (uint32_t i = 2; i < n; i++) {
    if (composite[i]) continue;
    count++;
    for (uint32_t j = i + i; j < n; j += i) composite[j] = true;
  }
  return count;
}

// The compiled variant runs the CRC-32/sieve program natively to its exit and
// ends with the machine the interpreter ends with: all of RAM and the guest
// clock are equal, and the results are right.
TEST(GuestrunCompiled, RunsTheProgramNativelyToTheInterpretersEndState) {
  const fs::path dir = test_support::temp_dir();
  const std::string bin = (test_support::guest_dir() / "recomp_crc.bin").string();
  const uint32_t stop = exit_pc(test_support::guest_binary("recomp_crc"));
  ASSERT_NE(stop, 0u);
  const fs::path ram_i = dir / "interpreted.bin", ram_c = dir / "compiled.bin";
  const ToolRun interp = tool({"--raw", "0x80010000", "--until", hex(stop), "--dump",
                               "0x80000000:0x200000:" + ram_i.string(), bin});
  ASSERT_EQ(interp.rc, 0) << interp.out;
  const ToolRun comp = variant("recomp_crc", {"--raw", "0x80010000", "--until", hex(stop), "--dump",
                                              "0x80000000:0x200000:" + ram_c.string(), bin});
  ASSERT_EQ(comp.rc, 0) << comp.out;
  EXPECT_NE(comp.out.find("stopped at PC " + hex(stop)), std::string::npos) << comp.out;

  const std::vector<uint8_t> a = test_support::read_file(ram_i), b = test_support::read_file(ram_c);
  ASSERT_EQ(a.size(), 0x200000u);
  ASSERT_TRUE(a == b) << "RAM differs between the interpreted and the compiled run";
  auto word = [&](uint32_t phys) {
    uint32_t w;
    std::memcpy(&w, b.data() + phys, 4);
    return w;
  };
  EXPECT_EQ(word(0x1F0000), host_crc_of_program_buffer());
  EXPECT_EQ(word(0x1F0004), host_primes_below(20000));

  const uint64_t cycles = reported(interp.out, "guestrun: ", " guest cycles");
  ASSERT_NE(cycles, UINT64_MAX) << interp.out;
  EXPECT_EQ(reported(comp.out, "guestrun: ", " guest cycles"), cycles);
  // Compiled code really ran: the dispatcher entered it, and the interpreter
  // ran only the few instructions of the exit function.
  const uint64_t entries = reported(comp.out, "entered ", " times");
  ASSERT_NE(entries, UINT64_MAX) << comp.out;
  EXPECT_GT(entries, 0u);
  const uint64_t insns_i = reported(interp.out, "after ", " instructions");
  const uint64_t insns_c = reported(comp.out, "after ", " instructions");
  EXPECT_GT(insns_i, 100000u) << interp.out;
  EXPECT_LT(insns_c * 100, insns_i) << comp.out;
}

// A program other than the one compiled in: the code guard refuses the
// compiled code and the variant interprets, with a warning.
TEST(GuestrunCompiled, InterpretsAProgramItWasNotCompiledFor) {
  const fs::path dir = test_support::temp_dir();
  const std::vector<uint8_t> program = test_support::guest_binary("runner_pattern");
  const uint32_t stop = exit_pc(program);
  ASSERT_NE(stop, 0u);
  const fs::path result = dir / "result.bin";
  const ToolRun r = variant("recomp_crc", {"--raw", "0x80010000", "--until", hex(stop), "--dump",
                                           "0x80000100:4:" + result.string(),
                                           (test_support::guest_dir() / "runner_pattern.bin").string()});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("entered 0 times"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no compiled code ran"), std::string::npos) << r.out;
  const std::vector<uint8_t> res = test_support::read_file(result);
  ASSERT_EQ(res.size(), 4u);
  EXPECT_EQ(res[0] | res[1] << 8, 0x1234) << "main's result";
}

}  // namespace

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

// The GPU list program drawn for a few frames: the displayed area written as
// PNG shows its fill, triangle and textured sprite.
TEST(Guestrun, WritesTheDisplayedAreaAfterFrames) {
  const std::string bin = (test_support::guest_dir() / "gpu_list.bin").string();
  const fs::path dir = test_support::temp_dir();
  const std::string png = (dir / "gpu_list.png").string(), result = (dir / "result.bin").string();
  ToolRun r = tool({"--raw", "0x80010000", "--frames", "2", "--png", png, "--dump",
                    "0x80000100:4:" + result, bin});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(test_support::read_file(result), (std::vector<uint8_t>{0, 0, 0, 0})) << "main's result";
  int w = 0, h = 0, comp = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &comp, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  auto at = [&](int x, int y) {
    const unsigned char* p = px + (size_t(y) * w + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(300, 200), (std::vector<int>{16, 16, 16})) << "the fill";
  EXPECT_EQ(at(45, 45), (std::vector<int>{248, 248, 0})) << "the triangle";
  EXPECT_EQ(at(17, 20), (std::vector<int>{248, 0, 0})) << "texel 1 of the sprite: CLUT entry 1";
  stbi_image_free(px);
}

// A program whose frame loop waits for a count that its vertical-blank
// handler raises: the handler runs (in a dispatcher loop of its own) once per
// blank, so the loop counts frames.
TEST(Guestrun, RunsTheProgramsInterruptHandler) {
  const std::string bin = (test_support::guest_dir() / "frame_vsync.bin").string();
  const fs::path dir = test_support::temp_dir();
  const std::string frames = (dir / "frames.bin").string();
  ToolRun r = tool({"--raw", "0x80010000", "--frames", "5", "--dump", "0x801F0004:4:" + frames, bin});
  ASSERT_EQ(r.rc, 0) << r.out;
  const std::vector<uint8_t> count = test_support::read_file(frames);
  ASSERT_EQ(count.size(), 4u);
  EXPECT_GE(count[0], 3) << "frames the handler's count let through";
}

}  // namespace

namespace {

// The GPU list program compiled, stopped by frames inside native code: VRAM
// and main's result equal the interpreted run's.
TEST(GuestrunCompiled, DrawsTheSameVramAsTheInterpreter) {
  const std::string bin = (test_support::guest_dir() / "gpu_list.bin").string();
  const fs::path dir = test_support::temp_dir();
  std::vector<std::vector<uint8_t>> vram, result;
  for (const bool compiled : {false, true}) {
    const std::string tag = compiled ? "c" : "i";
    const std::string png = (dir / (tag + ".png")).string(), res = (dir / (tag + ".bin")).string();
    const std::vector<std::string> args{"--raw", "0x80010000", "--frames", "2", "--vram-png", png,
                                        "--dump", "0x80000100:4:" + res, bin};
    const ToolRun r = compiled ? variant("gpu_list", args) : tool(args);
    ASSERT_EQ(r.rc, 0) << r.out;
    if (compiled) {
      EXPECT_GT(reported(r.out, "entered ", " times"), 0u) << r.out;
    }
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &comp, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w * h, 1024 * 512);
    vram.emplace_back(px, px + size_t(w) * h * 3);
    stbi_image_free(px);
    result.push_back(test_support::read_file(res));
  }
  EXPECT_EQ(result[1], (std::vector<uint8_t>{0, 0, 0, 0})) << "main's result";
  EXPECT_EQ(result[0], result[1]);
  EXPECT_TRUE(std::any_of(vram[0].begin(), vram[0].end(), [](uint8_t v) { return v != 0; })) << "nothing drawn";
  EXPECT_TRUE(vram[0] == vram[1]) << "VRAM differs between the interpreted and the compiled run";
}

}  // namespace
