#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>

#include "config/ps1_exe_parser.h"
#include "frontend/startup.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/devices/crc32.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace frontend_test {

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

namespace {

ProcResult collect(pid_t pid, const fs::path& out, const fs::path& err) {
  ProcResult r;
  int st = 0;
  if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

void redirect(const fs::path& out, const fs::path& err) {
  int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(o, 1);
  ::dup2(e, 2);
  ::close(o);
  ::close(e);
}

fs::path s_dispatch_record;
PsxBiosImage s_image;
PsxBiosBackend s_backend;

void synthetic_entry(CPUState* ctx, uint32_t pc) {
  std::string mismatches;
  auto expect = [&](const char* name, uint64_t got, uint64_t want) {
    if (got != want) mismatches += std::string(name) + " ";
  };
  expect("pc", ctx->pc, 0xBFC00000u);
  for (int i = 0; i < 32; ++i) expect("gpr", ctx->gpr[i], 0);
  expect("hi", ctx->hi, 0);
  expect("lo", ctx->lo, 0);
  for (int i = 0; i < 32; ++i) expect("cop0", ctx->cop0[i], i == PSX_COP0_SR ? 0x00400000u : 0);
  for (int i = 0; i < 32; ++i) expect("cop2_data", ctx->cop2_data[i], 0);
  for (int i = 0; i < 32; ++i) expect("cop2_ctrl", ctx->cop2_ctrl[i], 0);
  expect("read_word", ctx->read_word == psx_read_word, 1);
  expect("write_word", ctx->write_word == psx_write_word, 1);
  expect("read_half", ctx->read_half == psx_read_half, 1);
  expect("write_half", ctx->write_half == psx_write_half, 1);
  expect("read_byte", ctx->read_byte == psx_read_byte, 1);
  expect("write_byte", ctx->write_byte == psx_write_byte, 1);
  expect("muldiv_ready_cycle", ctx->muldiv_ready_cycle, 0);
  expect("gte_ready_cycle", ctx->gte_ready_cycle, 0);
  for (int i = 0; i < 33; ++i) expect("load_absorb", ctx->load_absorb[i], 0);
  expect("absorb_reg", ctx->absorb_reg, 0);
  expect("last_load_reg", ctx->last_load_reg, 0);
  expect("pending_load_reg", ctx->pending_load_reg, 32);
  expect("pending_absorb", ctx->pending_absorb, 0);
  char line[64];
  std::snprintf(line, sizeof line, "entry=0x%08X\n", pc);
  write_text(s_dispatch_record, std::string(line) + "mismatch=" + mismatches + "\n");
  ctx->write_word(0x801FFEC0u, 0x12345678u);
  ctx->gpr[29] = 0x801FFF02u;
  ctx->gpr[31] = 0x80001234u;
  ctx->pc = 0;
}

std::vector<uint8_t> s_boot_program;
uint32_t s_boot_raw_address = 0;

// Copies `bytes` into RAM at `address` as code the interpreter may run.
void load_code(uint32_t address, const uint8_t* bytes, size_t size) {
  std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFu), bytes, size);
  dirty_ram_mark_executable_range(address & 0x1FFFFFu, static_cast<uint32_t>(size));
}

bool fits_in_ram(uint32_t address, uint64_t size) {
  const uint32_t phys = address & 0x1FFFFFFFu;
  return phys < 0x200000u && size <= 0x200000u - phys;
}

