// Debug server lifecycle, the connection thread, the hand-over of a request to
// the emulation thread, the key readers, the reply writers and the command
// table.
#include "debug/debug_server.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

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
constexpr uint64_t kSendLimitMs = 15000;
constexpr size_t kSendChunk = 1048576;
constexpr char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
constexpr char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";
constexpr char kTooLong[] = "{\"id\":0,\"ok\":false,\"error\":\"request too long\"}\n";

int s_port = kDefaultPort;
std::atomic<int> s_listen{kPlatformNoSocket};
std::atomic<int> s_client{kPlatformNoSocket};  // a connection open now, if any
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

// ---- Connection thread -----------------------------------------------------
//
// One thread serves every connection at once, waiting on all of them: a
// client that connects and sends nothing (or reads its reply slowly) holds
// no one else up. Each connection reads its line, waits its turn for the
// emulation thread (one request is posted at a time; pings are answered at
// once), sends its reply without blocking, then ends its sending side and
// reads what the client still sends until it closes (at most kDrainMs), so
// that unread input never turns the close into a reset that loses the reply.

constexpr size_t kMaxConnections = 256;  // more wait in the listen backlog
constexpr uint64_t kDrainMs = 2000;
constexpr int kWaitTickMs = 100;

enum class Phase { reading, queued, serving, sending, draining, closed };

struct Connection {
  int socket = kPlatformNoSocket;
  Phase phase = Phase::reading;
  char buf[kLineCapacity];
  size_t used = 0;
  std::string line;
  std::string reply;
  size_t sent = 0;
  uint64_t deadline = 0;    // reading: the line deadline; sending: the send limit; draining: the drain limit
  uint64_t send_start = 0;
  uint64_t queued_at = 0;   // order of the requests waiting for the emulation thread
  bool served = false;      // its reply came from the emulation thread
};

std::atomic<int> s_wake{-1};  // signalled when a reply is ready and at shutdown

void start_sending(Connection& c, std::string reply, uint64_t now) {
  c.reply = std::move(reply);
  c.sent = 0;
  c.send_start = now;
  c.deadline = now + kSendLimitMs;
  c.phase = Phase::sending;
}

void start_draining(Connection& c, uint64_t now) {
  platform_socket_shutdown_send(c.socket);
  c.deadline = now + kDrainMs;
  c.phase = Phase::draining;
}

void finish_send(Connection& c, uint64_t now) {
  s_tcp_send_stall_ms.fetch_add(now - c.send_start, std::memory_order_relaxed);
  if (c.served) s_connections_done.fetch_add(1, std::memory_order_release);
  start_draining(c, now);
}

// Reads what has arrived: a whole line, a line too long, or the end.
void read_some(Connection& c, uint64_t now, uint64_t* order) {
  const long n = platform_socket_recv_nowait(c.socket, c.buf + c.used, sizeof c.buf - c.used);
  if (n == kPlatformSocketAgain) return;
  if (n <= 0) {  // closed early or failed: no reply
    c.phase = Phase::closed;
    return;
  }
  const size_t before = c.used;
  c.used += static_cast<size_t>(n);
  if (const void* nl = memchr(c.buf + before, '\n', c.used - before)) {
    size_t len = static_cast<size_t>(static_cast<const char*>(nl) - c.buf);
    if (len > 0 && c.buf[len - 1] == '\r') --len;
    c.line.assign(c.buf, len);
    if (s_line_is_ping(c.line.c_str())) {
      start_sending(c, kPong, now);
    } else if (c.line.empty()) {
      start_draining(c, now);  // an empty line has an empty reply
    } else {
      c.phase = Phase::queued;
      c.queued_at = ++*order;
    }
    return;
  }
  if (c.used >= kLineCapacity) start_sending(c, kTooLong, now);
}

void send_some(Connection& c, uint64_t now) {
  while (c.sent < c.reply.size()) {
    const size_t chunk = c.reply.size() - c.sent < kSendChunk ? c.reply.size() - c.sent : kSendChunk;
    const long n = platform_socket_send_nowait(c.socket, c.reply.data() + c.sent, chunk);
    if (n == kPlatformSocketAgain) return;
    if (n <= 0) break;  // the rest is dropped
    c.sent += static_cast<size_t>(n);
  }
  finish_send(c, now);
}

void drain_some(Connection& c) {
  char sink[4096];
  for (;;) {
    const long n = platform_socket_recv_nowait(c.socket, sink, sizeof sink);
    if (n == kPlatformSocketAgain) return;
    if (n <= 0) break;
  }
  c.phase = Phase::closed;
}

// The one request handed to the emulation thread.
struct InFlight {
  Connection* conn = nullptr;
  uint64_t seq = 0;
  uint64_t posted_at = 0;
};

void post_request(InFlight& f, Connection& c, uint64_t now) {
  std::lock_guard<std::mutex> lock(s_io_mutex);
  f.conn = &c;
  f.seq = ++s_io_seq;
  f.posted_at = now;
  s_io_req = c.line;
  s_io_state = IoState::posted;
  s_io_posted.store(true, std::memory_order_release);
  c.phase = Phase::serving;
}

