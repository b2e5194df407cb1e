#include "overlays/overlay_autocompile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/dynlib.h"
#include "platform/host_clock.h"
#include "platform/process.h"

namespace {

constexpr size_t kCmdMax = 4095, kCwdMax = 511, kPathMax = 511;
constexpr size_t kLineMax = 1023, kTailMax = 8192;
constexpr int kNiceIncrement = 5;

enum { kIdle = 0, kRunning = 1, kDone = 2 };
const char* const kStateNames[] = {"idle", "running", "done"};

std::vector<std::string> s_argv;
std::string s_cmd, s_cwd, s_cache_dir, s_captures;
bool s_lock_ready = false;

std::mutex s_out_lock;
std::condition_variable s_publish_cv;

std::atomic<int> s_state{kIdle};
std::atomic<int> s_exit_code{-1};
uint32_t s_runs = 0, s_fails = 0, s_consecutive_fails = 0, s_rescans = 0;
uint64_t s_retry_not_before_ms = 0;
uint32_t s_shard_ok = 0, s_shard_fail = 0, s_shard_skipped = 0, s_shard_fail_total = 0;
int s_shard_result_seen = 0;
std::string s_degraded;
bool s_reported_broken = false;
int s_toolchain = -1;

// Child and threads; the pid is cleared (under the lock) once it is reaped.
pid_t s_child_pid = -1;
std::thread s_watch_thread, s_prepare_thread;

std::string s_child_line;
bool s_child_line_overflow = false;
std::string s_out;  // last kTailMax bytes

// Publication queues (under s_out_lock).
std::deque<std::string> s_publish_raw;
PreparedLibrary* s_publish_ready = nullptr;
int s_publish_ready_highwater = 0, s_publish_preparing = 0, s_publish_commit_active = 0;
bool s_publish_stop = false, s_publish_input_done = false;
int s_publish_prepare_count = 0, s_publish_prepare_fail = 0, s_publish_prepare_retry = 0;
uint64_t s_publish_prepare_last_us = 0, s_publish_prepare_max_us = 0, s_publish_prepare_total_us = 0;
int s_publish_drops_run = 0, s_publish_parse_fail_run = 0, s_publish_load_fail_run = 0;

uint64_t (*s_now_ms)(void) = psx_host_mono_ms;

void set_degraded(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void set_degraded(const char* fmt, ...) {
  if (!s_degraded.empty()) return;
  char buf[600];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  s_degraded = buf;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void report_interpreter() {
  if (s_argv.empty() || s_argv[0].empty()) return;
  const std::string token = s_argv[0].substr(0, 259);
  const std::string found = platform_find_executable(token);
  if (found.empty()) {
    set_degraded(
        "overlay autocompile interpreter \"%s\" does not resolve on PATH; every compile run will fail and overlay "
        "execution will stay in the interpreter.",
        token.c_str());
    std::printf("tessarin: overlay autocompile interpreter '%s' does not resolve on PATH \xE2\x80\x94 every compile run will fail.\n",
                token.c_str());
    return;
  }
  std::printf("tessarin: overlay autocompile interpreter: %s\n", found.c_str());
}

void check_path_args() {
  for (const char* flag : {"--recompiler", "--runtime-include"}) {
    std::string value;
    const size_t flen = std::strlen(flag);
    for (size_t i = 1; i < s_argv.size(); ++i) {
      const std::string& a = s_argv[i];
      if (a == flag) {
        if (i + 1 < s_argv.size()) value = s_argv[i + 1];
        break;
      }
      if (a.size() > flen && a.compare(0, flen, flag) == 0 && a[flen] == '=') {
        value = a.substr(flen + 1);
        break;
      }
    }
    if (value.empty()) continue;
    value = value.substr(0, 259);
    const std::string resolved = value[0] == '/' || s_cwd.empty() ? value : s_cwd + "/" + value;
    if (exists(resolved)) continue;
    set_degraded(
        "overlay autocompile cannot start: %s \"%s\" does not exist (resolved to \"%s\"). Every compile will fail and "
        "overlay execution will stay in the interpreter. Fix the path in [runtime] overlay_autocompile_cmd, or build "
        "the recompiler where it points.",
        flag, value.c_str(), resolved.c_str());
    std::printf(
        "tessarin: WARNING: overlay autocompile %s \"%s\" does not exist (resolved to \"%s\").\n"
        "  Every overlay compile will fail and execution will stay in the interpreter.\n"
        "  Query the debug server's autocompile_status (\"degraded_reason\") to see this without a console.\n",
        flag, value.c_str(), resolved.c_str());
  }
}

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s.substr(0, kCmdMax);
}

void configure_common(const char* cwd) {
  s_cwd = cwd ? std::string(cwd).substr(0, kCwdMax) : std::string();
  s_lock_ready = true;
  if (!s_argv.empty()) {
    report_interpreter();
    check_path_args();
  }
}

// ---- Output lines ----

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void backoff_after_failure() {
  s_fails++;
  const uint32_t f = s_consecutive_fails;
  uint64_t delay = 300000;
  if (f <= 30) {
    s_consecutive_fails = f + 1;
    if (f == 0) delay = 1000;
    else if (f <= 18) delay = std::min<uint64_t>(1000ull << f, 300000);
  }
  s_retry_not_before_ms = s_now_ms() + delay;
  if (s_reported_broken || s_consecutive_fails < 3) return;
  s_reported_broken = true;
  const int exit_code = s_exit_code.load();
  set_degraded(
      "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native code, so "
      "overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in game.toml: every path in "
      "it must resolve from the process working directory.",
      s_consecutive_fails, exit_code);
  std::string tail;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    tail = s_out.size() > 8191 ? s_out.substr(s_out.size() - 8191) : s_out;
  }
  std::printf(
      "tessarin: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
      "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
      "  frame times will be far worse than this build is capable of.\n"
      "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
      "  process working directory, and the recompiler and tools/compile_overlays.py it names must exist.\n"
      "  Last compiler output:\n%s%s",
      s_consecutive_fails, exit_code, tail.empty() ? "    (no output captured)\n" : tail.c_str(),
      !tail.empty() && tail.back() != '\n' ? "\n" : "");
  std::fflush(stdout);
}

// One complete line from the child (under the lock).
void take_line_locked(const std::string& line) {
  uint32_t ok, failed, skipped;
  if (shard_result_values(line.c_str(), &ok, &failed, &skipped)) {
    s_shard_result_seen = 1;
    s_shard_ok = ok;
    s_shard_fail = failed;
    s_shard_skipped = skipped;
    return;
  }
  static const char kPublished[] = "PSX_SHARD_PUBLISHED ";
  if (line.compare(0, sizeof kPublished - 1, kPublished) != 0 || line.size() == sizeof kPublished - 1) return;
  const std::string path = line.substr(sizeof kPublished - 1);
  if (path.size() > 767) {
    s_publish_parse_fail_run++;
    return;
  }
  s_publish_raw.push_back(path);
  s_publish_cv.notify_one();
}

void watch_thread_main(int fd, pid_t pid) {
  platform_thread_set_name("ovl-compile");
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(s_out_lock);
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\r') continue;
      if (c == '\n') {
        if (s_child_line_overflow) s_publish_parse_fail_run++;
        else take_line_locked(s_child_line);
        s_child_line.clear();
        s_child_line_overflow = false;
        continue;
      }
      if (s_child_line.size() >= kLineMax) s_child_line_overflow = true;
      else s_child_line += c;
    }
    s_out.append(chunk, static_cast<size_t>(n));
    if (s_out.size() > kTailMax) s_out.erase(0, s_out.size() - kTailMax);
  }
  ::close(fd);
  // The exit status is read without reaping, so the group id cannot be
  // reused while what the child left behind is killed.
  siginfo_t info{};
  int code = -1;
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r == 0) {
    if (info.si_code == CLD_EXITED) code = info.si_status;
    else code = 128 + info.si_status;
  }
  platform_kill_group(pid);
  platform_wait_child(pid);
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    if (!s_child_line.empty() || s_child_line_overflow) s_publish_parse_fail_run++;
    s_child_line.clear();
    s_child_line_overflow = false;
    if (s_child_pid == pid) s_child_pid = -1;
  }
  s_exit_code.exchange(code);
  std::lock_guard<std::mutex> lock(s_out_lock);
  s_publish_input_done = true;
  s_publish_cv.notify_all();
}

