// overlay_manifest_fuzz: mutates seed range manifests at random for a bounded time and
// parses every mutant, checking what an accepted manifest promises the
// loader. Built with sanitizers: a memory error, undefined behaviour or a
// broken promise ends the run with a report and a non-zero status.
//   overlay_manifest_fuzz [--seconds N] [--seed S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "overlays/overlay_cache.h"

namespace {

const char* const kSeeds[] = {
    "# tessarin overlay provenance hosted-v1\nP 0123456789ABCDEF\nF 80100000 5A0C33E1\nR 80100000 180\n",
    "F 80100000 1\nR 80100000 10\nR 80100020 8\nF 80100100 2\nR 80100100 40\n",
    "# comment\r\nP FFFFFFFFFFFFFFFF\r\nF 801000A0 DEADBEEF\r\nR 801000A0 14\r\n",
    "R 0 0\nF 00100000 1\nR 80100000 10\n# tessarin overlay provenance orphan-v1\n",
};

const char* const kTokens[] = {"F ", "R ", "P ", "\n", "\r\n", " ", "\t", "80100000", "00100000", "FFFFFFFF",
                               "0", "1FFFFC", "801FFFFC 4", "# tessarin overlay provenance ", "hosted-v1",
                               "123456789ABCDEF01", "\x80"};

void mutate(std::string& b, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  const int count = 1 + int(rng() % 6);
  for (int i = 0; i < count; ++i) {
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[pick(b.size())] ^= char(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[pick(b.size())] = char(rng());
        break;
      case 2:
        if (!b.empty()) b.erase(pick(b.size()), 1 + pick(8));
        break;
      case 3: {
        if (rng() % 16 == 0) {
          b.insert(pick(b.size() + 1), 1, '\0');
          break;
        }
        const char* t = kTokens[pick(std::size(kTokens))];
        b.insert(pick(b.size() + 1), t);
        break;
      }
      case 4: {  // duplicate a chunk (lines, records)
        if (b.empty()) break;
        const size_t p = pick(b.size()), n = std::min<size_t>(1 + pick(40), b.size() - p);
        b.insert(pick(b.size() + 1), b.substr(p, n));
        break;
      }
      case 5:  // a long line
        b.insert(pick(b.size() + 1), std::string(100 + pick(80), char('0' + pick(10))));
        break;
    }
  }
}

bool fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "overlay_manifest_fuzz: %s for this manifest:\n%s\n", what, text.c_str());
  return false;
}

// What an accepted manifest promises the loader.
bool check(const ManifestEntry* rec, int count, const std::string& text) {
  if (count < 1) return fail("accepted with no record", text);
  if (!man_structurally_valid(&rec[count - 1])) return fail("last record not structurally valid", text);
  std::vector<uint32_t> entries;
  for (int i = 0; i < count; ++i) {
    const ManifestEntry& m = rec[i];
    if (m.valid != 1 || m.nranges < 1 || m.nranges > 16) return fail("bad record shape", text);
    if ((m.entry & 0xE0000000u) != 0x80000000u) return fail("entry not in KSEG0 form", text);
    bool in = false;
    for (int r = 0; r < m.nranges; ++r) {
      const uint32_t s = m.start[r] & 0x1FFFFFFFu;
      if (m.len[r] == 0 || s >= 0x200000u || uint64_t{s} + m.len[r] > 0x200000u) return fail("range outside RAM", text);
      in = in || ((m.entry & 0x1FFFFFFFu) >= s && (m.entry & 0x1FFFFFFFu) < s + m.len[r]);
    }
    if (!in) return fail("entry outside its ranges", text);
    entries.push_back(m.entry & 0x1FFFFFFFu);
  }
  std::sort(entries.begin(), entries.end());
  if (std::adjacent_find(entries.begin(), entries.end()) != entries.end()) return fail("duplicate entry", text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
  }
  std::mt19937_64 rng(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0, accepted = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < 256; ++k) {
      std::string text = kSeeds[rng() % std::size(kSeeds)];
      const int rounds = 1 + int(rng() % 4);
      for (int r = 0; r < rounds; ++r) mutate(text, rng);
      int count = 0, present = 0, provenance = 0;
      uint64_t pair = 0;
      ManifestEntry* rec = parse_manifest_text(text.data(), text.size(), &count, &pair, &present, &provenance);
      ++runs;
      if (rec) {
        ++accepted;
        const bool ok = check(rec, count, text);
        std::free(rec);
        if (!ok) return 1;
      } else if (count != 0 || pair != 0 || present != 0 || provenance != 0) {
        std::fprintf(stderr, "overlay_manifest_fuzz: outputs not zeroed on rejection\n");
        return 1;
      }
    }
  }
  std::printf("overlay_manifest_fuzz: no fault in %llu mutants (%llu accepted), seed %llu\n",
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(accepted),
              static_cast<unsigned long long>(seed));
  return 0;
}
