// Overlay capture: snapshots of interpreted run-time code, their files, the
// content store, the history, the DMA log and automatic capture.
#include "overlays/overlay_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "overlays/overlay_bootstrap.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_stats.h"
#include "platform/dynlib.h"
#include "platform/fs.h"
#include "platform/host_clock.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/memory.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/crc32.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRamSize = 0x200000;
constexpr uint32_t kBitmapWords = 16384;
constexpr uint32_t kPageWords = 16;
constexpr size_t kPathMax = 767;
constexpr size_t kDmaLogEntries = 4096;
// Nothing reads the log's bytes back but a diagnostic; it must not hold
// hundreds of MB.
constexpr uint64_t kDmaLogByteCap = 16ull << 20;
// The store is pruned to this at start-up (oldest first); the history file
// stops growing here.
constexpr uint64_t kStoreByteCapDefault = 256ull << 20;
constexpr uint64_t kHistoryByteCapDefault = 64ull << 20;
uint64_t s_store_byte_cap = kStoreByteCapDefault;
uint64_t s_history_byte_cap = kHistoryByteCapDefault;

struct Snapshot {
  std::vector<uint8_t> ram;
  std::vector<uint32_t> dispatch_bits, exec_bits, page_bits;
  uint64_t result = 0, sequence = 0, not_before = 0;
  uint32_t retries = 0;
};

bool s_enabled = false, s_active = false;
std::string s_capture_path;
std::mutex s_commit_mutex;
uint64_t s_latest_commit_seq = 0;
std::atomic<uint64_t> s_snapshot_seq{0};

struct DmaEntry {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
std::vector<DmaEntry> s_entries;
uint64_t s_dma_bytes = 0;

bool s_history_enabled = false, s_history_written = false, s_history_cap_reported = false;
std::string s_history_game_id, s_history_session, s_history_addendum, s_history_persist_dir;
uint32_t s_history_sequence = 0;
uint64_t s_history_last_sig = 0;

// Preserve writer.
std::mutex s_preserve_mutex;
std::condition_variable s_preserve_cond;
std::deque<std::unique_ptr<Snapshot>> s_preserve_queue;
bool s_preserve_stop = false;
std::thread s_preserve_thread;

// Automatic capture.
bool s_autocap_enabled = false;
std::atomic<int> s_autocap_write_state{0};
std::unique_ptr<Snapshot> s_autocap_write_job;
std::thread s_autocap_write_thread;
uint64_t s_autocap_last_check = 0, s_autocap_last_sample_ms = 0, s_autocap_last_disp = 0, s_autocap_last_insns = 0;
uint64_t s_autocap_last_delta = 0, s_autocap_last_insns_delta = 0;
uint64_t s_autocap_next_ok = 0, s_autocap_next_ok_ms = 0;
uint64_t s_autocap_provider_sig_pending = 0, s_autocap_provider_retry_frame = 0;
uint32_t s_autocap_provider_attempts = 0;
uint64_t s_autocap_sig_at_req = 0;
int32_t s_autocap_reg_at_req = -1;
uint32_t s_autocap_backoff = 1, s_autocap_futile = 0, s_autocap_triggers = 0;
int s_autocap_gate_hit = 0;
bool s_autocap_sampled = false;

void append_hex_list(std::string* o, const uint32_t* bits, uint32_t lo, uint32_t hi) {
  *o += '[';
  bool first = true;
  for (uint32_t a = lo; a < hi; a += 4) {
    const uint32_t w = a >> 2;
    if (!(bits[w >> 5] & (1u << (w & 31)))) continue;
    char b[24];
    std::snprintf(b, sizeof b, "%s\"0x%08X\"", first ? "" : ", ", a | 0x80000000u);
    *o += b;
    first = false;
  }
  *o += ']';
}

bool any_bit(const uint32_t* bits, uint32_t lo, uint32_t hi) {
  for (uint32_t a = lo; a < hi; a += 4) {
    const uint32_t w = a >> 2;
    if (bits[w >> 5] & (1u << (w & 31))) return true;
  }
  return false;
}

std::string sanitize_game_id(const char* id) {
  std::string out;
  for (const char* p = id ? id : ""; *p; ++p) {
    const char c = *p;
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  }
  return out.empty() ? "UNKNOWN" : out.substr(0, 63);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, std::min<size_t>(slash, 511));
}

std::string minified(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < json.size()) out += json[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      out += c;
    }
  }
  return out;
}