void prepare_thread_main() {
  platform_thread_set_name("ovl-publish");
  bool stopped = false;
  for (;;) {
    std::string path;
    {
      std::unique_lock<std::mutex> lock(s_out_lock);
      for (;;) {
        if (s_publish_stop) {
          stopped = true;
          break;
        }
        if (s_publish_raw.empty()) {
          if (s_publish_input_done) break;
          s_publish_cv.wait(lock);
          continue;
        }
        // One library ahead at most: wait while the main thread holds one.
        if (s_publish_ready || s_publish_commit_active) {
          s_publish_cv.wait(lock);
          continue;
        }
        path = s_publish_raw.front();
        s_publish_raw.pop_front();
        s_publish_preparing++;
        break;
      }
      if (path.empty()) break;
    }
    PreparedLibrary* prepared = nullptr;
    uint64_t last_us = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) {
        {
          std::lock_guard<std::mutex> lock(s_out_lock);
          s_publish_prepare_retry++;
          if (s_publish_stop) break;
        }
        psx_host_sleep_ms(100);
      }
      const uint64_t t0 = psx_host_mono_ms();
      prepared = overlay_loader_prepare_published(path.c_str());
      last_us = (psx_host_mono_ms() - t0) * 1000;
      if (prepared) break;
    }
    std::unique_lock<std::mutex> lock(s_out_lock);
    s_publish_preparing--;
    s_publish_prepare_count++;
    s_publish_prepare_last_us = last_us;
    s_publish_prepare_max_us = std::max(s_publish_prepare_max_us, last_us);
    s_publish_prepare_total_us += last_us;
    if (!prepared) {
      s_publish_prepare_fail++;
      s_publish_load_fail_run++;
      continue;
    }
    s_publish_cv.wait(lock, [] { return s_publish_ready == nullptr || s_publish_stop; });
    if (s_publish_stop) {
      lock.unlock();
      overlay_loader_discard_prepared(prepared);
      stopped = true;
      break;
    }
    s_publish_ready = prepared;
    s_publish_ready_highwater = 1;
  }
  if (!stopped) s_state.exchange(kDone);
}

