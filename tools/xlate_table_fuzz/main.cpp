// xlate_table_fuzz: libFuzzer target over the translation tables. Each input is
// the one table file of a translations folder; after the load, guest RAM and
// VRAM are given the untranslated bytes and pixels the table names, and the
// dispatch hook (with its in-place passes), the upload hook and every status
// command run over them. RAM, VRAM and the code-guard call are this file's own
// stand-ins that abort on any access outside their bounds; the status replies
// must be valid JSON whenever they fit. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer: any report, crash or broken check ends the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/gpu_mod_hooks.h"
#include "mods/text_xlate.h"
#include "mods/text_xlate_internal.h"
#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu_render.h"

namespace fs = std::filesystem;

namespace {

fs::path s_dir;
// Heap arrays of their exact size, so that AddressSanitizer sees any overrun.
std::vector<uint8_t>* s_ram;
std::vector<uint16_t>* s_vram;

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "xlate_table_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

void remove_dir() {
  std::error_code ec;
  if (!s_dir.empty()) fs::remove_all(s_dir, ec);
}

void put(uint32_t a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (xlate::in_window(a + uint32_t(i))) (*s_ram)[(a + i) & 0x1FFFFF] = b[i];
}

void check_json(const char* cmd, size_t size) {
  // Kept between runs: a fresh 64 KiB block per call costs page faults
  // under the sanitizer's quarantine and slows every run tenfold.
  static std::vector<char> big(1 << 16);
  std::vector<char> small;
  std::vector<char>& buf = size == big.size() ? big : small;
  buf.assign(size, 'z');
  const int n = text_xlate_debug_json(cmd, buf.data(), int(buf.size()));
  if (n < 0) broken("negative reply length");
  if (std::memchr(buf.data(), 0, buf.size()) == nullptr) broken("reply without its NUL", cmd ? cmd : "null");
  if (size_t(n) < size && !nlohmann::json::accept(std::string(buf.data())))
    broken("invalid JSON from", std::string(cmd ? cmd : "null") + ": " + buf.data());
}

}  // namespace

// Every switch at its default: the switch registry itself is not built here.
namespace psx_switches_detail {
std::atomic<bool> g_loaded{true};
PsxSwitches g_values{};
const PsxSwitches& load() { return g_values; }
}  // namespace psx_switches_detail

uint8_t* memory_get_ram_ptr(void) { return s_ram->data(); }

void dirty_ram_text_bless(uint32_t phys, const uint8_t* src, uint32_t len) {
  const uint8_t* lo = s_ram->data();
  if (src < lo || src + len > lo + s_ram->size() || uint32_t(src - lo) != (phys & 0x1FFFFF))
    broken("bless outside RAM");
}

uint16_t gr_vram_read(int x, int y) {
  if (x < 0 || x >= 1024 || y < 0 || y >= 512) broken("VRAM read outside VRAM");
  return (*s_vram)[size_t(y) * 1024 + size_t(x)];
}

void gr_vram_write(int x, int y, uint32_t v) {
  if (x < 0 || x >= 1024 || y < 0 || y >= 512) broken("VRAM write outside VRAM");
  (*s_vram)[size_t(y) * 1024 + size_t(x)] = uint16_t(v);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/xlate_table_fuzz_XXXXXX";
  if (!::mkdtemp(tmpl)) return 0;
  s_dir = tmpl;
  fs::create_directories(s_dir / "translations");
  s_ram = new std::vector<uint8_t>(0x200000);
  s_vram = new std::vector<uint16_t>(1024 * 512);
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (s_dir.empty()) return 0;
  std::ofstream(s_dir / "translations" / "t.toml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  xlate::reset_for_tests();
  xlate::g_capture_on = true;
  std::memset(s_ram->data(), 0, s_ram->size());
  {
    // The load's summary line on every run would drown the fuzzer's output.
    const int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    text_xlate_init(s_dir.c_str(), "en");
    ::dup2(saved, 2);
    ::close(null);
    ::close(saved);
  }

  // Give every record what it waits for, and a pointer for the dispatch hook.
  std::vector<uint32_t> pointers;
  {
    std::lock_guard<std::mutex> lock(xlate::g_mtx);
    for (const auto& m : xlate::g_msg_inplace) {
      put(m.ram_addr - 1, {0});
      put(m.ram_addr, m.src_hex);
      put(m.ram_addr + uint32_t(m.src_hex.size()), {0});
      if (pointers.size() < 4) pointers.push_back(m.ram_addr);
    }
    for (const auto& g : xlate::g_glyph_labels) put(g.addr, g.src_hex);
    for (const auto& s : xlate::g_msg_seps) put(s.addr, {0x40, 0x81});
    for (const auto& p : xlate::g_vram_patches)
      for (int32_t r = 0; r < p.h; ++r)
        for (int32_t c = 0; c < p.w; ++c)
          (*s_vram)[size_t(p.y + r) * 1024 + size_t(p.x + c)] = p.src_hex[size_t(r) * size_t(p.w) + size_t(c)];
  }
  CPUState ctx{};
  // A stack pointer near the end of RAM makes copies cross the mirror edge.
  const uint32_t sps[] = {0x801FF000u, 0x80200000u + 0x900 - 4, 0x80001000u, 0x807FFFF0u};
  for (size_t k = 0; k < 4; ++k) ctx.gpr[4 + k] = k < pointers.size() ? pointers[k] : 0;
  for (int i = 0; i < 8; ++i) {
    ctx.gpr[29] = sps[i % 4];
    uint32_t regs[4] = {ctx.gpr[4], ctx.gpr[5], ctx.gpr[6], ctx.gpr[7]};
    text_xlate_on_dispatch(&ctx, 0x80010000u);
    for (int k = 0; k < 4; ++k) ctx.gpr[4 + k] = regs[k];  // each call sees the game's pointers again
  }
  // On to the next run of the in-place passes, which now find their own rewrites.
  std::memset(ctx.gpr, 0, sizeof ctx.gpr);
  (*s_ram)[0] = 0;
  while (xlate::g_calls <= 512) text_xlate_on_dispatch(&ctx, 0x80010000u);
  text_xlate_vram_upload(0, 0, 1024, 512);
  text_xlate_vram_upload(0x7FFFFF00, 0x7FFFFF00, 0x7FFFFFFF, 0x7FFFFFFF);
  for (const char* cmd : {"stats", "vpatch", "glyph", "todo", "all", static_cast<const char*>(nullptr)}) {
    check_json(cmd, 1 << 16);
    check_json(cmd, 200);
  }
  return 0;
}
