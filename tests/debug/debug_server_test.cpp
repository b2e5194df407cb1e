// The debug server against a real TCP client on a loopback port, with the
// test thread polling in place of the emulation loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "platform/host_clock.h"
#include "platform/loopback_socket.h"
#include "runtime/core/hooks.h"
#include "runtime/core/display_info.h"
#include "runtime/gpu/gpu.h"
#include "runtime/core/memory.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

using nlohmann::json;

namespace {

int free_port() {
  int s = platform_tcp_listen_loopback(0, 1, nullptr);
  int port = platform_socket_local_port(s);
  platform_socket_close(s);
  return port;
}

// Sends `request` as is and reads until the server closes the connection.
std::string exchange(int port, const std::string& request) {
  int s = platform_tcp_connect_loopback(port);
  if (s < 0) return "<connect failed>";
  platform_socket_set_timeouts(s, 10000, 10000);
  if (!request.empty()) platform_socket_send(s, request.data(), request.size());
  std::string reply;
  char buf[65536];
  for (long n; (n = platform_socket_recv(s, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  platform_socket_close(s);
  return reply;
}

class DebugServerTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&cpu_);
    debug_server_set_cpu(&cpu_);
    port_ = free_port();
    // Generous under a loaded test run; the busy and silent-client cases
    // shorten it themselves.
    debug_server_set_wait_for_tests(40, 250, 5000);
    debug_server_init(port_);
    int listening = 0;
    debug_server_get_status(&listening, nullptr, nullptr);
    ASSERT_EQ(listening, 1);
  }
  void TearDown() override {
    debug_server_shutdown();
    debug_server_set_wait_for_tests(0, 0, 0);
    debug_server_set_cpu(nullptr);
  }
  // One request from a client thread while this thread polls as the
  // emulation loop does.
  std::string request(const std::string& line) {
    auto reply = std::async(std::launch::async, [this, line] { return exchange(port_, line); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      debug_server_poll();
      psx_host_sleep_micros(200);
    }
    return reply.get();
  }
  // The reply's one line, parsed (and checked to be JSON).
  json command(const std::string& line) {
    std::string r = request(line + "\n");
    EXPECT_FALSE(r.empty()) << line;
    EXPECT_EQ(r.back(), '\n') << r;
    json j = json::parse(r, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r;
    return j;
  }
  CPUState cpu_{};
  int port_ = 0;
};

TEST_F(DebugServerTcp, PingIsAnsweredOnTheConnectionThreadOnlyForTheCommandPing) {
  // No poll runs: the connection thread answers by itself.
  for (const char* line : {"{\"cmd\":\"ping\",\"id\":5}\n", "ping\r\n"}) {
    json j = json::parse(exchange(port_, line));
    EXPECT_EQ(j, json::parse(R"({"id":0,"ok":true,"pong":true,"io_thread":true})")) << line;
  }
  // The quoted word elsewhere in a request is not a ping: the command runs.
  json j = command(R"({"cmd":"frame","id":4,"note":"ping"})");
  EXPECT_EQ(j["id"], 4);
  EXPECT_EQ(j["ok"], true);
  EXPECT_TRUE(j.contains("frame"));
  EXPECT_FALSE(j.contains("pong"));
}

TEST_F(DebugServerTcp, RequestsAreParsedAndDispatchedByName) {
  struct Case {
    const char* line;
    int id;
    bool ok;
  } cases[] = {
      {R"({"id":3,"cmd":"frame"})", 3, true},
      {R"({"cmd":"frame","id":"3"})", 3, true},
      {R"({"cmd":"frame"})", 0, true},
      {"frame", 0, true},
      {"frame   \r", 0, true},
      {R"({"id":9,"cmd":"no_such_command"})", 9, false},
      {R"({"id":1,"cmd":"frameframeframeframeframeframeframeframeframeframeframeframeframeframe"})", 1, false},
  };
  for (const Case& c : cases) {
    json j = command(c.line);
    EXPECT_EQ(j["id"], c.id) << c.line;
    EXPECT_EQ(j["ok"], c.ok) << c.line;
    if (!c.ok) {
      EXPECT_EQ(j["error"], "unknown command") << c.line;
    }
  }
}

TEST_F(DebugServerTcp, HostileLinesAreRefusedOrDroppedWithoutRunning) {
  // Over-long: refused, nothing runs (a write_ram that would change RAM).
  psx_write_byte(0x80001000u, 0x11);
  std::string big = R"({"cmd":"write_ram","addr":"0x80001000","val":"0x22","pad":")" + std::string(9000, 'x') + "\"}\n";
  std::string r = request(big);
  EXPECT_EQ(r, "{\"id\":0,\"ok\":false,\"error\":\"request too long\"}\n");
  EXPECT_EQ(psx_read_byte(0x80001000u) & 0xFF, 0x11u);
  // A line of exactly 8,191 characters is still accepted.
  std::string edge = R"({"cmd":"frame","id":8,"pad":")";
  edge += std::string(8191 - edge.size() - 2, 'y') + "\"}";
  ASSERT_EQ(edge.size(), 8191u);
  EXPECT_EQ(command(edge)["id"], 8);
  // An empty line: no reply at all.
  EXPECT_EQ(request("\n"), "");
  // A client that closes early gets nothing and the next one is served.
  {
    int s = platform_tcp_connect_loopback(port_);
    platform_socket_send(s, "{\"cmd\":", 7);
    platform_socket_close(s);
  }
  EXPECT_EQ(command("frame")["ok"], true);
  // Malformed JSON reads by key search: no cmd key means the line is the name.
  EXPECT_EQ(command("{{{\"id\":2")["error"], "unknown command");
}

TEST_F(DebugServerTcp, ASilentClientIsDroppedAfterTheLineDeadlineAndDoesNotBlockTheNext) {
  debug_server_set_wait_for_tests(40, 250, 500);
  int silent = platform_tcp_connect_loopback(port_);
  ASSERT_GE(silent, 0);
  uint64_t start = psx_host_mono_ms();
  json j = command("frame");
  EXPECT_EQ(j["ok"], true);
  EXPECT_LT(psx_host_mono_ms() - start, 3000u);
  char c;
  EXPECT_EQ(platform_socket_recv(silent, &c, 1), 0);  // closed without a reply
  platform_socket_close(silent);
}

// Connections are served side by side: clients that connect and send
// nothing, send half a line or do not read a long reply hold up no one else
// (each used to hold the one connection thread for its whole deadline).
TEST_F(DebugServerTcp, IdleClientsDoNotDelayAnother) {
  std::vector<int> idle;
  for (int i = 0; i < 17; ++i) idle.push_back(platform_tcp_connect_loopback(port_));
  const int half = platform_tcp_connect_loopback(port_);
  platform_socket_send(half, "{\"cmd\":\"fr", 11);
  const int deaf = platform_tcp_connect_loopback(port_);
  const char big[] = "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":2097152}\n";
  platform_socket_send(deaf, big, sizeof big - 1);
  for (int i = 0; i < 3; ++i) {
    const uint64_t start = psx_host_mono_ms();
    const json j = command(R"({"cmd":"frame","id":7})");
    EXPECT_EQ(j["id"], 7);
    EXPECT_LT(psx_host_mono_ms() - start, 1000u) << "round " << i;
    // A ping is answered by the connection thread even while others wait.
    const uint64_t ping_start = psx_host_mono_ms();
    EXPECT_EQ(json::parse(exchange(port_, "{\"cmd\":\"ping\"}\n"))["pong"], true);
    EXPECT_LT(psx_host_mono_ms() - ping_start, 1000u);
  }
  for (int s : idle) platform_socket_close(s);
  platform_socket_close(half);
  platform_socket_close(deaf);
}