int discard_all() {
  std::deque<std::string> raw;
  PreparedLibrary* ready = nullptr;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    if (s_publish_preparing || s_publish_commit_active) return 0;
    raw.swap(s_publish_raw);
    ready = s_publish_ready;
    s_publish_ready = nullptr;
    s_publish_cv.notify_all();
  }
  overlay_loader_discard_prepared(ready);
  return 1;
}

void join_threads() {
  if (s_prepare_thread.joinable()) s_prepare_thread.join();
  if (s_watch_thread.joinable()) s_watch_thread.join();
}

// The tail's last result line, when no complete one was read.
bool parse_tail_result() {
  std::string tail;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    tail = s_out;
  }
  const size_t at = tail.rfind("PSX_SHARD_RESULT");
  if (at == std::string::npos) return false;
  size_t end = tail.find('\n', at);
  if (end == std::string::npos) end = tail.size();
  const std::string line = tail.substr(at, std::min<size_t>(end - at, 255));
  uint32_t ok, failed, skipped;
  if (!shard_result_values(line.c_str(), &ok, &failed, &skipped)) return false;
  s_shard_ok = ok;
  s_shard_fail = failed;
  s_shard_skipped = skipped;
  return true;
}

void escape_into(std::string* out, const std::string& text, size_t limit) {
  for (unsigned char c : text) {
    char buf[8];
    const char* piece = buf;
    if (c == '"') piece = "\\\"";
    else if (c == '\\') piece = "\\\\";
    else if (c == '\n') piece = "\\n";
    else if (c == '\t') piece = "\\t";
    else if (c == '\r') continue;
    else if (c < 0x20 || c >= 0x80) std::snprintf(buf, sizeof buf, "\\u%04x", c);
    else {
      buf[0] = static_cast<char>(c);
      buf[1] = '\0';
    }
    if (out->size() + std::strlen(piece) > limit) return;
    *out += piece;
  }
}

}  // namespace

