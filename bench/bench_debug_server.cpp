// The debug server over real loopback connections, with a thread polling as
// the emulation loop does. Bounded: each case runs a fixed number of requests.
//   ping / frame: per-request latency (p50 and p99 as counters, in ms)
//   sustained: 1,000 requests a second for 10 s; errors and descriptor growth
//   idle_poll: debug_server_poll with nothing posted
//   read_ram_2mib: one 2 MiB read_ram round trip
//   record_frame: the per-frame recorder with the display ring on (a 320 x 240
//     display: history record, crop and VRAM copy)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_server.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "runtime/core/memory.h"
#include "runtime/machine/machine.h"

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