// A line longer than the server takes gets its "too long" reply even while
// the client is still sending: the rest is read and dropped before the close
// (closing with unread input would reset the connection and lose the reply).
TEST_F(DebugServerTcp, AnOverLongLineGetsItsReplyWhileTheClientStillSends) {
  const int s = platform_tcp_connect_loopback(port_);
  ASSERT_GE(s, 0);
  platform_socket_set_timeouts(s, 10000, 10000);
  // Sent in pieces over half a second: the server has answered long before
  // the client is done.
  const std::string junk(64 * 1024, 'x');
  size_t sent = 0;
  for (int piece = 0; piece < 10; ++piece) {
    const long n = platform_socket_send(s, junk.data(), junk.size());
    if (n <= 0) break;
    sent += size_t(n);
    psx_host_sleep_ms(50);
  }
  EXPECT_EQ(sent, 10 * junk.size()) << "the server reset the connection";
  std::string reply;
  char buf[4096];
  for (long n; (n = platform_socket_recv(s, buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
  platform_socket_close(s);
  EXPECT_EQ(reply, "{\"id\":0,\"ok\":false,\"error\":\"request too long\"}\n");
}

TEST_F(DebugServerTcp, AStalledLoopGetsTheBusyReplyAndItsLateReplyReachesNoOne) {
  debug_server_set_wait_for_tests(3, 100, 5000);
  // Nobody polls: the request is withdrawn after the (shortened) wait.
  std::string r = exchange(port_, "{\"cmd\":\"frame\",\"id\":1}\n");
  EXPECT_EQ(r, "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n");
  // The withdrawn request does not run later and answer the next client.
  debug_server_poll();
  debug_server_set_wait_for_tests(40, 250, 5000);
  json j = command(R"({"cmd":"frame","id":2})");
  EXPECT_EQ(j["id"], 2);
}

TEST_F(DebugServerTcp, AClientThatDoesNotReadDoesNotHoldUpThePoll) {
  // A 4 MiB reply to a client that never reads: the send blocks on the
  // connection thread, not in the emulation thread's poll.
  int s = platform_tcp_connect_loopback(port_);
  const char line[] = "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":2097152}\n";
  platform_socket_send(s, line, sizeof line - 1);
  uint64_t deadline = psx_host_mono_ms() + 500;
  while (psx_host_mono_ms() < deadline) debug_server_poll();  // runs the request
  uint64_t worst = 0;
  for (int i = 0; i < 1000; ++i) {
    uint64_t t0 = psx_host_perf_counter();
    debug_server_poll();
    uint64_t dt = psx_host_perf_counter() - t0;
    if (dt > worst) worst = dt;
  }
  EXPECT_LT(worst, 1000000u) << "ns";
  platform_socket_close(s);
}

TEST(DebugServerLifecycle, BindFailureIsReportedAndShutdownIsSafeWithoutAStart) {
  debug_server_shutdown();
  int holder = platform_tcp_listen_loopback(0, 1, nullptr);
  int port = platform_socket_local_port(holder);
  debug_server_init(port);
  int listening = -1, p = 0, err = 0;
  debug_server_get_status(&listening, &p, &err);
  EXPECT_EQ(listening, 0);
  EXPECT_EQ(p, port);
  EXPECT_NE(err, 0);
  debug_server_get_status(nullptr, nullptr, nullptr);
  debug_server_poll();
  debug_server_shutdown();
  platform_socket_close(holder);
}

// ---- Commands (the test thread polls) -------------------------------------

TEST_F(DebugServerTcp, MemoryCommandsGoThroughTheMemoryMap) {
  std::vector<uint8_t> bin = test_support::guest_binary("hello");
  ASSERT_GE(bin.size(), 64u);
  for (size_t i = 0; i < 64; ++i) psx_write_byte(0x80010000u + static_cast<uint32_t>(i), bin[i]);
  json j = command(R"({"cmd":"read_ram","id":7,"addr":"0x80010000","len":64})");
  std::string hex;
  char pair[3];
  for (size_t i = 0; i < 64; ++i) {
    snprintf(pair, sizeof pair, "%02x", bin[i]);
    hex += pair;
  }
  EXPECT_EQ(j["hex"], hex);
  EXPECT_EQ(j["addr"], "0x80010000");
  // The bare number reads as the same address; "dump_ram" is the same command.
  EXPECT_EQ(command(R"({"cmd":"dump_ram","addr":2147549184,"len":64})")["hex"], hex);
  // Lengths are clamped, never trusted.
  EXPECT_EQ(command(R"({"cmd":"read_ram","addr":"0x80010000","len":0})")["len"], 1);
  EXPECT_EQ(command(R"({"cmd":"read_ram","addr":"0x80010000","len":3000000})")["len"], 2097152);
  EXPECT_EQ(command(R"({"cmd":"read_ram","addr":"0x80010000","len":-5})")["len"], 1);
  EXPECT_EQ(command(R"({"cmd":"read_ram"})")["error"], "missing addr");
  // write_ram stores the low byte of val.
  EXPECT_EQ(command(R"({"cmd":"write_ram","addr":"0x80020000","val":"1FF"})")["ok"], true);
  EXPECT_EQ(psx_read_byte(0x80020000u) & 0xFF, 0xFFu);
  EXPECT_EQ(command(R"({"cmd":"write_ram","addr":"0x80020000"})")["error"], "missing val");
  // mem_words: words through the map, count clamped to 256.
  psx_write_word(0x80030000u, 0xDEADBEEFu);
  json w = command(R"({"cmd":"mem_words","addr":"0x80030000","count":300})");
  ASSERT_EQ(w["words"].size(), 256u);
  EXPECT_EQ(w["words"][0], "0xDEADBEEF");
  EXPECT_EQ(command(R"({"cmd":"mem_words","addr":"0x80030000","count":-1})")["words"].size(), 1u);
}

TEST_F(DebugServerTcp, RegistersAreThoseOfTheRegisteredContext) {
  cpu_.gpr[31] = 0x80012345u;
  cpu_.pc = 0x80010010u;
  json j = command(R"({"cmd":"get_registers","id":1})");
  ASSERT_EQ(j["gpr"].size(), 32u);
  EXPECT_EQ(j["gpr"][31], "0x80012345");
  EXPECT_EQ(j["pc"], "0x80010010");
  EXPECT_EQ(debug_guest_ra(), 0x80012345u);
  debug_server_set_cpu(nullptr);
  EXPECT_EQ(command(R"({"cmd":"get_registers"})")["error"], "no cpu");
  EXPECT_EQ(debug_guest_ra(), 0u);
}

TEST_F(DebugServerTcp, InputOverridesAndRoutesPlayOncePerPadSample) {
  command(R"({"cmd":"press","buttons":16,"frames":3})");
  EXPECT_EQ(debug_server_get_input_override(), 16);
  EXPECT_EQ(debug_server_get_input_override(), 16);
  EXPECT_EQ(debug_server_get_input_override(), 16);
  EXPECT_EQ(debug_server_get_input_override(), -1);
  // set_input reads hex text; a bare number becomes its hex form.
  command(R"({"cmd":"set_input","buttons":"64"})");
  EXPECT_EQ(debug_server_get_input_override(), 0x64);
  command(R"({"cmd":"set_input","buttons":64})");
  EXPECT_EQ(debug_server_get_input_override(), 0x40);
  command(R"({"cmd":"press","buttons":1,"lx":300})");
  uint32_t axes = 0;
  EXPECT_EQ(debug_server_get_axis_override(&axes), 1);
  EXPECT_EQ(axes, 0x808080FFu);
  command("clear_input");
  EXPECT_EQ(debug_server_get_input_override(), -1);
  EXPECT_EQ(debug_server_get_axis_override(&axes), 0);

  struct Refusal {
    const char* line;
    const char* error;
  } refusals[] = {
      {R"({"cmd":"input_route_start"})", "input route is empty"},
      {R"({"cmd":"input_route_append","frames":0,"buttons":1})", "frames must be positive"},
      {R"({"cmd":"input_route_append","frames":1,"buttons":65536})", "buttons must be a 16-bit pad word"},
      {R"({"cmd":"input_route_append","frames":1})", "buttons must be a 16-bit pad word"},
      {R"({"cmd":"press"})", "missing buttons"},
      {R"({"cmd":"set_input"})", "missing buttons"},
  };
  command("input_route_clear");
  for (const Refusal& r : refusals) EXPECT_EQ(command(r.line)["error"], r.error) << r.line;

  EXPECT_EQ(command(R"({"cmd":"input_route_append","frames":2,"buttons":16})")["steps"], 1);
  EXPECT_EQ(command(R"({"cmd":"input_route_append","frames":1,"buttons":64})")["steps"], 2);
  command(R"({"cmd":"press","buttons":1,"frames":0})");
  EXPECT_EQ(command("input_route_start")["steps"], 2);
  EXPECT_EQ(command(R"({"cmd":"input_route_append","frames":1,"buttons":1})")["error"], "input route is active");
  EXPECT_EQ(debug_server_get_input_override(), 0x10);
  EXPECT_EQ(debug_server_get_input_override(), 0x10);
  EXPECT_EQ(debug_server_get_input_override(), 0x40);
  EXPECT_EQ(debug_server_get_input_override(), -1);  // the start cleared the press
  EXPECT_EQ(command("input_route_status")["active"], false);
  json pad = command("pad_status");
  EXPECT_TRUE(pad.contains("slot0"));
  EXPECT_EQ(pad["override"], -1);
}

TEST_F(DebugServerTcp, InputRouteHoldsAtMost4096Steps) {
  command("input_route_clear");
  // The handler path without a socket per step.
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(json::parse(debug_server_execute(R"({"cmd":"input_route_append","frames":1,"buttons":1})"))["steps"],
              i + 1);
  EXPECT_EQ(command(R"({"cmd":"input_route_append","frames":1,"buttons":1})")["error"], "input route is full");
  command("input_route_clear");
}

TEST_F(DebugServerTcp, FrameHistoryIsEmptyUntilFramesAreRecorded) {
  uint64_t saved = s_frame_count;
  s_frame_count = 0;
  json h = command("history");
  EXPECT_EQ(h, json::parse(R"({"id":0,"ok":true,"count":0,"oldest":0,"newest":0})"));
  EXPECT_EQ(command(R"({"cmd":"get_frame","frame":0})")["error"], "frame not in buffer");
  json range = command(R"({"cmd":"frame_range","start":0,"end":2})");
  ASSERT_EQ(range["frames"].size(), 3u);
  EXPECT_EQ(range["frames"][2]["available"], false);
  json ts = command(R"({"cmd":"frame_timeseries","start":0,"end":2})");
  EXPECT_EQ(ts["ts"], json::parse("[null,null,null]"));
  EXPECT_EQ(command("frame_fingerprint")["total"], 0);

  // Recorded frames: snapshot bytes and registers come along.
  psx_write_word(0x80100064u, 0xA1B2C3D4u);
  EXPECT_EQ(command(R"({"cmd":"set_snapshot","slot":4,"addr":"0x80100000"})")["error"], "invalid slot (0-3)");
  EXPECT_EQ(command(R"({"cmd":"set_snapshot","slot":2,"addr":"0x80100000"})")["ok"], true);
  EXPECT_EQ(command("get_snapshots")["snapshots"][2]["active"], 1);
  cpu_.gpr[4] = 0x1234u;
  debug_server_record_frame();
  debug_server_record_frame();
  EXPECT_EQ(command("frame")["frame"], 2);
  json f = command(R"({"cmd":"get_frame","frame":1})");
  EXPECT_EQ(f["frame"], 1);
  EXPECT_EQ(f["gpr"][4], "0x00001234");
  EXPECT_EQ(command(R"({"cmd":"read_frame_ram","frame":1,"addr":"0x80100064","len":4})")["hex"], "d4c3b2a1");
  EXPECT_EQ(command(R"({"cmd":"read_frame_ram","frame":1,"addr":"0x80100064","len":28})")["len"], 28);
  EXPECT_EQ(command(R"({"cmd":"read_frame_ram","frame":1,"addr":"0x80100064","len":29})")["error"],
            "address not in any snapshot region for this frame");
  // Near the top of the address space the region test must not wrap.
  EXPECT_EQ(command(R"({"cmd":"read_frame_ram","frame":1,"addr":"0xFFFFFFF0","len":128})")["error"],
            "address not in any snapshot region for this frame");
  json fp = command(R"({"cmd":"frame_fingerprint","count":5})");
  EXPECT_EQ(fp["total"], 2);
  ASSERT_EQ(fp["entries"].size(), 2u);
  EXPECT_EQ(fp["entries"][1]["frame"], 2);
  EXPECT_EQ(command(R"({"cmd":"frame_range","start":10,"end":209})")["error"], "max 200 frames per request");
  EXPECT_EQ(command(R"({"cmd":"frame_range","start":10,"end":5})")["frames"].size(), 0u);
  EXPECT_EQ(command("first_failure")["message"], "no failures found");
  EXPECT_EQ(command("pause")["ok"], false);
  command(R"({"cmd":"set_snapshot","slot":2,"addr":0})");
  s_frame_count = saved;
}

TEST_F(DebugServerTcp, GpuStateAndVramPeekReadTheGpu) {
  json g = command(R"({"cmd":"gpu_state","id":6})");
  EXPECT_EQ(g["id"], 6);
  EXPECT_EQ(g["gpustat"], [] {
    char t[16];
    snprintf(t, sizeof t, "0x%08X", gpu_read_gpustat());
    return std::string(t);
  }());
  EXPECT_EQ(g["ws"]["squash"].size(), 2u);
  EXPECT_EQ(g["ws"]["aspect_cone"]["queue_highwater"].size(), 3u);

  uint16_t* vram = gpu_get_vram();
  ASSERT_NE(vram, nullptr);
  vram[10 * 1024 + 20] = 0x7C1F;
  vram[10 * 1024 + 21] = 0x03E0;
  json v = command(R"({"cmd":"vram_peek","x":20,"y":10,"w":2})");
  EXPECT_EQ(v["hex"], "7c1f03e0");
  // Sizes are clamped; pixels outside VRAM read as 0, also near the int limits.
  EXPECT_EQ(command(R"({"cmd":"vram_peek","w":1000,"h":0})")["hex"].get<std::string>().size(), 128u * 4);
  EXPECT_EQ(command(R"({"cmd":"vram_peek","x":2147483647,"y":-5,"w":2,"h":1})")["hex"], "00000000");
  EXPECT_EQ(command(R"({"cmd":"vram_peek","x":1023,"y":511,"w":2,"h":1})")["hex"].get<std::string>().substr(4), "0000");
  json q = command("get_quads");
  EXPECT_EQ(q["count"], q["quads"].size());
  EXPECT_TRUE(command("gpu_opcodes")["opcodes"].is_object());
  EXPECT_TRUE(command("gpu_ring_stats")["capacity"].is_number());
}

TEST_F(DebugServerTcp, ScreenshotsAreTheDisplayedPixelsBelowTheOutputFolder) {
  const std::filesystem::path dir = test_support::temp_dir();
  debug_server_set_output_dir(dir);
  // 320 x 240, 15-bit, from VRAM (0, 0).
  for (uint32_t gp1 : {0x03000000u, 0x08000001u, 0x05000000u, 0x06C60260u, 0x07040010u})
    psx_write_word(0x1F801814u, gp1);
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  ASSERT_FALSE(d.disabled);
  ASSERT_GT(d.width, 0);
  ASSERT_GT(d.height, 0);
  uint16_t* vram = gpu_get_vram();
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) vram[y * 1024 + x] = static_cast<uint16_t>((x * 7 + y * 13) & 0x7FFF);
  vram[0] = 0x001F;  // pure red

  const std::string file = (dir / "shots" / "a.png").string();
  std::filesystem::create_directories(dir / "shots");
  json j = command(R"({"cmd":"screenshot_file","id":2,"path":"shots/a.png"})");
  ASSERT_EQ(j["ok"], true) << j.dump();
  EXPECT_EQ(j["path"], "shots/a.png");
  EXPECT_EQ(j["width"], std::min(d.width, 640));
  int w = 0, h = 0, n = 0;
  uint8_t* px = stbi_load(file.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << file;
  EXPECT_EQ(w, j["width"].get<int>());
  EXPECT_EQ(h, j["height"].get<int>());
  int mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t r, g, b;
      gpu_display_pixel_rgb(&d, x, y, &r, &g, &b);
      const uint8_t* p = px + (y * w + x) * 3;
      mismatches += p[0] != r || p[1] != g || p[2] != b;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(px[0], 200);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);
  stbi_image_free(px);

  // Names outside the output folder are refused and nothing is written.
  for (const char* bad : {"/tmp/x.png", "../x.png", "a/../../x.png", "a\\\\b.png", "./x.png", "a//b.png", ""}) {
    std::string req = std::string(R"({"cmd":"screenshot_file","path":")") + bad + "\"}";
    json r = command(req);
    EXPECT_EQ(r["ok"], false) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "x.png"));
  // A folder that is not there: the write fails and says so.
  EXPECT_EQ(command(R"({"cmd":"screenshot_file","path":"missing/b.png"})")["error"], "png encode failed");
  debug_server_set_output_dir(".");
}

