// Debug server lifecycle, the connection thread, the hand-over of a request to
// the emulation thread, the key readers, the reply writers and the command
// table.
#include "debug/debug_server.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>

#include "debug/debug_server_internal.h"
#include "debug/debug_trace_rings.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "runtime/core/lockstep.h"
#include "state/crash_trace.h"
#include "state/starvation_ring.h"

namespace {

constexpr int kDefaultPort = 4370;
constexpr size_t kLineCapacity = 8192;  // a request line is at most 8,191 bytes
constexpr size_t kReplyStartCapacity = 65536;
constexpr size_t kReplyMaxCapacity = 67108864;
constexpr int kSendTimeoutMs = 2000;
constexpr uint64_t kSendLimitMs = 15000;
constexpr size_t kSendChunk = 1048576;
constexpr char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
constexpr char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";
constexpr char kTooLong[] = "{\"id\":0,\"ok\":false,\"error\":\"request too long\"}\n";

int s_port = kDefaultPort;
std::atomic<int> s_listen{kPlatformNoSocket};
std::atomic<int> s_client{kPlatformNoSocket};  // the connection being served
int s_listen_err = 0;
std::atomic<bool> s_io_running{false};
std::thread s_io_thread;
std::atomic<uint64_t> s_tcp_send_stall_ms{0};

std::atomic<int> s_wait_timeouts{30};
std::atomic<int> s_wait_tick_ms{1000};
std::atomic<int> s_line_deadline_ms{5000};

// Hand-over between the connection thread and the emulation thread. Each
// posted request gets a number; a request the connection thread gave up on
// is withdrawn (not yet taken) or its reply discarded (taken), so a late
// reply never reaches the next client.
enum class IoState { idle, posted, running, done };
std::mutex s_io_mutex;
std::condition_variable s_io_resp_cv;
IoState s_io_state = IoState::idle;
uint64_t s_io_seq = 0;      // number of the request in s_io_req
std::string s_io_req;       // the posted line
std::string s_io_reply;     // the finished reply, handed over by swap
std::atomic<bool> s_io_posted{false};  // lock-free test for the idle poll
bool s_io_ready = false;    // the hand-over exists (server started)
std::atomic<uint64_t> s_connections_done{0};  // connections closed by the I/O thread
bool s_quit_requested = false;
void (*s_quit_handler)(void) = nullptr;
bool s_exit_shutdown_registered = false;

// The reply being built by the running handler (emulation thread only).
std::string s_resp;
bool s_in_command = false;
CPUState* s_cpu = nullptr;

bool s_line_is_ping(const char* line);

// The command table: every family, searched in this order, with the title its
// part of docs/debug_commands.md has.
const DebugCommandFamily kFamilies[] = {
    {"Control, frame history and snapshots", g_debug_control_commands},
    {"Memory, registers and input", g_debug_memory_commands},
    {"GPU state and command history", g_debug_gpu_commands},
    {"Display, presentation and screenshots", g_debug_display_commands},
    {"GTE, precision geometry and MDEC", g_debug_geometry_commands},
    {"OpenGL renderer", g_debug_gl_commands},
    {"Run state, pacing and profiling", g_debug_runstate_commands},
    {"Function entries and dispatch", g_debug_function_commands},
    {"Watchpoints and execution probes", g_debug_watch_commands},
    {"Write tracing", g_debug_write_commands},
    {"PC probes, I/O register traces and trace ranges", g_debug_probe_commands},
    {"Dirty RAM and interpreter logs", g_debug_dirty_commands},
    {"BIOS calls", g_debug_bios_call_commands},
    {"Threads and interrupt context", g_debug_thread_commands},
    {"Restores and saved registers", g_debug_restore_commands},
    {"Call focus and call/return watch", g_debug_call_commands},
    {"Instruction freeze and freeze checks", g_debug_freeze_commands},
    {"Parity, device-trace and event rings", g_debug_ring_commands},
    {"Timers, interrupts and vertical blanks", g_debug_timer_commands},
    {"CD-ROM", g_debug_cdrom_commands},
    {"DMA and load acceleration", g_debug_dma_commands},
    {"Serial port and pads", g_debug_sio_commands},
    {"Memory cards and event blocks", g_debug_card_commands},
    {"SPU and audio", g_debug_audio_commands},
    {"Widescreen", g_debug_widescreen_commands},
    {"Overlays and compilation", g_debug_overlay_commands},
};

void dispatch(const char* line) {
  char name[64];
  if (!json_get_str(line, "cmd", name, sizeof name)) {
    size_t n = strnlen(line, sizeof name - 1);
    memcpy(name, line, n);
    name[n] = '\0';
    while (n > 0 && (name[n - 1] == '\r' || name[n - 1] == ' ')) name[--n] = '\0';
  }
  int id = json_get_int(line, "id", 0);
  for (const DebugCommandFamily& family : kFamilies) {
    for (const DebugCommand* c = family.commands; c->name; ++c) {
      if (strcmp(c->name, name) == 0) {
        ls_suppress_begin();
        c->handler(id, line);
        ls_suppress_end();
        return;
      }
    }
  }
  debug_reply_error(id, "unknown command");
}

void send_all_blocking(int socket, const char* data, size_t length) {
  uint64_t start = psx_host_mono_ms();
  size_t sent = 0;
  while (sent < length && psx_host_mono_ms() - start <= kSendLimitMs) {
    size_t chunk = length - sent < kSendChunk ? length - sent : kSendChunk;
    long n = platform_socket_send(socket, data + sent, chunk);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  s_tcp_send_stall_ms.fetch_add(psx_host_mono_ms() - start, std::memory_order_relaxed);
}

enum class LineResult { line, too_long, dropped };

// Reads one request line: up to the first newline, without one carriage
// return before it. A client that sends nothing within the deadline, closes
// early or fails is dropped without a reply.
LineResult read_line(int socket, std::string& line) {
  char buf[kLineCapacity];
  size_t used = 0;
  uint64_t deadline = psx_host_mono_ms() + static_cast<uint64_t>(s_line_deadline_ms.load(std::memory_order_relaxed));
  for (;;) {
    if (psx_host_mono_ms() > deadline || !s_io_running.load(std::memory_order_relaxed)) return LineResult::dropped;
    long n = platform_socket_recv(socket, buf + used, sizeof buf - used);
    if (n <= 0) return LineResult::dropped;
    size_t before = used;
    used += static_cast<size_t>(n);
    if (const void* nl = memchr(buf + before, '\n', used - before)) {
      size_t len = static_cast<size_t>(static_cast<const char*>(nl) - buf);
      if (len > 0 && buf[len - 1] == '\r') --len;
      line.assign(buf, len);
      return LineResult::line;
    }
    if (used >= kLineCapacity) return LineResult::too_long;
  }
}

// Posts the line and waits for its reply; the busy reply when the emulation
// thread does not finish it in time or the server stops.
void serve_on_emulation_thread(const std::string& line, std::string& reply) {
  std::unique_lock<std::mutex> lock(s_io_mutex);
  uint64_t seq = ++s_io_seq;
  s_io_req = line;
  s_io_state = IoState::posted;
  s_io_posted.store(true, std::memory_order_release);
  const int max_timeouts = s_wait_timeouts.load(std::memory_order_relaxed);
  const auto tick = std::chrono::milliseconds(s_wait_tick_ms.load(std::memory_order_relaxed));
  int timeouts = 0;
  while (!(s_io_state == IoState::done && s_io_seq == seq) && s_io_running.load(std::memory_order_relaxed)) {
    if (s_io_resp_cv.wait_for(lock, tick) == std::cv_status::timeout) {
      if (++timeouts >= max_timeouts) break;
    }
  }
  if (s_io_state == IoState::done && s_io_seq == seq) {
    reply.swap(s_io_reply);
    s_io_reply.clear();
  } else {
    reply = kBusy;
  }
  // Withdrawn when not taken yet; a running handler finds its number stale
  // and drops its reply.
  s_io_state = IoState::idle;
  s_io_posted.store(false, std::memory_order_relaxed);
}

void io_thread_main() {
  pthread_setname_np(pthread_self(), "psx-dbg-io");
  std::string line;
  std::string reply;
  while (s_io_running.load(std::memory_order_relaxed)) {
    int c = platform_tcp_accept(s_listen.load(std::memory_order_relaxed));
    if (c == kPlatformNoSocket) {
      if (!s_io_running.load(std::memory_order_relaxed)) break;
      psx_host_sleep_ms(5);
      continue;
    }
    s_client.store(c, std::memory_order_relaxed);
    const int deadline = s_line_deadline_ms.load(std::memory_order_relaxed);
    const int rcv = deadline < 5000 ? deadline : 5000;
    platform_socket_set_timeouts(c, rcv > 0 ? rcv : 1, kSendTimeoutMs);
    reply.clear();
    switch (read_line(c, line)) {
      case LineResult::dropped:
        break;
      case LineResult::too_long:
        reply = kTooLong;
        break;
      case LineResult::line:
        if (s_line_is_ping(line.c_str()))
          reply = kPong;
        else if (!line.empty())
          serve_on_emulation_thread(line, reply);
        break;
    }
    // Sent outside the hand-over lock: a client that does not read must not
    // hold up the emulation thread's next poll.
    if (!reply.empty()) send_all_blocking(c, reply.data(), reply.size());
    s_client.store(kPlatformNoSocket, std::memory_order_relaxed);
    platform_socket_close(c);
    s_connections_done.fetch_add(1, std::memory_order_release);
  }
}

bool s_line_is_ping(const char* line) {
  char name[64];
  if (json_get_str(line, "cmd", name, sizeof name)) return strcmp(name, "ping") == 0;
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ')) --n;
  return n == 4 && memcmp(line, "ping", 4) == 0;
}

const char* skip_key(const char* line, const char* key) {
  if (!line || !key) return nullptr;
  size_t klen = strlen(key);
  for (const char* p = strchr(line, '"'); p; p = strchr(p + 1, '"')) {
    if (strncmp(p + 1, key, klen) == 0 && p[1 + klen] == '"') {
      const char* v = p + 2 + klen;
      while (*v == ' ' || *v == ':') ++v;
      return v;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Key readers ------------------------------------------------------------

int json_get_int(const char* line, const char* key, int fallback) {
  const char* v = skip_key(line, key);
  if (!v) return fallback;
  if (*v == '"') ++v;
  if (!((*v >= '0' && *v <= '9') || *v == '-')) return fallback;
  errno = 0;
  long long n = strtoll(v, nullptr, 0);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

char* json_get_str(const char* line, const char* key, char* out, size_t capacity) {
  const char* v = skip_key(line, key);
  if (!v || !out || capacity == 0) return nullptr;
  size_t n = 0;
  if (*v == '"') {
    ++v;
    while (v[n] && v[n] != '"' && n < capacity - 1) {
      out[n] = v[n];
      ++n;
    }
    out[n] = '\0';
    return out;
  }
  if (*v == '\0' || *v == ',') {
    out[0] = '\0';
    return out;
  }
  bool digits = true;
  while (v[n] && v[n] != '}' && v[n] != ' ' && v[n] != ',' && n < capacity - 1) {
    if (v[n] < '0' || v[n] > '9') digits = false;
    out[n] = v[n];
    ++n;
  }
  out[n] = '\0';
  if (n > 0 && digits) snprintf(out, capacity, "0x%llX", strtoull(out, nullptr, 10));
  return out;
}

bool json_get_hex(const char* line, const char* key, uint32_t* out) {
  char text[32];
  if (!json_get_str(line, key, text, sizeof text)) return false;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  *out = static_cast<uint32_t>(strtoull(p, nullptr, 16));
  return true;
}

// ---- Reply writers ------------------------------------------------------------

void debug_server_send_line(const char* text) {
  if (!s_in_command || !text) return;
  size_t len = strlen(text);
  size_t need = s_resp.size() + len + 2;
  if (need > kReplyMaxCapacity) return;
  try {
    if (need > s_resp.capacity()) {
      size_t cap = s_resp.capacity() < kReplyStartCapacity ? kReplyStartCapacity : s_resp.capacity();
      while (cap < need) cap *= 2;
      s_resp.reserve(cap < kReplyMaxCapacity ? cap : kReplyMaxCapacity);
    }
    s_resp.append(text, len);
    s_resp.push_back('\n');
  } catch (const std::bad_alloc&) {
  }
}

void debug_server_send_fmt(const char* format, ...) {
  char local[65536];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(local, sizeof local, format, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof local) {
    debug_server_send_line(local);
    return;
  }
  char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (!big) return;
  va_start(ap, format);
  vsnprintf(big, static_cast<size_t>(n) + 1, format, ap);
  va_end(ap);
  debug_server_send_line(big);
  free(big);
}

void debug_reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

void debug_reply_error(int id, const char* message) {
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, message);
  debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, esc);
}

void json_escape_string(char* out, const char* text) {
  size_t o = 0;
  if (text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      char seq[8];
      size_t n;
      if (*p == '"' || *p == '\\') {
        seq[0] = '\\';
        seq[1] = static_cast<char>(*p);
        n = 2;
      } else if (*p < 0x20) {
        snprintf(seq, sizeof seq, "\\u00%02X", *p);
        n = 6;
      } else {
        seq[0] = static_cast<char>(*p);
        n = 1;
      }
      if (o + n > kJsonEscapeCapacity - 1) break;
      memcpy(out + o, seq, n);
      o += n;
    }
  }
  out[o] = '\0';
}

void append_word_array(char* out, size_t size, size_t* pos, const uint32_t* words, int count) {
  if (!out || !pos || size < 16 || *pos + 16 > size) return;
  size_t p = *pos;
  out[p++] = '[';
  for (int i = 0; i < count && p < size - 16; ++i)
    p += static_cast<size_t>(snprintf(out + p, size - p, "%s\"0x%08X\"", i ? "," : "", words[i]));
  out[p++] = ']';
  out[p] = '\0';
  *pos = p;
}

// ---- Lifecycle ------------------------------------------------------------------

CPUState* debug_server_cpu(void) { return s_cpu; }

void debug_server_set_cpu(CPUState* ctx) {
  s_cpu = ctx;
  debug_cpu_ptr = ctx;
}

void debug_server_set_wait_for_tests(int timeouts, int tick_ms, int line_deadline_ms) {
  s_wait_timeouts = timeouts > 0 ? timeouts : 30;
  s_wait_tick_ms = tick_ms > 0 ? tick_ms : 1000;
  s_line_deadline_ms = line_deadline_ms > 0 ? line_deadline_ms : 5000;
}

void debug_server_init(int port) {
  if (port > 0) s_port = port;
  // Every way out of the process stops the connection thread first: a fatal
  // stop exits from wherever it is, and a thread still running when the
  // program's statics go away would abort the process instead.
  if (!s_exit_shutdown_registered) {
    s_exit_shutdown_registered = true;
    std::atexit(debug_server_shutdown);
  }
  if (s_io_thread.joinable()) debug_server_shutdown();
  // Before the socket: these take effect even when the bind fails.
  debug_record_frame_from_env();
  int err = 0;
  int s = platform_tcp_listen_loopback(s_port, 16, &err);
  if (s == kPlatformNoSocket) {
    s_listen_err = err;
    printf("tessarin: debug server bind(%d) FAILED\n", s_port);
    fflush(stdout);
    return;
  }
  s_listen_err = 0;
  s_listen.store(s, std::memory_order_relaxed);
  printf("tessarin: debug server LISTENING on 127.0.0.1:%d\n", s_port);
  fflush(stdout);
  s_resp.reserve(kReplyStartCapacity);
  debug_phase_sampler_start();
  debug_frame_history_init();
  debug_gp1_trace_init();
  debug_trace_start();
  {
    std::lock_guard<std::mutex> lock(s_io_mutex);
    s_io_state = IoState::idle;
    s_io_posted.store(false, std::memory_order_relaxed);
    s_io_ready = true;
  }
  s_io_running.store(true, std::memory_order_relaxed);
  try {
    s_io_thread = std::thread(io_thread_main);
  } catch (const std::system_error&) {
    s_io_running.store(false, std::memory_order_relaxed);
  }
}

void debug_server_poll(void) {
  starvation_watchdog_heartbeat();
  if (!s_io_posted.load(std::memory_order_acquire) || s_in_command) return;
  char line[kLineCapacity];
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lock(s_io_mutex);
    if (!s_io_ready || s_io_state != IoState::posted) return;
    size_t n = s_io_req.size() < sizeof line - 1 ? s_io_req.size() : sizeof line - 1;
    memcpy(line, s_io_req.data(), n);
    line[n] = '\0';
    seq = s_io_seq;
    s_io_state = IoState::running;
    s_io_posted.store(false, std::memory_order_relaxed);
  }
  s_resp.clear();
  s_in_command = true;
  if (line[0]) dispatch(line);
  s_in_command = false;
  uint64_t served = s_connections_done.load(std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> lock(s_io_mutex);
    if (s_io_state == IoState::running && s_io_seq == seq) {
      s_io_reply.swap(s_resp);
      s_io_state = IoState::done;
      s_io_resp_cv.notify_all();
    }
    s_resp.clear();
  }
  if (s_quit_requested) {
    // The reply goes out before the process ends (bounded by the send limit).
    uint64_t start = psx_host_mono_ms();
    while (s_connections_done.load(std::memory_order_acquire) == served && psx_host_mono_ms() - start < kSendLimitMs)
      psx_host_sleep_ms(1);
    psx_crash_trace_set_exit_origin("tcp_quit");
    if (s_quit_handler) s_quit_handler();
    debug_server_shutdown();
    exit(0);
  }
}

std::string debug_server_execute(const char* line) {
  if (s_in_command || !line) return {};
  s_resp.clear();
  s_in_command = true;
  if (line[0]) dispatch(line);
  s_in_command = false;
  std::string reply;
  reply.swap(s_resp);
  return reply;
}

void debug_server_quit_after_reply(void) { s_quit_requested = true; }

const DebugCommandFamily* debug_command_families(size_t* count) {
  if (count) *count = sizeof kFamilies / sizeof kFamilies[0];
  return kFamilies;
}

void debug_server_set_quit_handler(void (*quit)(void)) { s_quit_handler = quit; }

void debug_server_get_status(int* listening, int* port, int* error) {
  if (listening) *listening = s_listen.load(std::memory_order_relaxed) != kPlatformNoSocket;
  if (port) *port = s_port;
  if (error) *error = s_listen_err;
}

int debug_server_is_connected(void) { return s_client.load(std::memory_order_relaxed) != kPlatformNoSocket; }
uint64_t debug_server_get_tcp_stall_ms(void) { return s_tcp_send_stall_ms.load(std::memory_order_relaxed); }
uint64_t debug_server_get_tcp_drops(void) { return 0; }

void debug_server_get_tcp_counters(uint64_t* send_stall_ms, uint32_t* clients_dropped) {
  if (send_stall_ms) *send_stall_ms = debug_server_get_tcp_stall_ms();
  if (clients_dropped) *clients_dropped = uint32_t(debug_server_get_tcp_drops());
}

void debug_server_shutdown(void) {
  s_io_running.store(false, std::memory_order_relaxed);
  int l = s_listen.exchange(kPlatformNoSocket, std::memory_order_relaxed);
  // shutdown() wakes the accepting thread; close() alone does not on Linux.
  platform_socket_shutdown(l);
  platform_socket_shutdown(s_client.load(std::memory_order_relaxed));
  if (s_io_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s_io_mutex);
      s_io_resp_cv.notify_all();
    }
    if (s_io_thread.get_id() == std::this_thread::get_id()) s_io_thread.detach();
    else s_io_thread.join();
  }
  platform_socket_close(l);
  debug_phase_sampler_stop();
  std::lock_guard<std::mutex> lock(s_io_mutex);
  s_io_ready = false;
  s_io_state = IoState::idle;
  s_io_posted.store(false, std::memory_order_relaxed);
}

void debug_server_wait_if_paused(void) {}

// Recording hooks with nothing to record in this build.
void debug_server_trace_dispatch(uint32_t) {}
void debug_server_log_thread_event(int, CPUState*, uint32_t, uint32_t, uint32_t) {}
void debug_server_log_restore_event(int, uint32_t, int) {}