int shard_result_values(const char* line, uint32_t* ok, uint32_t* failed, uint32_t* skipped) {
  if (!line) return 0;
  unsigned a, b, c;
  int used = -1;
  if (std::sscanf(line, "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u%n", &a, &b, &c, &used) != 3 || used < 0 ||
      std::strncmp(line, "PSX_SHARD_RESULT ok=", 20) != 0)
    return 0;
  // The last count must end at a blank or the end, and each extra token is name=digits.
  const char* p = line + used;
  if (*p && !is_blank(*p)) return 0;
  while (*p) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    const char* name = p;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
    if (p == name || *p != '=') return 0;
    ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (p == digits || (*p && !is_blank(*p))) return 0;
  }
  *ok = a;
  *failed = b;
  *skipped = c;
  return 1;
}

void autocompile_configure(const char* cmd, const char* cwd) {
  s_cmd = cmd ? std::string(cmd).substr(0, kCmdMax) : std::string();
  s_argv.clear();
  std::string error;
  if (!s_cmd.empty() && !platform_split_command(s_cmd, &s_argv, &error)) {
    s_argv.clear();
    set_degraded("overlay autocompile command cannot be split into words (%s); no compile run will start.",
                 error.c_str());
    std::printf("tessarin: WARNING: overlay autocompile command cannot be split into words (%s).\n", error.c_str());
  }
  configure_common(cwd);
}

void autocompile_configure_argv(const std::vector<std::string>& argv, const char* cwd) {
  s_argv = argv;
  s_cmd = joined(argv);
  configure_common(cwd);
}

void autocompile_set_cache_paths(const char* cache_root, const char* captures) {
  s_cache_dir = cache_root ? std::string(cache_root).substr(0, kPathMax) : std::string();
  s_captures = captures ? std::string(captures).substr(0, kPathMax) : std::string();
}

int autocompile_configured(void) { return s_argv.empty() ? 0 : 1; }
int autocompile_busy(void) { return s_state.load() != kIdle ? 1 : 0; }

int autocompile_request(void) {
  if (s_argv.empty() || s_state.load() != kIdle) return 0;
  if (s_retry_not_before_ms && s_now_ms() < s_retry_not_before_ms) return 0;
  if (!discard_all()) return 0;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    s_publish_ready_highwater = s_publish_preparing = s_publish_commit_active = 0;
    s_publish_stop = s_publish_input_done = false;
    s_publish_prepare_count = s_publish_prepare_fail = s_publish_prepare_retry = 0;
    s_publish_prepare_last_us = s_publish_prepare_max_us = s_publish_prepare_total_us = 0;
    s_publish_drops_run = s_publish_parse_fail_run = s_publish_load_fail_run = 0;
    s_child_line.clear();
    s_child_line_overflow = false;
    s_out.clear();
    s_shard_ok = s_shard_fail = s_shard_skipped = 0;
    s_shard_result_seen = 0;
  }
  s_exit_code.exchange(-1);
  // Publication reads the canonical root from its worker: compute it here.
  overlay_internal::overlay_cache_root_canonical();
  // The child's own environment: ours is never changed while threads run.
  std::vector<std::string> extra;
  if (!s_cache_dir.empty()) extra.push_back("PSX_OVERLAY_CACHE_DIR=" + s_cache_dir);
  if (!s_captures.empty()) extra.push_back("PSX_OVERLAY_CAPTURES=" + s_captures);
  extra.push_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
  extra.push_back("PSX_OVERLAY_FLAVOR=0");
  PlatformChild child;
  std::string error;
  if (!platform_spawn_piped(s_argv, platform_environment_with(extra), s_cwd, kNiceIncrement, &child, &error)) {
    {
      std::lock_guard<std::mutex> lock(s_out_lock);
      s_out = "cannot start the compile command: " + error + "\n";
    }
    backoff_after_failure();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    s_child_pid = child.pid;
  }
  s_state.exchange(kRunning);
  s_runs++;
  s_prepare_thread = std::thread(prepare_thread_main);
  s_watch_thread = std::thread(watch_thread_main, child.output_fd, child.pid);
  return 1;
}

