#include "tests/frontend/frontend_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "frontend/startup.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/devices/crc32.h"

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

}  // namespace frontend_test
