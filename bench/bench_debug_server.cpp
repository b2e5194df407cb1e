// The debug server over real loopback connections, with a thread polling as
// the emulation loop does. Bounded: each case runs a fixed number of requests.
//   ping / frame: per-request latency (p50 and p99 as counters, in ms)
//   sustained: 1,000 requests a second for 10 s; errors and descriptor growth
//   idle_poll: debug_server_poll with nothing posted
//   read_ram_2mib: one 2 MiB read_ram round trip
//   record_frame: the per-frame recorder with the display ring on (a 320 x 240
//     display: history record, crop and VRAM copy)
//   guest_cost: an interpreted guest workload with no server, with the server
//     listening and idle, and under 100 device-inspection requests a second
//     (the polls come from the interpreter's block loop, as in a run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_hooks.h"
#include "debug/debug_server.h"
#include "machine/machine.h"
#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/scheduler.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"

namespace {

CPUState g_ctx{};
int g_port = 0;

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

long resident_kib() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    fclose(f);
  }
  return rss * 4;
}

// The server and a polling "emulation" thread for the whole benchmark run.
struct Server {
  std::atomic<bool> run{true};
  std::thread poller;
  long rss_before = 0, rss_after = 0;
  Server() {
    machine_reset(&g_ctx);
    debug_server_set_cpu(&g_ctx);
    int s = platform_tcp_listen_loopback(0, 1, nullptr);
    g_port = platform_socket_local_port(s);
    platform_socket_close(s);
    rss_before = resident_kib();
    debug_server_init(g_port);
    rss_after = resident_kib();
    poller = std::thread([this] {
      while (run.load(std::memory_order_relaxed)) debug_server_poll();
    });
  }
  ~Server() {
    run = false;
    poller.join();
    debug_server_shutdown();
  }
};

Server& server() {
  static Server s;
  return s;
}

bool request(const std::string& line, std::string* reply) {
  int s = platform_tcp_connect_loopback(g_port);
  if (s < 0) return false;
  platform_socket_set_timeouts(s, 10000, 10000);
  platform_socket_send(s, line.data(), line.size());
  reply->clear();
  char buf[65536];
  for (long n; (n = platform_socket_recv(s, buf, sizeof buf)) > 0;) reply->append(buf, size_t(n));
  platform_socket_close(s);
  return !reply->empty() && reply->find("\"ok\":true") != std::string::npos;
}