// A symbolic link below the output folder (a folder or the named file
// itself) is never followed by a command that writes a file: the name is
// refused and nothing is written where the link points.
TEST_F(DebugServerTcp, FileWritingCommandsDoNotFollowLinksOutOfTheOutputFolder) {
  namespace fs = std::filesystem;
  const fs::path root = test_support::temp_dir(), dir = root / "out", outside = root / "outside";
  fs::create_directories(dir / "real");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir / "linkdir");
  fs::create_directory_symlink(outside, dir / "real" / "linkdir");
  fs::create_symlink(outside / "target", dir / "link.out");
  std::ofstream(outside / "target") << "keep";
  debug_server_set_output_dir(dir);
  const char* const kCommands[] = {"dirty_insn_dump_file", "dirty_block_dump_file", "screenshot_file",
                                   "screenshot_hires",     "audio_wav",             "dump_buffer",
                                   "overlay_fp_dump",      "event_ring_dump",       "display_ring_aux"};
  for (const char* cmd : kCommands) {
    for (const char* name : {"linkdir/f.out", "real/linkdir/f.out", "link.out"}) {
      SCOPED_TRACE(std::string(cmd) + " " + name);
      const json r =
          command(std::string(R"({"cmd":")") + cmd + R"(","id":3,"frame":0,"tap":0,"path":")" + name + "\"}");
      EXPECT_EQ(r["ok"], false);
      EXPECT_NE(r.dump().find("path refused"), std::string::npos) << r.dump();
    }
  }
  for (const char* name : {"linkdir", "real/linkdir"}) {
    const json r = command(std::string(R"({"cmd":"overlay_dump","id":4,"dir":")") + name + "\"}");
    EXPECT_EQ(r["error"], "path refused") << name;
  }
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(outside)) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"target"});
  std::ifstream in(outside / "target");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep");
  // A plain name in a real folder is still written.
  EXPECT_EQ(command(R"({"cmd":"event_ring_dump","id":5,"path":"real/ring.json"})")["ok"], true);
  EXPECT_TRUE(fs::exists(dir / "real" / "ring.json"));
  debug_server_set_output_dir(".");
}

