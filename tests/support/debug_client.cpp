#include "tests/support/debug_client.h"

#include "platform/host_clock.h"
#include "platform/loopback_socket.h"

namespace test_support {

int free_loopback_port() {
  const int holder = platform_tcp_listen_loopback(0, 1, nullptr);
  const int port = platform_socket_local_port(holder);
  platform_socket_close(holder);
  return port;
}

std::string debug_port_ask(int port, const std::string& line, const std::function<bool()>& give_up) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (give_up && give_up()) return "";
    const int s = platform_tcp_connect_loopback(port);
    if (s < 0) {
      psx_host_sleep_ms(20);
      continue;
    }
    platform_socket_set_timeouts(s, 20000, 5000);
    platform_socket_send(s, line.data(), line.size());
    std::string reply;
    char buf[4096];
    for (long n; (n = platform_socket_recv(s, buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
    platform_socket_close(s);
    return reply;
  }
  return "";
}

}  // namespace test_support
