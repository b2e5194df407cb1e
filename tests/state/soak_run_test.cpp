// A long run of the program that records its memory, for the memory bound
// the README states. Not part of the suite (disabled): scripts/soak_rss.sh
// runs it for an hour (TESSARIN_SOAK_SECONDS, TESSARIN_SOAK_LOG).
// Every 10 s the child appends one line: seconds, frames, the resident size,
// the malloc heap's figures and each anonymous mapping with more than 8 MiB
// resident.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include <unistd.h>
#include <sstream>
#include <string>

#include "tests/state/state_program_support.h"

namespace fs = std::filesystem;
using namespace state_test;

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point s_start;
uint64_t s_seconds = 600;
uint64_t s_next_sample = 0;
std::string s_log;

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return -1;
}

// Anonymous mappings with more than 8 MiB resident: "start size_kib rss_kib".
std::string big_anonymous_mappings() {
  std::ifstream in("/proc/self/smaps");
  std::string line, head, out;
  long size = 0;
  bool anon = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, dev, inode, path;
      words >> perms >> offset >> dev >> inode;
      std::getline(words, path);
      anon = path.find_first_not_of(' ') == std::string::npos;
      head = first;
      continue;
    }
    if (first == "Size:") words >> size;
    if (first == "Rss:" && anon) {
      long rss = 0;
      words >> rss;
      if (rss > 8 * 1024) out += " [" + head + " size=" + std::to_string(size) + " rss=" + std::to_string(rss) + "]";
    }
  }
  return out;
}

// Which static pointers hold each big anonymous mapping: words in the
// program's writable segments whose value lies in the first 64 bytes of the
// mapping (malloc's header precedes the pointer), as "program+offset" for
// `nm`, once, at the end.
std::string owners_of_big_mappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line, out;
  std::vector<std::pair<uintptr_t, uintptr_t>> big, writable;
  uintptr_t base = 0;
  std::string exe;
  {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, size_t(n));
  }
  while (std::getline(maps, line)) {
    std::istringstream words(line);
    std::string range, perms, offset, dev, inode, path;
    words >> range >> perms >> offset >> dev >> inode;
    std::getline(words, path);
    path.erase(0, path.find_first_not_of(' '));
    const uintptr_t lo = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uintptr_t hi = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (path == exe && base == 0) base = lo;
    if (path == exe && perms[1] == 'w') writable.push_back({lo, hi});
    if (path.empty() && hi - lo > (32u << 20)) big.push_back({lo, hi});
    // The program's .bss continues in an anonymous mapping right after it.
    if (path.empty() && !writable.empty() && writable.back().second == lo && hi - lo < (64u << 20))
      writable.push_back({lo, hi});
  }
  for (const auto& [lo, hi] : big) {
    out += " {" + std::to_string((hi - lo) >> 10) + " KiB:";
    for (const auto& [wlo, whi] : writable)
      for (uintptr_t a = wlo; a + 8 <= whi; a += 8) {
        const uintptr_t v = *reinterpret_cast<const uintptr_t*>(a);
        if (v >= lo && v < lo + 64) {
          char text[64];
          std::snprintf(text, sizeof text, " program+0x%lx", (unsigned long)(a - base));
          out += text;
        }
      }
    out += "}";
  }
  return out;
}

void sample(uint64_t frame) {
  const uint64_t t = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - s_start).count());
  if (t < s_next_sample) return;
  s_next_sample = t + 10;
  const struct mallinfo2 mi = mallinfo2();
  char text[256];
  std::snprintf(text, sizeof text, "t=%llu frames=%llu rss_kib=%ld anon_kib=%ld heap_kib=%zu heap_used_kib=%zu mmapped_kib=%zu",
                (unsigned long long)t, (unsigned long long)frame, status_kib("VmRSS:"), status_kib("RssAnon:"),
                mi.arena / 1024, mi.uordblks / 1024, mi.hblkhd / 1024);
  std::ofstream(s_log, std::ios::app) << text << big_anonymous_mappings() << "\n";
  if (t >= s_seconds) {
    std::ofstream(s_log, std::ios::app) << "owners:" << owners_of_big_mappings() << "\n";
    std::raise(SIGTERM);
  }
}

TEST(SoakRun, DISABLED_MemoryOverALongRun) {
  if (const char* s = std::getenv("TESSARIN_SOAK_SECONDS")) s_seconds = std::strtoull(s, nullptr, 10);
  const GuestProgramRun run = prepare_guest_program_run();
  const char* log = std::getenv("TESSARIN_SOAK_LOG");
  s_log = log && *log ? std::string(log) : (run.dir / "soak.txt").string();
  const frontend_test::ProcResult r = run_guest_program(
      run, {},
      [] {
        s_start = Clock::now();
        on_each_frame(sample);
      },
      "soak_mix.bin");
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
  std::printf("%s", frontend_test::read_text(s_log).c_str());
}

}  // namespace
