#include "runtime/devices/memcard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/log.h"

namespace {

memcard_slot cards[2];

bool valid_slot(int slot) { return slot == 0 || slot == 1; }

// Card path for a folder and card number into `out`; false when it does not fit
// (a cut path would name some other file).
bool folder_card_path(const char* folder, int card_number, char (&out)[kMemcardPathCap]) {
  int n = std::snprintf(out, sizeof(out), "%s/card%d.mcd", folder, card_number);
  if (n < 0 || n >= kMemcardPathCap) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool copy_path(const char* path, char (&out)[kMemcardPathCap]) {
  size_t len = std::strlen(path);
  if (len >= kMemcardPathCap) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, path, len + 1);
  return true;
}

// Why a slot's last save failed; kept until a save succeeds, and reported once.
struct SaveFailure {
  bool reported = false;
  std::string why;
};
SaveFailure s_save_failure[2];

constexpr long kImageMissing = -1;   // nothing at all at the path: a card may be created there
constexpr long kImageRefused = -2;   // something is there that must not be read or replaced
constexpr long kImageBusy = -3;      // another running instance holds the card

// Each bound card file is held with an advisory lock (flock) for the run, so
// that a second instance on the same card folder leaves the card alone
// instead of rewriting it from its own stale copy. A replace publishes a new
// file: its lock is taken on the temporary before the rename, so the card's
// name is never unlocked. -1: no lock held (none taken, or the file system
// has no locks, when the card is used all the same).
int s_lock_fd[2] = {-1, -1};

// Unlocked explicitly, not only closed: a forked copy of this process shares
// the lock, and a new binding must not find its own old card held.
void release_lock(int slot) {
  if (s_lock_fd[slot] >= 0) {
    ::flock(s_lock_fd[slot], LOCK_UN);
    ::close(s_lock_fd[slot]);
  }
  s_lock_fd[slot] = -1;
}

void keep_lock(int slot, int fd) {
  release_lock(slot);
  s_lock_fd[slot] = fd;
}

void report_busy(int slot, const char* path) {
  psx_log_runtime_warn("memory card %d: %s is in use by another running instance of the program; no card is "
                       "inserted in this slot and the file is left as it is",
                       slot + 1, path);
}

// Whether `path` still names the file open at `fd` (not replaced since).
bool names_open_file(const char* path, int fd) {
  struct stat a, b;
  return ::stat(path, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads up to one card's bytes; kImageMissing when nothing is at the path,
// kImageRefused (with `why`) when something is there that cannot be read as a
// file (no permission, a dangling link, a FIFO, a folder...), else the count
// read. A file longer than a card counts one byte more: it is some other
// format, and taking it as a card would truncate it at the next write. With
// `lock_out` the file is first locked for the run (its descriptor stored
// there); kImageBusy when another process holds it.
long read_image(const char* path, uint8_t* data, std::string* why, int* lock_out = nullptr) {
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    fd = platform_open_regular(path, nullptr, why);
    if (fd < 0 || !lock_out) break;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) break;  // no locks here: used unlocked
      ::close(fd);
      return kImageBusy;
    }
    // Locked; but the holder may have published a new file in between.
    if (names_open_file(path, fd) || attempt == 4) break;
    ::close(fd);
  }
  if (fd < 0) {
    struct stat st;
    // A link whose target is missing (a card on an unplugged drive) is not a
    // missing card: formatting it would create a blank card in its place.
    if (errno == ENOENT && ::lstat(path, &st) != 0 && errno == ENOENT) return kImageMissing;
    if (why && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path, &st) != 0)
      *why = std::string("cannot read ") + path + ": it is a symbolic link whose target is missing";
    return kImageRefused;
  }
  size_t got = 0;
  uint8_t extra;
  for (;;) {
    uint8_t* dst = got < static_cast<size_t>(kMemcardBytes) ? data + got : &extra;
    const size_t want = got < static_cast<size_t>(kMemcardBytes) ? kMemcardBytes - got : 1;
    const ssize_t n = ::read(fd, dst, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got > static_cast<size_t>(kMemcardBytes)) break;
  }
  if (lock_out) *lock_out = fd;
  else ::close(fd);
  return static_cast<long>(got);
}

