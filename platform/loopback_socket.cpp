#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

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

long platform_socket_recv_nowait(int socket, void* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = recv(socket, buffer, capacity, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kPlatformSocketAgain : -1;
  }
}

long platform_socket_send_nowait(int socket, const void* data, size_t length) {
  for (;;) {
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kPlatformSocketAgain : -1;
  }
}

void platform_socket_shutdown_send(int socket) {
  if (socket >= 0) shutdown(socket, SHUT_WR);
}

bool platform_socket_set_nonblocking(int socket) {
  const int flags = socket >= 0 ? fcntl(socket, F_GETFL) : -1;
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int platform_socket_wait(PlatformSocketWait* items, size_t count, int timeout_ms) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = items[i].socket;
    fds[i].events = short((items[i].want_read ? POLLIN : 0) | (items[i].want_write ? POLLOUT : 0));
    items[i].readable = items[i].writable = false;
  }
  int n;
  do {
    n = poll(fds.data(), nfds_t(count), timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n;
  for (size_t i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    const bool failed = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    items[i].readable = (r & POLLIN) != 0 || failed;
    items[i].writable = (r & POLLOUT) != 0 || failed;
  }
  return n;
}

int platform_wake_create(void) { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void platform_wake_signal(int wake) {
  if (wake < 0) return;
  const uint64_t one = 1;
  while (write(wake, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void platform_wake_clear(int wake) {
  if (wake < 0) return;
  uint64_t v;
  while (read(wake, &v, sizeof v) < 0 && errno == EINTR) {
  }
}

void platform_wake_close(int wake) {
  if (wake >= 0) close(wake);
}

void platform_socket_shutdown(int socket) {
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

void platform_socket_close(int socket) {
  if (socket >= 0) close(socket);
}