TEST_F(DebugServerTcp, GteAndMdecStateAndTheVramHistories) {
  cpu_.cop2_ctrl[31] = 0x80001000u;
  cpu_.cop2_data[7] = 0x1234u;
  json g = command(R"({"cmd":"gte_state","id":3})");
  ASSERT_EQ(g["gte_ctrl"].size(), 32u);
  ASSERT_EQ(g["gte_data"].size(), 32u);
  EXPECT_EQ(g["gte_ctrl"][31], "0x80001000");
  EXPECT_EQ(g["gte_data"][7], "0x00001234");
  json m = command("mdec_state");
  EXPECT_EQ(m.size(), 2u + 21u + 1u);
  // An upload through GP0 shows in the upload history.
  for (uint32_t w : {0xA0000000u, 0x00020010u, 0x00010002u, 0x11112222u}) psx_write_word(0x1F801810u, w);
  json a = command("a0_history");
  ASSERT_GE(a["count"].get<int>(), 1);
  EXPECT_EQ(a["uploads"].size(), a["count"].get<size_t>());
  EXPECT_EQ(a["uploads"][0]["x"], 16);
  EXPECT_EQ(a["uploads"][0]["y"], 2);
  EXPECT_EQ(a["uploads"][0]["fw0"], "0x11112222");
  EXPECT_EQ(command("c0_history")["count"], 0);
  debug_server_set_cpu(nullptr);
  EXPECT_EQ(command("gte_state")["error"], "no cpu");
}