// The whole image goes to a temporary file beside the card and is renamed over
// it, so an interrupted write leaves the old card or the new one, never a mix.
// A card that is a link is written at its target.
bool write_image(const char* path, const uint8_t* data, std::string* why = nullptr) {
  return platform_atomic_replace(path, data, kMemcardBytes, true, why);
}

// The same for a slot's card: the new file is locked before it replaces the
// old one, and that lock is kept for the run.
bool write_slot_image(int slot, const char* path, const uint8_t* data, std::string* why = nullptr) {
  PlatformAtomicFile f;
  if (!f.open(path, why) || !f.write(data, kMemcardBytes, why)) return false;
  // A second descriptor of the temporary's open file: the lock lives on it
  // after the temporary is closed and renamed.
  int lock = ::fcntl(f.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    lock = -1;
  }
  if (!f.commit(true, why)) {
    if (lock >= 0) ::close(lock);
    return false;
  }
  if (lock >= 0) keep_lock(slot, lock);
  return true;
}

// A failed save keeps the card's data in memory and dirty, so the next write
// (or the flush at exit) tries again; the player hears of it once, not at
// every sector the game writes.
void write_back(int slot, memcard_slot& c) {
  SaveFailure& f = s_save_failure[slot];
  std::string why;
  if (write_slot_image(slot, c.path, c.data, &why)) {
    c.dirty = 0;
    if (f.reported) psx_log_runtime_warn("memory card %d: saved to %s again", slot + 1, c.path);
    f = SaveFailure{};
    return;
  }
  f.why = why;
  if (!f.reported) {
    psx_log_runtime_warn("memory card %d: save failed: %s; the card's data stays in memory and is written at the "
                         "next save",
                         slot + 1, why.c_str());
    f.reported = true;
  }
}

void set_frame_checksum(uint8_t* frame) {
  uint8_t x = 0;
  for (int i = 0; i < 127; ++i) x ^= frame[i];
  frame[127] = x;
}

}  // namespace

void memcard_format(uint8_t* out) {
  std::memset(out, 0, 64 * kMemcardSectorBytes);
  uint8_t* f0 = out;
  f0[0] = 0x4D;
  f0[1] = 0x43;
  set_frame_checksum(f0);
  for (int k = 1; k <= 15; ++k) {
    uint8_t* f = out + k * kMemcardSectorBytes;
    f[0] = 0xA0;
    f[8] = 0xFF;
    f[9] = 0xFF;
    set_frame_checksum(f);
  }
  for (int k = 16; k <= 35; ++k) {
    uint8_t* f = out + k * kMemcardSectorBytes;
    f[0] = f[1] = f[2] = f[3] = 0xFF;
    f[8] = 0xFF;
    f[9] = 0xFF;
    set_frame_checksum(f);
  }
  std::memcpy(out + 63 * kMemcardSectorBytes, f0, kMemcardSectorBytes);
  std::memset(out + 64 * kMemcardSectorBytes, 0xFF, (kMemcardSectors - 64) * kMemcardSectorBytes);
}

void memcard_ensure_dir(const char* path) {
  if (!path || !*path) return;
  std::string p(path);
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/' && p[i] != '\\') continue;
    if (i == 2 && p[1] == ':') {
      p[i] = '/';
      continue;  // a drive root is not a folder to create
    }
    std::string prefix = p.substr(0, i);
    ::mkdir(prefix.c_str(), 0777);
    p[i] = '/';
  }
  ::mkdir(p.c_str(), 0777);
}

