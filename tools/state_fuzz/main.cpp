// state_fuzz: loads mutated save states into a machine built in this process
// for a bounded time. State files are user files: a mutant must either load,
// after which the machine runs on and saves again, or be refused with every
// digest word of the machine as it was. Built with sanitizers: a memory error,
// undefined behaviour or crash ends the run with a report; a refused mutant
// that changed the machine ends it with status 1. Either way the mutant is
// left in the work folder as "mutant.pst".
// The seed state is written to the work folder as "seed.pst"; --replay loads
// one kept mutant into the seed's machine and runs it on.
//   state_fuzz --seconds N [--seed S] --work DIR [--replay FILE]
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "state/boot_state.h"
#include "state/netplay_state_digest.h"
#include "state/state_hooks.h"

namespace fs = std::filesystem;

// Leaks are not what this looks for, and the exit-time scan of a machine's
// worth of memory is slow.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr uint32_t kBios = 0x5EEDB105u;
constexpr uint32_t kEntry = 0x80010000u;

// A section as stored; its bytes are the seed's until a mutation copies them.
struct Section {
  uint32_t id, compressed;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  const std::vector<uint8_t>& payload() const { return *bytes; }
  std::vector<uint8_t>& own() {
    auto copy = std::make_shared<std::vector<uint8_t>>(*bytes);
    bytes = copy;
    return *copy;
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
    s.bytes = std::make_shared<const std::vector<uint8_t>>(state.begin() + long(pos + 16),
                                                           state.begin() + long(pos + 16 + len));
    out.push_back(std::move(s));
    pos += 16 + len;
  }
  return out;
}

// Into `out`, whose memory is reused from mutant to mutant.
void state_of(const std::vector<uint8_t>& header, const std::vector<Section>& sections, std::vector<uint8_t>& out) {
  out.assign(header.begin(), header.begin() + kBootStateHeaderBytes);
  for (const Section& s : sections) {
    uint8_t h[16];
    const uint64_t len = s.payload().size();
    std::memcpy(h, &s.id, 4);
    std::memcpy(h + 4, &s.compressed, 4);
    std::memcpy(h + 8, &len, 8);
    out.insert(out.end(), h, h + 16);
    out.insert(out.end(), s.payload().begin(), s.payload().end());
  }
}

std::vector<uint8_t> compress_section(const std::vector<uint8_t>& raw) {
  uLongf cap = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(4 + cap);
  const uint32_t n = uint32_t(raw.size());
  std::memcpy(out.data(), &n, 4);
  compress2(out.data() + 4, &cap, raw.data(), uLong(raw.size()), 1);
  out.resize(4 + cap);
  return out;
}

const uint32_t kInteresting[] = {0,          1,          2,      3,      0x7F,   0x80,       0xFF,       0x100,
                                 0x7FFF,     0x8000,     0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                 0x1F801810, 0x80010000u};

// Byte-level damage to one device record (small records only: RAM, VRAM and
// SPU RAM hold guest data, which the devices take as it is).
void mutate_record(std::vector<uint8_t>& b, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  const int count = 1 + int(rng() % 6);
  for (int i = 0; i < count && !b.empty(); i++) {
    switch (rng() % 6) {
      case 0: b[pick(b.size())] ^= uint8_t(1u << (rng() % 8)); break;
      case 1: b[pick(b.size())] = uint8_t(rng()); break;
      case 2:
        if (b.size() >= 4) {
          const size_t p = pick(b.size() - 3);
          const uint32_t v = kInteresting[pick(std::size(kInteresting))];
          std::memcpy(&b[p], &v, 4);
        }
        break;
      case 3: {
        const size_t p = pick(b.size()), n = std::min<size_t>(1 + pick(32), b.size() - p);
        std::memset(&b[p], rng() & 1 ? 0xFF : 0, n);
        break;
      }
      case 4:
        if (rng() % 4 == 0) b.resize(pick(b.size() + 8));  // another length
        break;
      default:
        b[pick(b.size())] = uint8_t(kInteresting[pick(std::size(kInteresting))]);
        break;
    }
  }
}