// The reply when it is ready; the busy reply once the wait is over or the
// server stops (the request is then withdrawn: when not taken yet it never
// runs, and a running handler finds its number stale and drops its reply).
bool take_reply(InFlight& f, uint64_t now, std::string& reply) {
  const uint64_t limit = static_cast<uint64_t>(s_wait_timeouts.load(std::memory_order_relaxed)) *
                         static_cast<uint64_t>(s_wait_tick_ms.load(std::memory_order_relaxed));
  std::lock_guard<std::mutex> lock(s_io_mutex);
  if (s_io_state == IoState::done && s_io_seq == f.seq) {
    reply.swap(s_io_reply);
    s_io_reply.clear();
  } else if (now - f.posted_at >= limit || !s_io_running.load(std::memory_order_relaxed)) {
    reply = kBusy;
  } else {
    return false;
  }
  s_io_state = IoState::idle;
  s_io_posted.store(false, std::memory_order_relaxed);
  return true;
}

void io_thread_main() {
  pthread_setname_np(pthread_self(), "psx-dbg-io");
  const int listen = s_listen.load(std::memory_order_relaxed);
  platform_socket_set_nonblocking(listen);
  std::vector<std::unique_ptr<Connection>> conns;
  std::vector<PlatformSocketWait> waits;
  InFlight flight;
  uint64_t order = 0;
  while (s_io_running.load(std::memory_order_relaxed)) {
    uint64_t now = psx_host_mono_ms();
    // The reply of the request in flight, or the next request.
    if (flight.conn) {
      std::string reply;
      if (take_reply(flight, now, reply)) {
        flight.conn->served = true;
        start_sending(*flight.conn, std::move(reply), now);
        send_some(*flight.conn, now);
        flight.conn = nullptr;
      }
    }
    if (!flight.conn) {
      Connection* next = nullptr;
      for (auto& c : conns)
        if (c->phase == Phase::queued && (!next || c->queued_at < next->queued_at)) next = c.get();
      if (next) post_request(flight, *next, now);
    }
    // Wait for the sockets, the wake channel or the nearest deadline.
    uint64_t nearest = now + kWaitTickMs;
    waits.clear();
    waits.push_back({});
    waits.back().socket = s_wake.load(std::memory_order_relaxed);
    waits.back().want_read = true;
    const bool accepting = conns.size() < kMaxConnections;
    waits.push_back({});
    waits.back().socket = accepting ? listen : kPlatformNoSocket;
    waits.back().want_read = accepting;
    for (auto& c : conns) {
      PlatformSocketWait w;
      w.socket = c->socket;
      w.want_read = c->phase == Phase::reading || c->phase == Phase::draining;
      w.want_write = c->phase == Phase::sending;
      if (!w.want_read && !w.want_write) w.socket = kPlatformNoSocket;  // waiting for its turn
      else if (c->deadline < nearest) nearest = c->deadline;
      waits.push_back(w);
    }
    const int timeout = nearest > now ? static_cast<int>(nearest - now) : 0;
    if (platform_socket_wait(waits.data(), waits.size(), timeout) < 0) psx_host_sleep_ms(5);
    if (!s_io_running.load(std::memory_order_relaxed)) break;
    now = psx_host_mono_ms();
    if (waits[0].readable) platform_wake_clear(s_wake.load(std::memory_order_relaxed));
    for (size_t i = 0; i < conns.size(); ++i) {
      Connection& c = *conns[i];
      const PlatformSocketWait& w = waits[i + 2];
      if (c.phase == Phase::reading && w.readable) read_some(c, now, &order);
      else if (c.phase == Phase::sending && w.writable) send_some(c, now);
      else if (c.phase == Phase::draining && w.readable) drain_some(c);
      if (c.phase == Phase::sending && c.sent < c.reply.size() && now > c.deadline) finish_send(c, now);
      // A client that sends nothing within the deadline is dropped without a
      // reply; a drain that does not end is cut off.
      if ((c.phase == Phase::reading || c.phase == Phase::draining) && now > c.deadline) c.phase = Phase::closed;
    }
    for (auto it = conns.begin(); it != conns.end();) {
      if ((*it)->phase == Phase::closed) {
        platform_socket_close((*it)->socket);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    if (accepting && waits[1].readable) {
      const uint64_t line_ms = static_cast<uint64_t>(s_line_deadline_ms.load(std::memory_order_relaxed));
      while (conns.size() < kMaxConnections) {
        const int c = platform_tcp_accept(listen);
        if (c == kPlatformNoSocket) break;
        auto conn = std::make_unique<Connection>();
        conn->socket = c;
        conn->deadline = now + line_ms;
        conns.push_back(std::move(conn));
      }
    }
    // "Connected" while any client is (the watchpoint checks report only then).
    s_client.store(conns.empty() ? kPlatformNoSocket : conns.front()->socket, std::memory_order_relaxed);
  }
  // Stopping: the request in flight gets the busy reply if the socket takes
  // it now; every connection is closed.
  if (flight.conn) {
    platform_socket_send_nowait(flight.conn->socket, kBusy, sizeof kBusy - 1);
    std::lock_guard<std::mutex> lock(s_io_mutex);
    s_io_state = IoState::idle;
    s_io_posted.store(false, std::memory_order_relaxed);
  }
  s_client.store(kPlatformNoSocket, std::memory_order_relaxed);
  for (auto& c : conns) platform_socket_close(c->socket);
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
  if (s_wake.load() < 0) s_wake.store(platform_wake_create());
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
      platform_wake_signal(s_wake.load(std::memory_order_relaxed));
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
  // The connection thread wakes, sends the busy reply to a request still in
  // flight and closes its connections.
  platform_socket_shutdown(l);
  platform_wake_signal(s_wake.load());
  if (s_io_thread.joinable()) {
    if (s_io_thread.get_id() == std::this_thread::get_id()) s_io_thread.detach();
    else s_io_thread.join();
  }
  platform_socket_close(l);
  platform_wake_close(s_wake.exchange(-1));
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
