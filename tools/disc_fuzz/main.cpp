// disc_fuzz: mutates seed disc files (a CUE sheet, an ISO image, a CHD image)
// at random for a bounded time and runs every reader over each mutant. Built
// with sanitizers: a memory error, undefined behaviour or crash ends the run
// with a report and a non-zero status; the mutant that was running stays in
// the work folder as "mutant.<ext>".
//   disc_fuzz --seconds N [--seed S] --work DIR SEED...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/devices/chd_reader.h"
#include "runtime/devices/cue_sheet.h"
#include "runtime/devices/disc_identity.h"
#include "runtime/devices/disc_path.h"
#include "runtime/devices/iso_reader.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void store(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                              std::streamsize(b.size()));
}

const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                 2048, 2352, 2448, 19584};

void mutate(std::vector<uint8_t>& b, std::mt19937_64& rng, bool text, size_t focus_lo, size_t focus_hi) {
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  auto pos = [&]() {
    if (b.empty()) return size_t(0);
    if (focus_hi > focus_lo && focus_hi <= b.size() && rng() % 4 != 0) return focus_lo + pick(focus_hi - focus_lo);
    return pick(b.size());
  };
  const int count = 1 + int(rng() % 8);
  for (int i = 0; i < count; i++) {
    switch (rng() % (text ? 7 : 5)) {
      case 0:
        if (!b.empty()) b[pos()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[pos()] = uint8_t(rng());
        break;
      case 2:
        if (b.size() >= 4) {
          const size_t p = std::min(pos(), b.size() - 4);
          const uint32_t v = kInteresting[pick(std::size(kInteresting))];
          const bool be = rng() & 1;
          for (int k = 0; k < 4; k++) b[p + size_t(k)] = uint8_t(be ? v >> (24 - 8 * k) : v >> (8 * k));
        }
        break;
      case 3:
        if (!b.empty() && rng() % 8 == 0) b.resize(pick(b.size()));  // truncation
        break;
      case 4:
        if (!b.empty()) {
          const size_t p = pos(), n = std::min<size_t>(1 + pick(64), b.size() - p);
          std::memset(&b[p], rng() & 1 ? 0xFF : 0, n);
        }
        break;
      case 5: {  // text: duplicate a line-sized chunk
        if (b.empty()) break;
        const size_t p = pick(b.size()), n = std::min<size_t>(1 + pick(40), b.size() - p);
        std::vector<uint8_t> chunk(b.begin() + long(p), b.begin() + long(p + n));
        b.insert(b.begin() + long(pick(b.size())), chunk.begin(), chunk.end());
        break;
      }
      case 6:  // text: splice in a keyword
      {
        static const char* kWords[] = {"FILE ", "TRACK ", "INDEX ", "PREGAP ", " BINARY", " AUDIO", " MODE1/2048",
                                       " MODE2/2352", "\"", "\n", ":", "99:99:99", "-1", "00:00:00"};
        const char* w = kWords[pick(std::size(kWords))];
        b.insert(b.begin() + long(pick(b.size() + 1)), w, w + std::strlen(w));
        break;
      }
    }
  }
}

// Exercises every reader over one image; results are only checked for sanity.
void exercise(const fs::path& image, bool walk_files, bool identify) {
  uint64_t sink = 0;
  PS1::ISOReader r;
  if (r.Open(image.string())) {
    uint8_t buf[2352];
    const uint32_t n = r.GetSectorCount();
    for (uint32_t i = 0; i < n && i < 64; i++) {
      sink += r.ReadSector(i, buf) ? buf[0] : 0;
      sink += r.ReadRawSector(i, buf) ? buf[100] : 0;
      bool valid = false;
      sink += r.ReadSubChannelQ(i, buf, &valid) ? buf[3] : 0;
    }
    sink += r.ReadSector(n, buf) + r.ReadSector(0xFFFFFFFFu, buf);
    if (walk_files) {
      // Walk the file system two levels down and read every file found.
      std::vector<uint8_t> file(1 << 16);
      for (const auto& e : r.ListFiles("")) {
        sink += r.ReadFile(e.name, file.data(), file.size());
        if (e.is_directory)
          for (const auto& s : r.ListFiles(e.name)) sink += r.ReadFile(e.name + "/" + s.name, file.data(), file.size());
      }
      PS1::ISOFileEntry e;
      sink += r.FindFile("SYSTEM.CNF;1", e) + r.FindFile("DATA/SUB/DEEP.BIN", e);
    }
  }
  if (identify) {
    const auto id = TessarinV4::identify_disc(image, "QRTV-51806", 0, false, true, nullptr);
    sink += id.crc + id.tracks;
  }
  if (sink == 0x5EEDF00Du) std::puts("");  // keeps the reads observable
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  uint64_t seed = 1;
  fs::path work;
  std::vector<fs::path> seeds;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
    else if (a == "--work" && i + 1 < argc) work = argv[++i];
    else seeds.push_back(a);
  }
  if (work.empty() || seeds.empty()) {
    std::fprintf(stderr, "usage: disc_fuzz --seconds N [--seed S] --work DIR SEED...\n");
    return 2;
  }
  fs::create_directories(work);
  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t runs = 0;
  // Each seed gets an equal share of the time.
  for (size_t si = 0; si < seeds.size(); si++) {
    const fs::path& s = seeds[si];
    const std::vector<uint8_t> orig = load(s);
    const std::string ext = s.extension().string();
    const bool cue = TessarinV4::path_has_extension_ci(s, ".cue");
    const bool chd = TessarinV4::path_has_extension_ci(s, ".chd");
    // Copy the files a sheet names next to the mutant, so the sheet resolves.
    if (cue)
      for (const auto& f : TessarinV4::parse_cue_sheet(s).files)
        if (f.exists) fs::copy_file(f.path, work / f.path.filename(), fs::copy_options::overwrite_existing);
    // Mutations favour the parts the readers interpret: the system area and
    // directories of an ISO, the header, map and metadata of a CHD.
    size_t lo = 0, hi = orig.size();
    if (!cue && !chd) lo = 16 * 2048, hi = std::min(orig.size(), size_t(40) * 2048);
    if (chd) hi = std::min(orig.size(), size_t(4096));
    const fs::path mutant = work / ("mutant" + ext);
    const auto share_end = std::chrono::steady_clock::now() +
                           (deadline - std::chrono::steady_clock::now()) / long(seeds.size() - si);
    uint64_t local = 0;
    do {
      std::vector<uint8_t> b = orig;
      if (local > 0) mutate(b, rng, cue, lo, hi);
      if (chd && rng() % 3 == 0 && b.size() > 4096) mutate(b, rng, false, 4096, b.size());  // hunk bytes, map at the end
      store(mutant, b);
      exercise(mutant, !chd || local % 8 == 0, local % 4 == 0);
      if (chd) {  // the raw reader API too, hunk by hunk
        ChdFile* f = nullptr;
        if (chd_reader_open(mutant.c_str(), &f) == CHDERR_NONE) {
          const ChdHeader* h = chd_reader_header(f);
          std::vector<uint8_t> hunk(h->hunk_bytes);
          for (uint32_t k = 0; k < h->hunk_count && k < 16; k++) chd_reader_read_hunk(f, k, hunk.data());
          char meta[256];
          uint32_t len = 0;
          chd_reader_get_metadata(f, kChdMetaCdTrack2, 0, meta, sizeof meta, &len);
          chd_reader_close(f);
        }
      }
      local++;
      runs++;
    } while (std::chrono::steady_clock::now() < share_end);
    std::printf("disc_fuzz: %s: %llu runs\n", s.filename().string().c_str(), (unsigned long long)local);
  }
  for (const auto& s : seeds) fs::remove(work / ("mutant" + s.extension().string()));
  std::printf("disc_fuzz: %llu runs, no fault\n", (unsigned long long)runs);
  return 0;
}
