#include "tests/support/disc_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/devices/cd_sector.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace test_support {

int run_command(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  char tmpl[] = "/tmp/tessarin_cmd_XXXXXX";
  const int outfd = ::mkstemp(tmpl);
  if (outfd < 0) return -1;
  ::unlink(tmpl);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(outfd);
    return -1;
  }
  if (pid == 0) {
    ::dup2(outfd, 1);
    ::dup2(outfd, 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) {
    output->clear();
    ::lseek(outfd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(outfd, buf, sizeof buf)) > 0) output->append(buf, size_t(n));
  }
  ::close(outfd);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

namespace {

void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void write_text(const fs::path& p, const std::string& s) {
  write_bytes(p, std::vector<uint8_t>(s.begin(), s.end()));
}

// Compressible but not trivial: structured records with a counter.
std::vector<uint8_t> patterned(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; i++) {
    if (i % 64 == 0) x = x * 1103515245u + 12345u;
    v[i] = uint8_t((i % 64 < 8) ? (x >> ((i % 4) * 8)) : (i * 7 + (i >> 9) + seed));
  }
  return v;
}

}  // namespace

std::vector<IsoFile> test_iso_files() {
  const std::string cnf = "BOOT = cdrom:\\QRTV_518.06;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
  std::vector<IsoFile> files;
  files.push_back({"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())});
  files.push_back({"QRTV_518.06", patterned(70000, 1)});
  files.push_back({"README.TXT", std::vector<uint8_t>(5, 'x')});
  files.push_back({"DATA/MOVIE.STR", patterned(150000, 2)});
  files.push_back({"DATA/SUB/DEEP.BIN", patterned(5000, 3)});
  files.push_back({"DATA/EMPTY.DAT", {}});
  // Incompressible bytes: chdman stores such hunks uncompressed inside a compressed map.
  std::vector<uint8_t> noise(60000);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& b : noise) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = uint8_t(x >> 24);
  }
  files.push_back({"NOISE.BIN", noise});
  return files;
}

fs::path make_iso(const fs::path& dir, const std::string& volume) {
  const fs::path tree = dir / "tree";
  fs::remove_all(tree);
  for (const auto& f : test_iso_files()) write_bytes(tree / f.path, f.bytes);
  const fs::path iso = dir / "game.iso";
  std::string out;
  const int rc = run_command({"genisoimage", "-quiet", "-V", volume, "-sysid", "PLAYSTATION", "-o", iso.string(),
                              tree.string()},
                             &out);
  if (rc != 0) {
    ADD_FAILURE() << "genisoimage failed (" << rc << "): " << out;
    return {};
  }
  return iso;
}

std::vector<uint8_t> to_mode2_raw(const std::vector<uint8_t>& iso, uint32_t first_lba) {
  const size_t n = iso.size() / 2048;
  std::vector<uint8_t> out(n * 2352);
  const uint8_t sub[4] = {0, 0, 0x08, 0};
  for (size_t i = 0; i < n; i++) PS1::cd_build_mode2_form1(first_lba + uint32_t(i), sub, &iso[i * 2048], &out[i * 2352]);
  return out;
}

std::vector<uint8_t> to_mode1_raw(const std::vector<uint8_t>& iso, uint32_t first_lba) {
  const size_t n = iso.size() / 2048;
  std::vector<uint8_t> out(n * 2352);
  for (size_t i = 0; i < n; i++) PS1::cd_build_mode1(first_lba + uint32_t(i), &iso[i * 2048], &out[i * 2352]);
  return out;
}

std::vector<uint8_t> make_audio(uint32_t sectors, uint32_t seed) {
  std::vector<uint8_t> out(size_t(sectors) * 2352);
  uint32_t x = seed;
  const size_t samples = out.size() / 4;
  for (size_t i = 0; i < samples; i++) {
    x = x * 1664525u + 1013904223u;
    const double t = double(i) / 44100.0;
    const int l = int(9000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 97 * t)) + int((x >> 24) & 15) - 8;
    const int r = int(8000 * std::sin(2 * M_PI * 660 * t + 1)) + int((x >> 16) & 15) - 8;
    out[i * 4 + 0] = uint8_t(l);
    out[i * 4 + 1] = uint8_t(uint16_t(l) >> 8);
    out[i * 4 + 2] = uint8_t(r);
    out[i * 4 + 3] = uint8_t(uint16_t(r) >> 8);
  }
  return out;
}