void memcard_init_slots(const char* folder, const memcard_slot_config* settings) {
  release_lock(0);
  release_lock(1);
  std::memset(cards, 0, sizeof(cards));
  for (SaveFailure& f : s_save_failure) f = SaveFailure{};
  if (folder && *folder) memcard_ensure_dir(folder);
  for (int i = 0; i < 2; ++i) {
    memcard_slot& c = cards[i];
    if (settings && !settings[i].enabled) continue;
    if (settings && settings[i].path && settings[i].path[0]) {
      if (!copy_path(settings[i].path, c.path)) {
        psx_log_runtime_warn("memory card %d: path too long (%zu characters), card not inserted",
                             i + 1, std::strlen(settings[i].path));
        continue;
      }
    } else if (folder) {
      if (!folder_card_path(folder, i + 1, c.path)) {
        psx_log_runtime_warn("memory card %d: folder path too long, card not inserted", i + 1);
        continue;
      }
    } else {
      continue;
    }
    // Two slots on one file would overwrite each other's saves.
    if (i == 1 && cards[0].path[0] && platform_same_file(cards[0].path, c.path)) {
      psx_log_runtime_warn("memory card 2: %s is the same file as memory card 1 (%s); no card is inserted in slot 2",
                           c.path, cards[0].path);
      c.path[0] = '\0';
      continue;
    }
    std::string why;
    int lock = -1;
    long got = read_image(c.path, c.data, &why, &lock);
    if (got >= 0) keep_lock(i, lock);
    if (got == kImageBusy) {
      // Another instance on this card: its saves would be overwritten from a
      // stale copy here (and ours by it). The file stays as it is.
      report_busy(i, c.path);
      std::memset(c.data, 0, sizeof(c.data));
      c.path[0] = '\0';
      continue;
    }
    if (got == kImageRefused) {
      // Whatever is there stays as it is: the slot is left empty and the path is
      // never written.
      psx_log_runtime_warn("memory card %d: %s; no card is inserted in this slot and the file is left as it is",
                           i + 1, why.c_str());
      std::memset(c.data, 0, sizeof(c.data));
      c.path[0] = '\0';
      continue;
    }
    if (got >= 0) {
      // A file of any other size keeps its slot empty and is never overwritten.
      c.present = (got == kMemcardBytes) ? 1 : 0;
      continue;
    }
    memcard_format(c.data);
    c.present = write_slot_image(i, c.path, c.data, &why) ? 1 : 0;
    if (!c.present) psx_log_runtime_warn("memory card %d: cannot create a new card: %s", i + 1, why.c_str());
    // Two instances creating one card at once: the later file is the card.
    if (c.present && s_lock_fd[i] >= 0 && !names_open_file(c.path, s_lock_fd[i])) {
      report_busy(i, c.path);
      release_lock(i);
      std::memset(c.data, 0, sizeof(c.data));
      c.path[0] = '\0';
      c.present = 0;
    }
  }
}

void memcard_init(const char* folder) {
  memcard_slot_config cfg[2] = {{nullptr, 1}, {nullptr, 1}};
  memcard_init_slots(folder, cfg);
}

int memcard_read_sector(int slot, int sector, uint8_t* out128) {
  if (!valid_slot(slot) || !cards[slot].present || sector < 0 || sector >= kMemcardSectors ||
      !out128)
    return -1;
  std::memcpy(out128, cards[slot].data + sector * kMemcardSectorBytes, kMemcardSectorBytes);
  return 0;
}

int memcard_write_sector(int slot, int sector, const uint8_t* in128) {
  if (!valid_slot(slot) || !cards[slot].present || sector < 0 || sector >= kMemcardSectors ||
      !in128)
    return -1;
  std::memcpy(cards[slot].data + sector * kMemcardSectorBytes, in128, kMemcardSectorBytes);
  cards[slot].dirty = 1;
  return 0;
}

void memcard_flush(int slot) {
  if (!valid_slot(slot)) return;
  memcard_slot& c = cards[slot];
  if (!c.dirty || !c.path[0]) return;
  write_back(slot, c);
}

void memcard_flush_all() {
  memcard_flush(0);
  memcard_flush(1);
}

int memcard_report_unsaved() {
  int unsaved = 0;
  for (int i = 0; i < 2; ++i) {
    const memcard_slot& c = cards[i];
    if (!c.dirty || !c.path[0]) continue;
    ++unsaved;
    const std::string& why = s_save_failure[i].why;
    psx_log_runtime_warn("memory card %d could not be saved (%s); the changes since its last save are lost", i + 1,
                         why.empty() ? c.path : why.c_str());
  }
  return unsaved;
}

int memcard_is_present(int slot) { return valid_slot(slot) && cards[slot].present ? 1 : 0; }

int memcard_format_file(const char* path) {
  if (!path || !*path) return -1;
  std::vector<uint8_t> image(kMemcardBytes);
  memcard_format(image.data());
  return write_image(path, image.data()) ? 0 : -1;
}

