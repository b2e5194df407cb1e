// The PS-X EXE reader on a buffer and on a file, then the analysis bound a
// game description may put on it. Refusals come back as false with a message;
// nothing may throw or read outside the bytes given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "tools/fuzz/device_ops.h"
#include "tools/fuzz/harness.h"

namespace {

std::vector<uint8_t> seed(uint32_t via_file, uint32_t bound, uint32_t text_size, uint32_t bss_address,
                          uint32_t bss_size) {
  fuzz::InputWriter w;
  w.below(via_file, 2).u32(bound);
  std::vector<uint8_t> exe(2048 + text_size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) exe[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(exe.data(), "PS-X EXE", 8);
  put32(0x10, 0x80010000u);
  put32(0x18, 0x80010000u);
  put32(0x1C, text_size);
  put32(0x28, bss_address);
  put32(0x2C, bss_size);
  put32(0x30, 0x801FFFF0u);
  std::memcpy(exe.data() + 0x4C, "Sony Computer Entertainment Inc. for North America area", 55);
  for (size_t i = 2048; i < exe.size(); ++i) exe[i] = uint8_t(i * 13);
  w.bytes.insert(w.bytes.end(), exe.begin(), exe.end());
  return w.bytes;
}

std::vector<std::vector<uint8_t>> seeds() {
  return {seed(0, 0x1000, 0x800, 0, 0), seed(1, 0x800, 0x800, 0x80010800u, 0x100), seed(0, 0x2000, 0x2000, 0, 0),
          seed(0, 0x1000, 0x2000, 0x80011000u, 0x1000), seed(1, 4, 0x800, 0, 0)};
}

}  // namespace

const fuzz::Target fuzz::kTarget = {seeds, nullptr};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const bool via_file = in.below(2);
  const uint32_t bound = in.u32();
  size_t got = 0;
  const uint8_t* bytes = in.take(in.remaining(), &got);
  std::string error;
  std::optional<Tessarin::PS1Executable> exe;
  if (via_file) {
    const std::string path = fuzz::scratch_dir() + "/program.exe";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (got && std::fwrite(bytes, 1, got, f) != got)) std::abort();
    std::fclose(f);
    exe = Tessarin::PS1ExeParser::parse_file(path, error);
  } else {
    exe = Tessarin::PS1ExeParser::parse_buffer(std::vector<uint8_t>(bytes, bytes + got), error);
  }
  if (!exe) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!exe->validate(error)) std::abort();  // what the reader accepted is valid
  if (Tessarin::apply_static_analysis_bound(*exe, bound, error) && exe->payload.size() != exe->header.text_size)
    std::abort();
  return 0;
}
