#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool set_timeout(int socket, int option, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

int platform_tcp_listen_loopback(int port, int backlog, int* error) {
  if (error) *error = 0;
  if (port < 0 || port > 65535) {
    if (error) *error = EINVAL;
    return kPlatformNoSocket;
  }
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    if (error) *error = errno;
    return kPlatformNoSocket;
  }
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback_address(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, backlog) != 0) {
    if (error) *error = errno;
    close(s);
    return kPlatformNoSocket;
  }
  return s;
}

int platform_socket_local_port(int socket) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int platform_tcp_accept(int listen_socket) {
  if (listen_socket < 0) return kPlatformNoSocket;
  for (;;) {
    int c = accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0 || errno != EINTR) return c < 0 ? kPlatformNoSocket : c;
  }
}

int platform_tcp_connect_loopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kPlatformNoSocket;
  sockaddr_in a = loopback_address(port);
  while (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno == EINTR) continue;
    close(s);
    return kPlatformNoSocket;
  }
  return s;
}

bool platform_socket_set_timeouts(int socket, int receive_ms, int send_ms) {
  return set_timeout(socket, SO_RCVTIMEO, receive_ms) && set_timeout(socket, SO_SNDTIMEO, send_ms);
}

long platform_socket_recv(int socket, void* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = recv(socket, buffer, capacity, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

long platform_socket_send(int socket, const void* data, size_t length) {
  for (;;) {
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void platform_socket_shutdown(int socket) {
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

void platform_socket_close(int socket) {
  if (socket >= 0) close(socket);
}