std::string json_escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04X", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool read_all(const std::string& path, std::string* out) {
  std::vector<uint8_t> bytes;
  std::string error;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Appends one line to the history file, durably; false on any failure.
bool append_history_line(const std::string& line) {
  const int fd = ::open(s_history_addendum.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  std::string text;
  if (ok && st.st_size > 0) {
    char last = '\n';
    const int rfd = ::open(s_history_addendum.c_str(), O_RDONLY | O_CLOEXEC);
    if (rfd >= 0) {
      if (::pread(rfd, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(rfd);
    }
    if (last != '\n') text += '\n';
  }
  text += line;
  text += '\n';
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The history stops growing at its cap, with one message.
bool history_capped() {
  struct stat st;
  if (::stat(s_history_addendum.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < s_history_byte_cap) return false;
  if (!s_history_cap_reported) {
    s_history_cap_reported = true;
    std::fprintf(stderr, "tessarin: overlay capture history %s reached %llu bytes; no more lines are recorded\n",
                 s_history_addendum.c_str(), static_cast<unsigned long long>(s_history_byte_cap));
  }
  return true;
}

void record_history(const std::string& text, const std::string& store_path, uint64_t hash, const char* reason) {
  if (!s_history_enabled || (s_history_written && s_history_last_sig == hash)) return;
  if (history_capped()) return;
  s_history_sequence++;
  char head[512];
  char hash_text[24];
  std::snprintf(hash_text, sizeof hash_text, "%016llX", static_cast<unsigned long long>(hash));
  bool v2 = false;
  std::string persisted;
  if (!s_history_persist_dir.empty()) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s/%s_%s_%04u_%s.json", s_history_persist_dir.c_str(), s_history_game_id.c_str(),
                  s_history_session.c_str(), s_history_sequence, hash_text);
    std::string copy;
    if (read_all(store_path, &copy) && platform_atomic_replace(name, copy)) {
      v2 = true;
      persisted = name;
    } else {
      std::fprintf(stderr, "tessarin: failed to persist overlay capture snapshot %s\n", name);
    }
  }
  std::snprintf(head, sizeof head,
                "{\"schema\":\"tessarin overlay capture addendum v%d\",\"game\":\"%s\",\"session\":\"%s\","
                "\"sequence\":%u,\"reason\":\"%s\",\"fnv64\":\"%s\",",
                v2 ? 2 : 1, s_history_game_id.c_str(), s_history_session.c_str(), s_history_sequence, reason,
                hash_text);
  std::string line = head;
  if (v2) line += "\"snapshot\":\"" + json_escaped(persisted) + "\"}";
  else line += "\"captures\":" + minified(text) + "}";
  if (!append_history_line(line)) {
    std::fprintf(stderr, "tessarin: failed to append overlay capture history %s\n", s_history_addendum.c_str());
    return;
  }
  // A v1 line written after a failed persist copy leaves the signature, so
  // the next capture tries the copy again.
  if (v2 || s_history_persist_dir.empty()) {
    s_history_last_sig = hash;
    s_history_written = true;
  }
}

std::unique_ptr<Snapshot> make_snapshot(uint32_t page_lo, uint32_t page_hi_inclusive, bool widen) {
  auto s = std::make_unique<Snapshot>();
  const uint8_t* ram = memory_get_ram_ptr();
  if (!ram) return nullptr;
  s->ram.assign(ram, ram + kRamSize);
  s->dispatch_bits.assign(g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap + kBitmapWords);
  s->exec_bits.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + kBitmapWords);
  s->page_bits.assign(kPageWords, 0);
  if (widen) {
    capture_executed_pages(s->exec_bits.data(), page_lo << 12, (page_hi_inclusive + 1) << 12, s->page_bits.data(),
                           kPageWords);
  } else {
    for (uint32_t p = page_lo; p <= page_hi_inclusive; ++p)
      if (any_bit(s->exec_bits.data(), p << 12, (p + 1) << 12)) s->page_bits[p >> 5] |= 1u << (p & 31);
  }
  s->sequence = ++s_snapshot_seq;
  return s;
}

uint64_t write_and_commit(const Snapshot& s, const char* reason) {
  const std::string text = overlay_capture_snapshot_text(s.ram.data(), s.dispatch_bits.data(), s.exec_bits.data(),
                                                          s.page_bits.data(), kPageWords, g_overlay_region_floor);
  return overlay_capture_commit_text(text, s.sequence, reason);
}

void preserve_thread_main() {
  platform_thread_set_name("ovl-preserve");
  platform_thread_set_idle_priority();
  std::unique_lock<std::mutex> lock(s_preserve_mutex);
  for (;;) {
    s_preserve_cond.wait(lock, [] { return !s_preserve_queue.empty() || s_preserve_stop; });
    if (s_preserve_queue.empty()) return;
    std::unique_ptr<Snapshot> job = std::move(s_preserve_queue.front());
    s_preserve_queue.pop_front();
    lock.unlock();
    const bool ok = write_and_commit(*job, "preserve-outgoing") != 0;
    lock.lock();
    if (ok) continue;
    job->retries++;
    if (s_preserve_stop && job->retries > 4) {
      std::fprintf(stderr, "tessarin: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
      continue;
    }
    const uint32_t wait_ms = job->retries >= 4 ? 1000 : 100 * job->retries;
    s_preserve_queue.push_back(std::move(job));
    lock.unlock();
    psx_host_sleep_ms(wait_ms);
    lock.lock();
  }
}

void start_preserve_writer() {
  if (s_preserve_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s_preserve_mutex);
    s_preserve_stop = false;
  }
  s_preserve_thread = std::thread(preserve_thread_main);
}

void clear_region_marks(uint32_t page_lo, uint32_t page_hi) {
  for (uint32_t w = page_lo << 10; w < (page_hi + 1) << 10; ++w) {
    // One bit per RAM word: page p holds bits [p*1024, (p+1)*1024).
    g_dirty_ram_exec_pc_bitmap[w >> 5] &= ~(1u << (w & 31));
    g_dirty_ram_dispatch_pc_bitmap[w >> 5] &= ~(1u << (w & 31));
  }
  for (uint32_t p = page_lo; p <= page_hi; ++p) g_dirty_ram_exec_page_bitmap[p >> 5] &= ~(1u << (p & 31));
}

void autocap_write_thread_main(Snapshot* job) {
  platform_thread_set_name("ovl-cap-write");
  platform_thread_set_idle_priority();
  job->result = write_and_commit(*job, "autocap");
  s_autocap_write_state.store(2);
}

bool start_autocap_writer() {
  s_autocap_write_state.store(1);
  try {
    s_autocap_write_thread = std::thread(autocap_write_thread_main, s_autocap_write_job.get());
  } catch (...) {
    s_autocap_write_state.store(0);
    return false;
  }
  return true;
}

uint64_t retry_delay(uint32_t count) {
  const uint64_t d = 6ull * count;
  return count == 0 ? 6 : std::min<uint64_t>(d, 60);
}

void provider_request_try() {
  if (!s_autocap_provider_sig_pending || s_frame_count < s_autocap_provider_retry_frame) return;
  const CodeProvider* p = code_provider_active();
  if (p->busy && p->busy()) return;
  const int registered = overlay_loader_registered_count();
  if (s_autocap_provider_sig_pending == s_autocap_sig_at_req && registered == s_autocap_reg_at_req) {
    s_autocap_futile++;
    if (s_autocap_backoff < 64) s_autocap_backoff *= 2;
    s_autocap_next_ok = s_frame_count + uint64_t{s_autocap_backoff} * 300;
    s_autocap_next_ok_ms = psx_host_mono_ms() + uint64_t{s_autocap_backoff} * 5000;
    s_autocap_provider_sig_pending = 0;
    s_autocap_provider_retry_frame = 0;
    s_autocap_provider_attempts = 0;
    return;
  }
  if (p->request && p->request()) {
    s_autocap_triggers++;
    s_autocap_backoff = 1;
    s_autocap_sig_at_req = s_autocap_provider_sig_pending;
    s_autocap_reg_at_req = registered;
    s_autocap_provider_sig_pending = 0;
    s_autocap_provider_retry_frame = 0;
    s_autocap_provider_attempts = 0;
  } else {
    s_autocap_provider_attempts++;
    s_autocap_provider_retry_frame = s_frame_count + retry_delay(s_autocap_provider_attempts);
  }
}

void prune_store() {
  const fs::path dir = s_capture_path + ".d";
  std::error_code ec;
  struct Item {
    fs::file_time_type time;
    uint64_t size;
    fs::path path;
  };
  std::vector<Item> items;
  uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec) || e.path().extension() != ".json") continue;
    const uint64_t size = e.file_size(ec);
    items.push_back({e.last_write_time(ec), size, e.path()});
    total += size;
  }
  if (total <= s_store_byte_cap) return;
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time < b.time; });
  for (const Item& it : items) {
    if (total <= s_store_byte_cap) break;
    if (fs::remove(it.path, ec)) total -= it.size;
  }
}

}  // namespace