void latency(benchmark::State& state, const std::string& line) {
  server();
  std::vector<double> ms;
  std::string reply;
  int errors = 0;
  for (auto _ : state) {
    uint64_t t0 = psx_host_perf_counter();
    if (!request(line, &reply)) ++errors;
    ms.push_back(double(psx_host_perf_counter() - t0) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["errors"] = errors;
}

// ---- Cost to the guest ------------------------------------------------------------

constexpr uint32_t kGuestBase = 0x80010000u;

struct GuestImage {
  std::vector<uint8_t> bin;
  uint32_t exit_pc = 0;
};

const GuestImage& guest_image() {
  static GuestImage g = [] {
    GuestImage r;
    std::string err;
    if (!platform_read_file(std::string(TESSARIN_GUEST_DIR) + "/bench_mix.bin", r.bin, 1u << 21, &err)) return r;
    for (size_t i = 0; i + 4 <= r.bin.size(); i += 4) {
      uint32_t word;
      memcpy(&word, r.bin.data() + i, 4);
      if (word == 0x1000FFFFu) {  // crt0's exit spin
        r.exit_pc = kGuestBase + static_cast<uint32_t>(i);
        break;
      }
    }
    return r;
  }();
  return g;
}

bool run_guest_once(CPUState* ctx, const GuestImage& g) {
  machine_reset(ctx);
  ctx->cop0[12] = 0;
  memcpy(memory_get_ram_ptr() + (kGuestBase & 0x1FFFFFu), g.bin.data(), g.bin.size());
  dirty_ram_mark_executable_range(kGuestBase & 0x1FFFFFu, static_cast<uint32_t>(g.bin.size()));
  uint32_t pc = kGuestBase;
  for (int i = 0; i < 100000 && pc != g.exit_pc; i++) {
    if (!dirty_ram_dispatch(ctx, pc, g.exit_pc) || ctx->pc == 0) return false;
    g_psx_call_bail = 0;
    pc = ctx->pc;
  }
  return pc == g.exit_pc;
}

// Arg 0: no server; 1: listening and idle; 2: a client sends 100 requests a
// second, cycling through the device-inspection commands.
void BM_GuestCost(benchmark::State& state) {
  const GuestImage& g = guest_image();
  if (g.bin.empty() || !g.exit_pc) {
    state.SkipWithError("bench_mix.bin not built");
    return;
  }
  CPUState ctx{};
  const int mode = static_cast<int>(state.range(0));
  psx_hooks_reset();
  if (mode >= 1) {
    debug_install_hooks();
    int s = platform_tcp_listen_loopback(0, 1, nullptr);
    g_port = platform_socket_local_port(s);
    platform_socket_close(s);
    debug_server_set_cpu(&ctx);
    debug_server_init(g_port);
  }
  std::atomic<bool> client_run{mode == 2};
  std::atomic<int> served{0}, errors{0};
  std::thread client;
  if (mode == 2) {
    client = std::thread([&] {
      static const char* const kLines[] = {
          "{\"cmd\":\"irq_state\"}\n",   "{\"cmd\":\"timers_state\"}\n", "{\"cmd\":\"cdrom_state\"}\n",
          "{\"cmd\":\"dma_state\"}\n",   "{\"cmd\":\"sio_state\"}\n",    "{\"cmd\":\"spu_status\"}\n",
          "{\"cmd\":\"mc_status\"}\n",   "{\"cmd\":\"vblank_rate\"}\n",  "{\"cmd\":\"cdrom_trace_dump\",\"count\":16}\n",
          "{\"cmd\":\"spu_voices\"}\n"};
      std::string reply;
      const uint64_t start = psx_host_mono_ms();
      for (int i = 0; client_run.load(std::memory_order_relaxed); ++i) {
        while (psx_host_mono_ms() - start < uint64_t(i) * 10 && client_run.load(std::memory_order_relaxed))
          psx_host_sleep_micros(200);
        if (!client_run.load(std::memory_order_relaxed)) break;
        if (request(kLines[i % 10], &reply)) ++served;
        else ++errors;
      }
    });
  }
  uint64_t runs = 0;
  for (auto _ : state) {
    if (!run_guest_once(&ctx, g)) {
      state.SkipWithError("the workload did not reach its exit");
      break;
    }
    ++runs;
  }
  client_run = false;
  if (client.joinable()) client.join();
  if (mode >= 1) {
    debug_server_shutdown();
    debug_server_set_cpu(nullptr);
  }
  psx_hooks_reset();
  state.counters["requests_served"] = served.load();
  state.counters["request_errors"] = errors.load();
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_GuestCost)->Arg(0)->Arg(1)->Arg(2)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Ping(benchmark::State& state) { latency(state, "{\"cmd\":\"ping\",\"id\":1}\n"); }
BENCHMARK(BM_Ping)->Iterations(2000)->UseRealTime();

void BM_Frame(benchmark::State& state) { latency(state, "{\"cmd\":\"frame\",\"id\":1}\n"); }
BENCHMARK(BM_Frame)->Iterations(2000)->UseRealTime();

void BM_ReadRam2MiB(benchmark::State& state) {
  latency(state, "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":2097152}\n");
}
BENCHMARK(BM_ReadRam2MiB)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Sustained1000PerSecondFor10s(benchmark::State& state) {
  Server& s = server();
  std::string reply;
  for (auto _ : state) {
    int before = open_descriptors(), errors = 0;
    uint64_t start = psx_host_mono_ms();
    for (int i = 0; i < 10000; ++i) {
      // Paced to 1,000 a second.
      while (psx_host_mono_ms() - start < uint64_t(i)) psx_host_sleep_micros(100);
      if (!request("{\"cmd\":\"frame\",\"id\":1}\n", &reply)) ++errors;
    }
    state.counters["errors"] = errors;
    state.counters["fd_growth"] = open_descriptors() - before;
    state.counters["init_rss_growth_mib"] = double(s.rss_after - s.rss_before) / 1024.0;
  }
}
BENCHMARK(BM_Sustained1000PerSecondFor10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_IdlePoll(benchmark::State& state) {
  // Without the poller thread: a server that listens with nothing posted.
  for (auto _ : state) debug_server_poll();
}
BENCHMARK(BM_IdlePoll);

void BM_RecordFrame(benchmark::State& state) {
  server();
  for (uint32_t gp1 : {0x03000000u, 0x08000001u, 0x05000000u, 0x06C60260u, 0x07040010u})
    psx_write_word(0x1F801814u, gp1);
  debug_server_record_frame();  // the display ring's first allocation
  for (auto _ : state) debug_server_record_frame();
}
BENCHMARK(BM_RecordFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