// Damage to the framing: ids, flags, order, lengths, the header.
void mutate_framing(std::vector<uint8_t>& header, std::vector<Section>& s, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  switch (rng() % 8) {
    case 0: s[pick(s.size())].id = uint32_t(kInteresting[pick(std::size(kInteresting))] % 20); break;
    case 1: s[pick(s.size())].compressed = uint32_t(rng() % 3); break;
    case 2: s.erase(s.begin() + long(pick(s.size()))); break;
    case 3: s.push_back(s[pick(s.size())]); break;
    case 4: std::swap(s[pick(s.size())], s[pick(s.size())]); break;
    case 5: {  // a compressed section with a wrong raw length
      Section& t = s[pick(s.size())];
      auto packed = std::make_shared<std::vector<uint8_t>>(compress_section(t.payload()));
      const uint32_t n = kInteresting[pick(std::size(kInteresting))];
      if (rng() & 1) std::memcpy(packed->data(), &n, 4);
      t.bytes = packed;
      t.compressed = 1;
      break;
    }
    case 6: {
      const uint32_t v = kInteresting[pick(std::size(kInteresting))];
      std::memcpy(&header[4 * (4 + pick(5))], &v, 4);  // the words after magic, version, BIOS and entry
      break;
    }
    default: {  // compressed bytes damaged
      Section& t = s[pick(s.size())];
      auto packed = std::make_shared<std::vector<uint8_t>>(compress_section(t.payload()));
      if (packed->size() > 4) (*packed)[4 + pick(packed->size() - 4)] ^= uint8_t(1 + rng() % 255);
      t.bytes = packed;
      t.compressed = 1;
      break;
    }
  }
}

void make_mutant(const std::vector<uint8_t>& seed, const std::vector<Section>& sections, std::mt19937_64& rng,
                 std::vector<uint8_t>& out) {
  std::vector<uint8_t> header(seed.begin(), seed.begin() + kBootStateHeaderBytes);
  std::vector<Section> s = sections;
  const int kind = int(rng() % 8);
  if (kind < 6) {
    // Most mutants keep their framing: only then do the records reach the devices.
    size_t i;
    do i = size_t(rng() % s.size());
    while (s[i].payload().size() > 65536);
    mutate_record(s[i].own(), rng);
    if (rng() % 4 == 0) {
      s[i].bytes = std::make_shared<std::vector<uint8_t>>(compress_section(s[i].payload()));
      s[i].compressed = 1;
    }
  } else {
    mutate_framing(header, s, rng);
  }
  state_of(header, s, out);
  if (rng() % 16 == 0) out.resize(size_t(rng() % out.size()));  // truncated anywhere
}

bool same(const StateDigestParts& a, const StateDigestParts& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The machine runs on from a loaded state, re-synchronised as a slot load
// does it: a frame of device time, every device port read, and a save of what
// it became.
void run_on(CPUState* ctx) {
  psx_cycles_resync_after_restore(ctx);
  interrupts_resync_after_restore();
  for (int i = 0; i < 32; ++i) psx_advance_cycles_slow(17000);
  psx_devices_service_to_now();
  uint32_t sink = 0;
  for (uint32_t a = 0x1F801040u; a < 0x1F801060u; a += 2) sink += psx_read_half(a);  // serial ports
  for (uint32_t a = 0x1F801070u; a < 0x1F801130u; a += 4) sink += psx_read_word(a);  // interrupts, DMA, timers
  for (uint32_t a = 0x1F801800u; a < 0x1F801804u; ++a) sink += psx_read_byte(a);     // CD-ROM
  for (uint32_t a = 0x1F801810u; a < 0x1F801828u; a += 4) sink += psx_read_word(a);  // GPU, MDEC
  for (uint32_t a = 0x1F801C00u; a < 0x1F801E00u; a += 2) sink += psx_read_half(a);  // SPU
  uint8_t* data = nullptr;
  uint64_t len = 0;
  static unsigned calls = 0;
  if (calls++ % 4 == 0 && boot_state_save_buffer_raw(ctx, kBios, kEntry, &data, &len)) std::free(data);
  if (sink == 0x5EEDF00Du) std::puts("");
}

void store(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                              std::streamsize(b.size()));
}