// ---- Readers and writers --------------------------------------------------

TEST(DebugRequestKeys, ReadersFollowTheKeySearchRules) {
  struct IntCase {
    const char* line;
    int expected;
  } ints[] = {
      {R"({"n":12})", 12},        {R"({"n": : 0x1F})", 31},   {R"({"n":"7"})", 7},
      {R"({"n":010})", 8},        {R"({"n":-4})", -4},        {R"({"n":x})", -99},
      {R"({"m":1})", -99},        {R"({"n":99999999999})", 2147483647},
      {R"({"n":-99999999999})", -2147483647 - 1},
  };
  for (const IntCase& c : ints) EXPECT_EQ(json_get_int(c.line, "n", -99), c.expected) << c.line;

  struct StrCase {
    const char* line;
    size_t cap;
    const char* expected;  // null: key absent
  } strs[] = {
      {R"({"s":"abc"})", 32, "abc"},
      {R"({"s":2147549184})", 32, "0x80010000"},
      {R"({"s":"80010000"})", 32, "80010000"},
      {R"({"s":,"t":1})", 32, ""},
      {R"({"s":tok en})", 32, "tok"},
      {R"({"s":"abcdefgh"})", 4, "abc"},
      {R"({"s":"a\"b"})", 32, "a\\"},
      {R"({"t":1})", 32, nullptr},
  };
  for (const StrCase& c : strs) {
    char out[64];
    const char* r = json_get_str(c.line, "s", out, c.cap);
    if (!c.expected)
      EXPECT_EQ(r, nullptr) << c.line;
    else
      EXPECT_STREQ(r, c.expected) << c.line;
  }
  uint32_t v = 0;
  EXPECT_TRUE(json_get_hex(R"({"a":"0X1F801814"})", "a", &v));
  EXPECT_EQ(v, 0x1F801814u);
}