void exe_boot_reset(CPUState* ctx) {
  uint32_t entry = s_boot_raw_address, gp = 0, sp = 0x801FFF00u;
  uint32_t load = s_boot_raw_address;
  size_t size = s_boot_program.size();
  const uint8_t* bytes = s_boot_program.data();
  std::string error;
  std::optional<Tessarin::PS1Executable> exe;
  if (s_boot_program.size() >= 8 && std::memcmp(s_boot_program.data(), "PS-X EXE", 8) == 0) {
    exe = Tessarin::PS1ExeParser::parse_buffer(s_boot_program, error);
    if (!exe) {
      std::fprintf(stderr, "exe boot: %s\n", error.c_str());
      ctx->pc = 0;
      return;
    }
    const Tessarin::PS1ExeHeader& h = exe->header;
    entry = h.entry_pc;
    gp = h.initial_gp;
    if (h.stack_base) sp = h.stack_base + h.stack_offset;
    load = h.load_address;
    bytes = exe->payload.data();
    size = exe->payload.size();
    if (h.bss_size && fits_in_ram(h.bss_address, h.bss_size))
      std::memset(memory_get_ram_ptr() + (h.bss_address & 0x1FFFFFu), 0, h.bss_size);
  }
  if (!fits_in_ram(load, size)) {
    std::fprintf(stderr, "exe boot: the program does not fit in RAM\n");
    ctx->pc = 0;
    return;
  }
  load_code(load, bytes, size);
  // crt0 ends in `b .` (and a delay slot); a jump to 0 ends the guest run.
  std::vector<uint8_t> image(bytes, bytes + size);
  if (const uint32_t spin = test_support::guest_exit_pc(image, load)) {
    const uint32_t jr_zero = 0x00000008u;
    std::memcpy(memory_get_ram_ptr() + (spin & 0x1FFFFFu), &jr_zero, 4);
  }
  ctx->gpr[28] = gp;
  ctx->gpr[29] = ctx->gpr[30] = sp;
  ctx->cop0[PSX_COP0_SR] = 0;
  ctx->pc = entry;
}

// The whole BIOS is one row: the reset vector boots the program. Everything else
// goes through the real dispatcher (RAM code interpreted; a ROM address with no
// row stops the run as an unknown dispatch).
const PsxDispatchEntry kBootRows[] = {{0x1FC00000u, 0, exe_boot_reset}};
void exe_boot_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kBootRows, 1); }
void exe_boot_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kBootRows, 1);
}

}  // namespace

ProcResult run_binary(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                      const std::vector<std::string>& env) {
  const fs::path out = cwd / "stdout.txt", err = cwd / "stderr.txt";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    redirect(out, err);
    if (::chdir(cwd.c_str()) != 0) _exit(127);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    std::string prog = program.string();
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(prog.c_str(), argv.data());
    _exit(127);
  }
  return collect(pid, out, err);
}

ProcResult run_startup_child(const std::vector<std::string>& args, const fs::path& cwd,
                             const std::function<void()>& setup) {
  const fs::path out = cwd / "stdout.txt", err = cwd / "stderr.txt";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    redirect(out, err);
    if (::chdir(cwd.c_str()) != 0) _exit(127);
    if (setup) setup();
    std::vector<std::string> copy = args;
    // The game's own game.toml lies beside the program, above the test
    // binaries, where start-up would find it: a child runs without a game
    // description unless its arguments name one.
    if (std::find(copy.begin(), copy.end(), "--game") == copy.end()) {
      copy.push_back("--game");
      copy.push_back("");
    }
    std::vector<char*> argv;
    std::string prog = "tessarin";
    argv.push_back(prog.data());
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = SDL_main(int(argv.size() - 1), argv.data());
    std::string calls;
    for (const auto& c : startup_call_log()) calls += c + "\n";
    write_text(fs::absolute("calls.txt"), calls);
    std::fflush(nullptr);
    std::exit(rc);
  }
  return collect(pid, out, err);
}

SyntheticBios make_synthetic_bios(const fs::path& dir) {
  std::vector<uint8_t> image(512 * 1024);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t((i * 131u + (i >> 9)) & 0xFF);
  SyntheticBios b;
  b.image = dir / "synthetic.bin";
  std::ofstream(b.image, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  b.crc = crc32_compute(image.data(), image.size());
  return b;
}

void register_synthetic_backend(const SyntheticBios& bios) {
  s_dispatch_record = fs::absolute("dispatch.txt");
  s_image = PsxBiosImage{};
  s_image.size = 512 * 1024;
  s_image.crc32 = bios.crc;
  s_image.id = "SYNTHETIC";
  s_image.bundled = 0;
  s_backend = PsxBiosBackend{&s_image, synthetic_entry, nullptr, nullptr, 0};
  psx_bios_registry_reset();
  psx_bios_register(&s_backend);
}

void register_exe_boot_backend(const SyntheticBios& bios, const fs::path& program, uint32_t raw_load_address) {
  register_synthetic_backend(bios);
  s_boot_program = test_support::read_file(program);
  s_boot_raw_address = raw_load_address;
  s_backend.dispatch = exe_boot_dispatch;
  s_backend.dispatch_call = exe_boot_dispatch_call;
}

}  // namespace frontend_test