int memcard_summary_path(const char* path, memcard_summary* out) {
  if (!out) return -1;
  std::memset(out, 0, sizeof(*out));
  out->total = kMemcardBlocks;
  if (!path || !*path) return 0;
  std::vector<uint8_t> buf(kMemcardBytes);
  const long got = read_image(path, buf.data(), nullptr);
  if (got < 0) return 0;
  out->exists = 1;
  out->bytes_read = std::min<int64_t>(got, kMemcardBytes);
  if (out->bytes_read == kMemcardBytes && buf[0] == 0x4D && buf[1] == 0x43) {
    out->valid = 1;
    for (int k = 1; k <= kMemcardBlocks; ++k) {
      if ((buf[k * kMemcardSectorBytes] & 0xF0) == 0x50) {
        out->block_used[k - 1] = 1;
        out->used += 1;
      }
    }
  }
  struct stat st;
  if (::stat(path, &st) == 0) out->mtime = static_cast<int64_t>(st.st_mtime);
  return 0;
}

int memcard_debug_info(int slot, char* path_out, size_t path_out_size, uint8_t* first_two_out,
                       int* present_out, int* dirty_out) {
  if (!valid_slot(slot)) return -1;
  const memcard_slot& c = cards[slot];
  if (path_out && path_out_size) std::snprintf(path_out, path_out_size, "%s", c.path);
  if (first_two_out) {
    first_two_out[0] = c.data[0];
    first_two_out[1] = c.data[1];
  }
  if (present_out) *present_out = c.present;
  if (dirty_out) *dirty_out = c.dirty;
  return 0;
}

size_t memcard_debug_read_buffer(int slot, size_t offset, size_t length, uint8_t* dest) {
  if (!valid_slot(slot) || !cards[slot].present || !dest || length == 0 ||
      offset >= static_cast<size_t>(kMemcardBytes))
    return 0;
  size_t n = std::min(length, static_cast<size_t>(kMemcardBytes) - offset);
  std::memcpy(dest, cards[slot].data + offset, n);
  return n;
}

int memcard_export_raw(int slot, uint8_t* dest) {
  if (!valid_slot(slot) || !dest || !cards[slot].present) return -1;
  std::memcpy(dest, cards[slot].data, kMemcardBytes);
  return 0;
}

int memcard_import_raw(int slot, const uint8_t* src) {
  if (!valid_slot(slot) || !src || !cards[slot].path[0]) return -1;
  memcard_slot& c = cards[slot];
  // The file is written first: a failed import is reported and leaves the card
  // as it was, in memory and on disk.
  if (!write_slot_image(slot, c.path, src)) return -1;
  std::memcpy(c.data, src, kMemcardBytes);
  c.present = 1;
  c.dirty = 0;
  return 0;
}

int memcard_rebind_dir(const char* folder) {
  if (!folder || !*folder) return -1;
  char paths[2][kMemcardPathCap];
  for (int i = 0; i < 2; ++i) {
    if (!folder_card_path(folder, i + 1, paths[i])) return -1;
  }
  memcard_ensure_dir(folder);
  int result = 0;
  for (int i = 0; i < 2; ++i) {
    memcard_slot& c = cards[i];
    if (!c.present && !c.path[0]) continue;
    std::memcpy(c.path, paths[i], sizeof(c.path));
    c.dirty = 1;
    write_back(i, c);
    if (c.dirty) result = -1;
  }
  return result;
}

int memcard_rebind_paths(const char* path0, const char* path1) {
  const char* in[2] = {path0, path1};
  char paths[2][kMemcardPathCap];
  // Both paths are checked before either is taken.
  for (int i = 0; i < 2; ++i) {
    if (in[i] && in[i][0] && !copy_path(in[i], paths[i])) return -1;
  }
  for (int i = 0; i < 2; ++i) {
    if (in[i] && in[i][0]) std::memcpy(cards[i].path, paths[i], sizeof(cards[i].path));
  }
  return 0;
}

int memcard_reload_bound() {
  for (memcard_slot& c : cards) {
    long got = c.path[0] ? read_image(c.path, c.data, nullptr) : kImageMissing;
    if (got < 0) {
      c.present = 0;
      c.dirty = 0;
      continue;
    }
    c.dirty = 0;
    c.present = (got == kMemcardBytes) ? 1 : 0;
  }
  return 0;
}