namespace {

// One builder at a time across the parallel test processes of a build tree.
class FixtureLock {
 public:
  explicit FixtureLock(const fs::path& dir) {
    fs::create_directories(dir);
    fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FixtureLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

fs::path fixture_root() { return binary_dir() / "test_fixtures" / "disc_v2"; }

DiscSet build_set() {
  DiscSet s;
  s.dir = fixture_root();
  s.iso = s.dir / "game.iso";
  s.data_bin = s.dir / "game (Track 1).bin";
  s.audio_bin = s.dir / "game (Track 2).bin";
  s.cue = s.dir / "game.cue";
  s.mode1_bin = s.dir / "mode1.bin";
  s.mode1_cue = s.dir / "mode1.cue";
  s.pregap_cue = s.dir / "pregap.cue";
  s.pregap_audio_bin = s.dir / "pregap (Track 2).bin";
  FixtureLock lock(s.dir);
  const fs::path done = s.dir / ".done";
  const uint32_t audio_body = 300;
  if (!fs::exists(done)) {
    const fs::path iso = make_iso(s.dir);
    if (iso.empty()) return s;
    std::ifstream in(iso, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    write_bytes(s.data_bin, to_mode2_raw(bytes));
    write_bytes(s.mode1_bin, to_mode1_raw(bytes));
    std::vector<uint8_t> audio(size_t(150) * 2352, 0);
    const auto body = make_audio(audio_body);
    audio.insert(audio.end(), body.begin(), body.end());
    write_bytes(s.audio_bin, audio);
    write_bytes(s.pregap_audio_bin, body);
    write_text(s.cue,
               "FILE \"game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
               "FILE \"game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
               "    INDEX 01 00:02:00\r\n");
    write_text(s.mode1_cue, "FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    write_text(s.pregap_cue,
               "FILE \"game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
               "FILE \"pregap (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    write_text(done, "ok\n");
  }
  s.data_sectors = uint32_t(fs::file_size(s.data_bin) / 2352);
  s.audio_sectors = 150 + audio_body;
  return s;
}

}  // namespace

fs::path cached_fixture(const std::string& name, const std::function<bool(const fs::path&)>& build) {
  const fs::path dir = binary_dir() / "test_fixtures" / name;
  FixtureLock lock(dir);
  if (!fs::exists(dir / ".done")) {
    if (!build(dir)) return {};
    write_text(dir / ".done", "ok\n");
  }
  return dir;
}

std::vector<fs::path> fuzz_seeds() {
  const fs::path dir = cached_fixture("fuzz_v1", [](const fs::path& d) {
    write_text(d / "tree" / "SYSTEM.CNF", "BOOT = cdrom:\\QRTV_518.06;1\r\n");
    write_bytes(d / "tree" / "QRTV_518.06", patterned(3000, 4));
    write_bytes(d / "tree" / "DATA" / "SUB" / "DEEP.BIN", patterned(2100, 5));
    std::string out;
    if (run_command({"genisoimage", "-quiet", "-V", "FUZZ", "-o", (d / "tiny.iso").string(), (d / "tree").string()},
                    &out) != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    std::ifstream in(d / "tiny.iso", std::ios::binary);
    const std::vector<uint8_t> iso((std::istreambuf_iterator<char>(in)), {});
    write_bytes(d / "tiny.bin", to_mode2_raw(iso));
    std::vector<uint8_t> audio(size_t(2) * 2352, 0);
    const auto body = make_audio(14, 9);
    audio.insert(audio.end(), body.begin(), body.end());
    write_bytes(d / "tiny2.bin", audio);
    write_text(d / "tiny.cue",
               "FILE \"tiny.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
               "FILE \"tiny2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:02\n");
    if (run_command({"chdman", "createcd", "-f", "-i", (d / "tiny.cue").string(), "-o", (d / "tiny.chd").string(),
                     "-c", "cdlz,cdzl,cdfl"},
                    &out) != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    return true;
  });
  if (dir.empty()) return {};
  return {dir / "tiny.cue", dir / "tiny.iso", dir / "tiny.chd"};
}

const DiscSet& disc_set() {
  static const DiscSet s_set = build_set();
  return s_set;
}

fs::path disc_chd(const fs::path& cue, const std::string& codecs, uint32_t hunk_bytes) {
  std::string tag = cue.stem().string() + "_" + codecs + (hunk_bytes ? "_" + std::to_string(hunk_bytes) : "");
  for (char& c : tag)
    if (c == ',') c = '+';
  const fs::path out = cue.parent_path() / (tag + ".chd");
  FixtureLock lock(cue.parent_path());
  if (fs::exists(out)) return out;
  const fs::path tmp = out.string() + ".tmp";
  std::vector<std::string> argv = {"chdman", "createcd", "-f", "-i", cue.string(), "-o", tmp.string(), "-c", codecs};
  if (hunk_bytes) {
    argv.push_back("-hs");
    argv.push_back(std::to_string(hunk_bytes));
  }
  std::string output;
  const int rc = run_command(argv, &output);
  if (rc != 0) {
    ADD_FAILURE() << "chdman createcd failed (" << rc << "): " << output;
    return {};
  }
  fs::rename(tmp, out);
  return out;
}

}  // namespace test_support