// The running mutant, written out only when the run ends on it.
const std::vector<uint8_t>* volatile s_running = nullptr;
char s_mutant_file[1024];
void keep_running_mutant() {
  // Plain system calls: this also runs in the alarm's signal handler.
  const std::vector<uint8_t>* m = s_running;
  if (!m) return;
  const int fd = open(s_mutant_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < m->size()) {
    const ssize_t n = write(fd, m->data() + done, m->size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
}

// One mutant that runs for more than kHangSeconds has hung the machine.
constexpr unsigned kHangSeconds = 20;
int s_report_fd = 2;
void on_hang(int) {
  keep_running_mutant();
  static const char text[] = "state_fuzz: a state hangs the machine (kept as mutant.pst)\n";
  if (write(s_report_fd, text, sizeof text - 1) < 0) _exit(3);
  _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint64_t seed = 1;
  fs::path work, replay;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
    else if (a == "--work" && i + 1 < argc) work = argv[++i];
    else if (a == "--replay" && i + 1 < argc) replay = argv[++i];
  }
  if (work.empty()) {
    std::fprintf(stderr, "usage: state_fuzz --seconds N [--seed S] --work DIR\n");
    return 2;
  }
  fs::create_directories(work);
  const fs::path mutant_path = work / "mutant.pst";
  std::snprintf(s_mutant_file, sizeof s_mutant_file, "%s", mutant_path.c_str());
  __sanitizer_set_death_callback(keep_running_mutant);

  state_install_hooks();
  CPUState ctx;
  machine_reset(&ctx);
  debug_cpu_ptr = &ctx;
  // Something in every part, so the records are not all zeros.
  for (int i = 1; i < 32; ++i) ctx.gpr[i] = 0x01010101u * uint32_t(i);
  ctx.pc = 0x80010100u;
  for (uint32_t i = 0; i < 0x200000; i += 4093) memory_get_ram_ptr()[i] = uint8_t(i);
  psx_write_word(0x1F801074u, 0x0Du);
  psx_write_word(0x1F801124u, 0x0200u);
  psx_write_word(0x1F801128u, 1000u);
  psx_write_word(0x1F8010F0u, 0x0B000001u);
  psx_write_half(0x1F801DAAu, 0xC000u);
  run_on(&ctx);

  uint8_t* data = nullptr;
  uint64_t len = 0;
  if (!boot_state_save_buffer_raw(&ctx, kBios, kEntry, &data, &len)) {
    std::fprintf(stderr, "state_fuzz: the seed state could not be written\n");
    return 1;
  }
  const std::vector<uint8_t> seed_state(data, data + len);
  std::free(data);
  const std::vector<Section> sections = sections_of(seed_state);
  store(work / "seed.pst", seed_state);
  if (!replay.empty()) {
    std::ifstream in(replay, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const int ok = boot_state_load_buffer(bytes.data(), bytes.size(), kBios, kEntry, &ctx);
    std::printf("state_fuzz: replay %s (clock %llu, devices at %llu)\n", ok ? "loaded" : "refused",
                (unsigned long long)psx_get_cycle_count(), (unsigned long long)psx_cycles_devices_synced_cycle());
    std::fflush(stdout);
    if (ok) run_on(&ctx);
    std::printf("state_fuzz: replay ran\n");
    return 0;
  }

  // The loader's refusals go to standard error by design; the sanitizers'
  // reports and ours keep the original stream.
  std::fflush(stderr);
  const int report_fd = dup(2);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  close(null_fd);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(report_fd)));
  s_report_fd = report_fd;
  std::signal(SIGALRM, on_hang);
  auto say = [&](const std::string& text) {
    if (write(report_fd, text.data(), text.size()) < 0) std::abort();
  };

  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0, loaded = 0;
  std::vector<uint8_t> mutant;
  mutant.reserve(seed_state.size() + (1u << 20));
  do {
    // Back to the seed now and then, so a drifted machine does not dominate.
    if (runs % 16 == 0 && !boot_state_load_buffer(seed_state.data(), seed_state.size(), kBios, kEntry, &ctx)) {
      say("state_fuzz: the seed state was refused\n");
      return 1;
    }
    make_mutant(seed_state, sections, rng, mutant);
    s_running = &mutant;
    alarm(kHangSeconds);
    StateDigestParts before{}, after{};
    state_digest_all(&ctx, &before);
    const uint32_t pc = ctx.pc;
    if (boot_state_load_buffer(mutant.data(), mutant.size(), kBios, kEntry, &ctx)) {
      ++loaded;
      run_on(&ctx);
    } else {
      state_digest_all(&ctx, &after);
      if (!same(before, after) || ctx.pc != pc) {
        store(mutant_path, mutant);
        say("state_fuzz: a refused state changed the machine (kept in " + mutant_path.string() + ")\n");
        return 1;
      }
    }
    alarm(0);
    s_running = nullptr;
    ++runs;
  } while (std::chrono::steady_clock::now() < deadline);
  std::printf("state_fuzz: %llu runs, %llu loaded, no fault\n", (unsigned long long)runs, (unsigned long long)loaded);
  return 0;
}
