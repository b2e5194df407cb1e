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

void sample(uint64_t frame) {
  const uint64_t t = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - s_start).count());
  if (t < s_next_sample) return;
  s_next_sample = t + 10;
  const struct mallinfo2 mi = mallinfo2();
  char text[256];
  std::snprintf(text, sizeof text,
                "t=%llu frames=%llu rss_kib=%ld anon_kib=%ld heap_kib=%zu heap_used_kib=%zu mmapped_kib=%zu",
                (unsigned long long)t, (unsigned long long)frame, status_kib("VmRSS:"), status_kib("RssAnon:"),
                mi.arena / 1024, mi.uordblks / 1024, mi.hblkhd / 1024);
  std::ofstream(s_log, std::ios::app) << text << big_anonymous_mappings() << "\n";
  if (t >= s_seconds) std::raise(SIGTERM);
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