void autocompile_poll_main(void) {
  if (!s_lock_ready) return;
  PreparedLibrary* item = nullptr;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    if (s_publish_ready) {
      item = s_publish_ready;
      s_publish_ready = nullptr;
      s_publish_commit_active++;
    }
  }
  if (item) {
    const int r = overlay_loader_commit_published(item);
    std::lock_guard<std::mutex> lock(s_out_lock);
    if (r <= 0) s_publish_load_fail_run++;
    if (s_publish_commit_active > 0) s_publish_commit_active--;
    s_publish_cv.notify_all();
    s_rescans++;
  }
  if (s_state.load() != kDone) return;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    if (!s_publish_raw.empty() || s_publish_ready || s_publish_preparing || s_publish_commit_active) return;
  }
  join_threads();
  if (!s_shard_result_seen) s_shard_result_seen = parse_tail_result() ? 1 : 0;
  if (s_shard_result_seen) s_shard_fail_total += s_shard_fail;
  s_state.exchange(kIdle);
  overlay_loader_rescan();
  s_rescans++;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    ok = s_shard_result_seen && s_shard_fail == 0 && s_publish_drops_run == 0 && s_publish_load_fail_run == 0 &&
         s_publish_parse_fail_run == 0 && s_exit_code.load() == 0;
  }
  if (ok) {
    s_consecutive_fails = 0;
    s_retry_not_before_ms = 0;
  } else {
    backoff_after_failure();
  }
}

void autocompile_shutdown(void) {
  if (!s_lock_ready) return;
  {
    std::lock_guard<std::mutex> lock(s_out_lock);
    s_publish_stop = true;
    s_publish_cv.notify_all();
    // Only while the watch thread has not reaped it: the group id is ours.
    platform_kill_group(s_child_pid);
  }
  join_threads();
  discard_all();
  s_state.exchange(kIdle);
}

int autocompile_toolchain_available(void) {
  if (s_toolchain < 0) {
    s_toolchain = 0;
    for (const char* name : {"gcc", "cc", "clang"})
      if (!platform_find_executable(name).empty()) {
        s_toolchain = 1;
        break;
      }
  }
  return s_toolchain;
}

const char* autocompile_degraded_reason(void) { return s_degraded.empty() ? nullptr : s_degraded.c_str(); }