TEST(DebugRequestKeys, EscapingCoversQuotesControlsAndTheCapacity) {
  char out[kJsonEscapeCapacity];
  json_escape_string(out, "a\t\"b\\");
  EXPECT_STREQ(out, "a\\u0009\\\"b\\\\");
  json_escape_string(out, nullptr);
  EXPECT_STREQ(out, "");
  std::string quotes(2000, '"');
  json_escape_string(out, quotes.c_str());
  EXPECT_EQ(strlen(out), 1022u);  // whole escapes only
}

// ---- Crash-trace records --------------------------------------------------

TEST(DebugCrashTrace, UnknownDispatchRingAndHistogram) {
  uint64_t base = crash_trace_unknown_seq_get();
  for (uint32_t i = 0; i < 70000; ++i) psx_unknown_dispatch_record(0x80200000u, 0x00200000u + 4 * (i % 3), i, 0, 0);
  EXPECT_EQ(crash_trace_unknown_seq_get(), base + 70000);
  UnknownDispatchEntry e{};
  uint64_t last = base + 69999;
  crash_trace_unknown_get(&e, static_cast<uint32_t>(last));
  EXPECT_EQ(e.seq, last);
  EXPECT_EQ(e.ra, 69999u);
  EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
  EXPECT_EQ(crash_trace_dispatch_ring_get(123), 0u);
  char buf[4096];
  int n = ce_profile_json(buf, sizeof buf);
  EXPECT_EQ(n, static_cast<int>(strlen(buf)));
  json p = json::parse(buf);
  EXPECT_EQ(p["cur_frame"], 4294967295u);
  EXPECT_TRUE(p["frames"].empty());
  char small[8];
  EXPECT_EQ(ce_profile_json(small, sizeof small), n);  // the length it needs
  EXPECT_EQ(strlen(small), 7u);
}

}  // namespace