uint64_t overlay_capture_fnv64(const void* data, size_t size) {
  uint64_t h = kCaptureFnvBasis;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

std::string overlay_capture_base64(const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < size) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void capture_executed_pages(const uint32_t* exec_bits, uint32_t start, uint32_t end, uint32_t* page_bits,
                            uint32_t words) {
  if (end <= start) return;
  const uint32_t pages = words * 32;
  uint32_t lo = start >> 12, hi = (end - 1) >> 12;
  if (lo > 0) lo--;
  if (hi + 1 < pages) hi++;
  if (hi >= pages) hi = pages - 1;
  for (uint32_t p = lo; p <= hi; ++p)
    if (any_bit(exec_bits, p << 12, (p + 1) << 12)) page_bits[p >> 5] |= 1u << (p & 31);
}

std::string overlay_capture_snapshot_text(const uint8_t* ram, const uint32_t* dispatch_bits, const uint32_t* exec_bits,
                                          const uint32_t* page_bits, uint32_t words, uint32_t region_floor) {
  const uint32_t pages = std::min<uint32_t>(words * 32, kRamSize >> 12);
  const uint32_t floor_page = std::min<uint32_t>((region_floor & 0x1FFFFFu) >> 12, pages);
  const uint32_t bounds[4] = {0, std::min<uint32_t>(16, pages), std::max<uint32_t>(floor_page, std::min<uint32_t>(16, pages)),
                              pages};
  std::string o = "[\n";
  bool first = true;
  auto marked = [&](uint32_t p) { return (page_bits[p >> 5] >> (p & 31)) & 1u; };
  for (int iv = 0; iv < 3; ++iv) {
    uint32_t p = bounds[iv];
    while (p < bounds[iv + 1]) {
      if (!marked(p)) {
        ++p;
        continue;
      }
      uint32_t q = p;
      while (q + 1 < bounds[iv + 1] && marked(q + 1)) ++q;
      const uint32_t lo = p << 12;
      uint32_t hi = (q + 1) << 12;
      p = q + 1;
      if (!any_bit(exec_bits, lo, hi) && !any_bit(dispatch_bits, lo, hi)) continue;
      if (hi <= 0x1FFFFC) hi += 4;
      char head[160];
      std::snprintf(head, sizeof head,
                    "  {\n    \"schema\": \"tessarin overlay capture v2\",\n    \"load_addr\": \"0x%08X\",\n"
                    "    \"size\": %u,\n    \"bytes_b64\": \"",
                    (lo & 0x1FFFFFu) | 0x80000000u, hi - lo);
      if (!first) o += ",\n";
      first = false;
      o += head;
      o += overlay_capture_base64(ram + lo, hi - lo);
      o += "\",\n    \"executed_pcs\": ";
      append_hex_list(&o, exec_bits, lo, hi);
      o += ",\n    \"dispatch_entry_pcs\": ";
      append_hex_list(&o, dispatch_bits, lo, hi);
      o += ",\n    \"function_entry_pcs\": [],\n    \"seeds\": ";
      append_hex_list(&o, dispatch_bits, lo, hi);
      o += "\n  }";
    }
  }
  o += "\n]\n";
  return o;
}

std::string overlay_capture_store_name(const std::string& store_dir, uint64_t hash, const std::string& text) {
  char name[1024];
  std::snprintf(name, sizeof name, "%s/%016llX.json", store_dir.c_str(), static_cast<unsigned long long>(hash));
  for (uint32_t n = 1;; ++n) {
    std::string existing;
    if (!read_all(name, &existing) || existing == text) return name;
    std::snprintf(name, sizeof name, "%s/%016llX-%u.json", store_dir.c_str(), static_cast<unsigned long long>(hash), n);
  }
}

uint64_t overlay_capture_commit_text(const std::string& text, uint64_t sequence, const char* reason) {
  const uint64_t hash = overlay_capture_fnv64(text.data(), text.size());
  std::lock_guard<std::mutex> lock(s_commit_mutex);
  const std::string store_dir = s_capture_path + ".d";
  std::error_code ec;
  fs::create_directories(store_dir, ec);
  const std::string store_path = overlay_capture_store_name(store_dir, hash, text);
  std::string existing;
  bool stored = read_all(store_path, &existing) && existing == text;
  if (!stored) stored = platform_atomic_replace(store_path, text);
  if (!stored) std::fprintf(stderr, "tessarin: ERROR: additive capture history write failed: %s\n", store_path.c_str());
  if (sequence >= s_latest_commit_seq) {
    if (platform_atomic_replace(s_capture_path, text)) s_latest_commit_seq = sequence;
    else std::fprintf(stderr, "tessarin: ERROR: latest capture write failed: %s\n", s_capture_path.c_str());
  }
  if (!stored) return 0;
  record_history(text, store_path, hash, reason);
  return hash;
}

int overlay_capture_set_path(const char* path) {
  const std::string p = path && *path ? path : "overlay_captures.json";
  if (p.size() > kPathMax) {
    std::fprintf(stderr, "tessarin: overlay capture path is too long (%zu bytes)\n", p.size());
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(s_commit_mutex);
    s_capture_path = p;
  }
  prune_store();
  start_preserve_writer();
  return 1;
}

void overlay_capture_set_enabled(int on) { s_enabled = on != 0; }

int overlay_capture_configure_history(int enabled, const char* persist_dir, const char* game_id) {
  std::lock_guard<std::mutex> lock(s_commit_mutex);
  s_history_enabled = enabled != 0;
  s_history_written = s_history_cap_reported = false;
  s_history_sequence = 0;
  s_history_last_sig = 0;
  s_history_game_id = sanitize_game_id(game_id);
  s_history_persist_dir = persist_dir && *persist_dir ? std::string(persist_dir).substr(0, 599) : std::string();
  s_history_addendum = folder_of(s_capture_path) + "/overlay_captures.addendum.jsonl";
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  s_history_session = std::string(stamp) + "-p" + std::to_string(::getpid());
  if (!s_history_enabled) return 0;
  return std::printf("tessarin: durable overlay capture history enabled (%s%s%s)\n", s_history_addendum.c_str(),
                     s_history_persist_dir.empty() ? "" : "; immutable dir=", s_history_persist_dir.c_str());
}

void overlay_autocapture_set_enabled(int on) { s_autocap_enabled = on != 0; }

void overlay_capture_before_dma(uint32_t addr, uint32_t size) {
  if (!s_enabled || !s_active || size == 0) return;
  const uint32_t start = addr & 0x1FFFFFu;
  const uint32_t page_lo = start >> 12;
  const uint32_t page_hi = uint64_t{start} + size > kRamSize ? (kRamSize >> 12) - 1 : (start + size - 1) >> 12;
  if (!any_bit(g_dirty_ram_exec_pc_bitmap, page_lo << 12, (page_hi + 1) << 12)) return;
  std::unique_ptr<Snapshot> snap = make_snapshot(page_lo, page_hi, true);
  bool queued = false;
  if (snap) {
    start_preserve_writer();
    if (s_preserve_thread.joinable()) {
      std::lock_guard<std::mutex> lock(s_preserve_mutex);
      s_preserve_queue.push_back(std::move(snap));
      s_preserve_cond.notify_one();
      queued = true;
    }
  }
  if (!queued && (!snap || write_and_commit(*snap, "preserve-sync-fallback") == 0))
    std::fprintf(stderr, "tessarin: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
  clear_region_marks(page_lo, page_hi);
}

void overlay_capture_on_dma(uint32_t addr, uint32_t len, const uint8_t* data) {
  if (!s_enabled || len == 0 || !data) return;
  if (!s_active) {
    if (!fntrace_is_game_started()) return;
    s_active = true;
  }
  for (DmaEntry& e : s_entries) {
    if (e.address != addr) continue;
    if (e.bytes.size() == len && std::memcmp(e.bytes.data(), data, len) == 0) return;
    if (s_dma_bytes - e.bytes.size() + len > kDmaLogByteCap) return;
    s_dma_bytes = s_dma_bytes - e.bytes.size() + len;
    e.bytes.assign(data, data + len);
    overlay_loader_check_cache(addr, len, data);
    return;
  }
  if (s_entries.size() >= kDmaLogEntries || s_dma_bytes + len > kDmaLogByteCap) return;
  s_entries.push_back({addr, std::vector<uint8_t>(data, data + len)});
  s_dma_bytes += len;
  overlay_loader_check_cache(addr, len, data);
}

void overlay_autocapture_tick(void) {
  const uint64_t frame = s_frame_count;
  if (s_autocap_write_state.load() == 2) {
    s_autocap_gate_hit = 1;
    if (s_autocap_write_thread.joinable()) s_autocap_write_thread.join();
    s_autocap_write_state.store(0);
    if (!s_autocap_write_job) return;
    if (s_autocap_write_job->result == 0) {
      s_autocap_write_job->retries++;
      s_autocap_write_job->not_before = frame + retry_delay(s_autocap_write_job->retries);
      return;
    }
    s_autocap_provider_sig_pending = s_autocap_write_job->result;
    s_autocap_provider_retry_frame = frame;
    s_autocap_provider_attempts = 0;
    s_autocap_write_job.reset();
    provider_request_try();
    return;
  }
  if (s_autocap_write_job && s_autocap_write_state.load() == 0) {
    s_autocap_gate_hit = 2;
    if (frame < s_autocap_write_job->not_before) return;
    s_autocap_write_job->result = 0;
    if (!start_autocap_writer()) {
      s_autocap_write_job->retries++;
      s_autocap_write_job->not_before = frame + retry_delay(s_autocap_write_job->retries);
    }
    return;
  }
  if (s_autocap_provider_sig_pending) {
    s_autocap_gate_hit = 3;
    provider_request_try();
    return;
  }
  if (!s_autocap_enabled || !s_active) {
    s_autocap_gate_hit = 4;
    return;
  }
  if (s_autocap_write_state.load() != 0) {
    s_autocap_gate_hit = 5;
    return;
  }
  const uint64_t now = psx_host_mono_ms();
  if (s_autocap_sampled && frame - s_autocap_last_check < 120 && now - s_autocap_last_sample_ms < 2000) {
    s_autocap_gate_hit = 6;
    return;
  }
  s_autocap_gate_hit = 0;
  s_autocap_sampled = true;
  s_autocap_last_check = frame;
  s_autocap_last_sample_ms = now;
  s_autocap_last_delta = g_dirty_window_dispatches - s_autocap_last_disp;
  s_autocap_last_insns_delta = g_dirty_ram_insns_run - s_autocap_last_insns;
  s_autocap_last_disp = g_dirty_window_dispatches;
  s_autocap_last_insns = g_dirty_ram_insns_run;
  if (s_autocap_last_delta < 128 && s_autocap_last_insns_delta < 100000) return;
  const CodeProvider* p = code_provider_active();
  if (cdrom_load_in_progress() || (p->busy && p->busy())) return;
  if (frame < s_autocap_next_ok && now < s_autocap_next_ok_ms) return;
  s_autocap_next_ok = frame + 300;
  s_autocap_next_ok_ms = now + 5000;
  s_autocap_write_job = make_snapshot(0, (kRamSize >> 12) - 1, false);
  if (!s_autocap_write_job) return;
  if (start_autocap_writer()) {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
  } else {
    s_autocap_write_job.reset();
  }
}

void overlay_autocapture_shutdown(void) {
  if (s_autocap_write_state.load() != 0) {
    if (s_autocap_write_thread.joinable()) s_autocap_write_thread.join();
    s_autocap_write_job.reset();
  }
  s_autocap_write_state.store(0);
}

void overlay_capture_wait_pending(void) {
  if (s_autocap_write_thread.joinable()) s_autocap_write_thread.join();
  if (s_autocap_write_job) {
    if (s_autocap_write_job->result == 0) {
      start_preserve_writer();
      if (s_preserve_thread.joinable()) {
        std::lock_guard<std::mutex> lock(s_preserve_mutex);
        s_preserve_queue.push_back(std::move(s_autocap_write_job));
        s_preserve_cond.notify_one();
      } else {
        std::fprintf(stderr, "tessarin: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
      }
    }
    s_autocap_write_job.reset();
  }
  {
    std::lock_guard<std::mutex> lock(s_preserve_mutex);
    s_preserve_stop = true;
    s_preserve_cond.notify_all();
  }
  if (s_preserve_thread.joinable()) s_preserve_thread.join();
}

void overlay_capture_write_json(void) {
  if (!s_active) return;
  std::unique_ptr<Snapshot> snap = make_snapshot(0, (kRamSize >> 12) - 1, false);
  if (snap) write_and_commit(*snap, "shutdown-or-manual");
}

int overlay_capture_count(void) { return static_cast<int>(s_entries.size()); }

void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* last_delta) {
  if (enabled) *enabled = s_autocap_enabled ? 1 : 0;
  if (triggers) *triggers = s_autocap_triggers;
  if (last_delta) *last_delta = s_autocap_last_delta;
}

void overlay_autocapture_get_futility(uint32_t* backoff, uint32_t* futile) {
  if (backoff) *backoff = s_autocap_backoff;
  if (futile) *futile = s_autocap_futile;
}

const char* overlay_autocapture_gate_name(void) {
  static const char* const kNames[] = {"none", "write-join", "write-retry", "provider-pending",
                                       "disabled", "write-busy", "interval"};
  return s_autocap_gate_hit >= 0 && s_autocap_gate_hit <= 6 ? kNames[s_autocap_gate_hit] : "none";
}

uint64_t overlay_autocapture_last_insns_delta(void) { return s_autocap_last_insns_delta; }

uint64_t overlay_autocapture_ms_since_sample(void) {
  const uint64_t now = psx_host_mono_ms();
  return s_autocap_sampled && now > s_autocap_last_sample_ms ? now - s_autocap_last_sample_ms : 0;
}

void overlay_autocapture_get_gates(int* active, int* write_state, int* job_pending, uint32_t* job_retries,
                                   int* provider_pending, uint32_t* provider_attempts) {
  if (active) *active = s_active ? 1 : 0;
  if (write_state) *write_state = s_autocap_write_state.load();
  if (job_pending) *job_pending = s_autocap_write_job ? 1 : 0;
  if (job_retries) *job_retries = s_autocap_write_job ? s_autocap_write_job->retries : 0;
  if (provider_pending) *provider_pending = s_autocap_provider_sig_pending ? 1 : 0;
  if (provider_attempts) *provider_attempts = s_autocap_provider_attempts;
}

uint32_t overlay_capture_get_region_crc(uint32_t addr, uint32_t size) {
  std::vector<uint8_t> buf;
  try {
    buf.assign(size, 0);
  } catch (...) {
    return 0;
  }
  for (const DmaEntry& e : s_entries) {
    if (e.address < addr || uint64_t{e.address} >= uint64_t{addr} + size) continue;
    const uint32_t off = e.address - addr;
    const size_t n = std::min<size_t>(e.bytes.size(), size - off);
    std::memcpy(buf.data() + off, e.bytes.data(), n);
  }
  return crc32_compute(buf.data(), buf.size());
}

int overlay_capture_init(const char* dir) {
  return overlay_capture_set_path((std::string(dir ? dir : ".") + "/overlay_captures.json").c_str());
}
int overlay_capture_set_out_dir(const char* dir) { return overlay_capture_init(dir); }

uint64_t overlay_capture_dma_log_bytes(void) { return s_dma_bytes; }

void overlay_capture_set_caps_for_tests(uint64_t store_bytes, uint64_t history_bytes) {
  s_store_byte_cap = store_bytes ? store_bytes : kStoreByteCapDefault;
  s_history_byte_cap = history_bytes ? history_bytes : kHistoryByteCapDefault;
}

void overlay_capture_reset_for_tests(void) {
  overlay_autocapture_shutdown();
  overlay_capture_wait_pending();
  std::lock_guard<std::mutex> lock(s_commit_mutex);
  s_enabled = s_active = false;
  s_capture_path.clear();
  s_latest_commit_seq = 0;
  s_snapshot_seq = 0;
  s_entries.clear();
  s_dma_bytes = 0;
  s_history_enabled = s_history_written = s_history_cap_reported = false;
  s_history_sequence = 0;
  s_history_last_sig = 0;
  s_history_persist_dir.clear();
  s_autocap_enabled = false;
  s_autocap_sampled = false;
  s_autocap_next_ok = s_autocap_next_ok_ms = 0;
  s_autocap_provider_sig_pending = 0;
  s_autocap_sig_at_req = 0;
  s_autocap_reg_at_req = -1;
  s_autocap_backoff = 1;
  s_autocap_futile = s_autocap_triggers = 0;
  s_preserve_stop = false;
  s_store_byte_cap = kStoreByteCapDefault;
  s_history_byte_cap = kHistoryByteCapDefault;
}