int autocompile_status_json(char* buf, int size) {
  std::string reason, tail;
  escape_into(&reason, s_degraded, 712);
  uint32_t ready = 0, highwater = 0, preparing = 0, pcount = 0, pfail = 0, pretry = 0;
  unsigned long long total_us = 0, max_us = 0, last_us = 0;
  if (s_lock_ready) {
    std::lock_guard<std::mutex> lock(s_out_lock);
    ready = s_publish_ready ? 1 : 0;
    highwater = static_cast<uint32_t>(s_publish_ready_highwater);
    preparing = static_cast<uint32_t>(s_publish_preparing);
    pcount = static_cast<uint32_t>(s_publish_prepare_count);
    pfail = static_cast<uint32_t>(s_publish_prepare_fail);
    pretry = static_cast<uint32_t>(s_publish_prepare_retry);
    total_us = s_publish_prepare_total_us;
    max_us = s_publish_prepare_max_us;
    last_us = s_publish_prepare_last_us;
    escape_into(&tail, s_out.size() > 900 ? s_out.substr(s_out.size() - 900) : s_out, 2040);
  }
  const uint64_t now = s_now_ms();
  const unsigned long long retry_ms = s_retry_not_before_ms > now ? s_retry_not_before_ms - now : 0;
  const int st = s_state.load();
  return std::snprintf(
      buf, static_cast<size_t>(size > 0 ? size : 0),
      "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
      "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,"
      "\"shard_skipped\":%u,\"shard_fail_total\":%u,\"shard_result_seen\":%d,\"publish_ready\":%u,"
      "\"publish_ready_highwater\":%u,\"publish_preparing\":%u,\"publish_prepare_count\":%u,"
      "\"publish_prepare_fail\":%u,\"publish_prepare_retry\":%u,\"publish_prepare_giveup\":%u,"
      "\"publish_prepare_total_us\":%llu,\"publish_prepare_max_us\":%llu,\"publish_prepare_last_us\":%llu,"
      "\"output_tail\":\"%s\"}",
      s_degraded.empty() ? 0 : 1, reason.c_str(), autocompile_configured(), kStateNames[st >= 0 && st <= 2 ? st : 0],
      s_runs, s_fails, s_rescans, s_exit_code.load(), s_consecutive_fails, retry_ms, s_shard_ok, s_shard_fail,
      s_shard_skipped, s_shard_fail_total, s_shard_result_seen, ready, highwater, preparing, pcount, pfail, pretry,
      pfail, total_us, max_us, last_us, tail.c_str());
}

void autocompile_get_counters(AutocompileCounters* out) {
  std::lock_guard<std::mutex> lock(s_out_lock);
  out->state = s_state.load();
  out->runs = s_runs;
  out->fails = s_fails;
  out->consecutive_fails = s_consecutive_fails;
  out->rescans = s_rescans;
  out->last_exit = s_exit_code.load();
  out->result_seen = s_shard_result_seen;
  out->shard_ok = s_shard_ok;
  out->shard_fail = s_shard_fail;
  out->shard_skipped = s_shard_skipped;
  out->publish_parse_fail = s_publish_parse_fail_run;
  out->publish_load_fail = s_publish_load_fail_run;
  out->publish_drops = s_publish_drops_run;
  out->prepare_count = s_publish_prepare_count;
  out->retry_not_before_ms = s_retry_not_before_ms;
  out->child_pid = s_child_pid;
}

void autocompile_reset_for_tests(void) {
  autocompile_shutdown();
  s_argv.clear();
  s_cmd.clear();
  s_cwd.clear();
  s_cache_dir.clear();
  s_captures.clear();
  s_lock_ready = false;
  s_exit_code = -1;
  s_runs = s_fails = s_consecutive_fails = s_rescans = 0;
  s_retry_not_before_ms = 0;
  s_shard_ok = s_shard_fail = s_shard_skipped = s_shard_fail_total = 0;
  s_shard_result_seen = 0;
  s_degraded.clear();
  s_reported_broken = false;
  s_child_pid = -1;
  s_out.clear();
  s_publish_stop = s_publish_input_done = false;
  s_publish_drops_run = s_publish_parse_fail_run = s_publish_load_fail_run = 0;
  s_publish_prepare_count = s_publish_prepare_fail = 0;
  s_now_ms = psx_host_mono_ms;
}

void autocompile_set_clock_for_tests(uint64_t (*now_ms)(void)) { s_now_ms = now_ms ? now_ms : psx_host_mono_ms; }
