#pragma once
// TCP on the loopback interface only, for the debug server and its clients.
// Sockets are plain descriptors; -1 is "no socket". Every socket is made
// close-on-exec, and sends never raise SIGPIPE (a client that leaves early
// must not end the program).
#include <cstddef>
#include <cstdint>

constexpr int kPlatformNoSocket = -1;

// A listening socket bound to 127.0.0.1:port (SO_REUSEADDR, the given
// backlog). Port 0 picks a free port (see platform_socket_local_port). On
// failure returns -1 and stores errno in *error (when not null).
int platform_tcp_listen_loopback(int port, int backlog, int* error);
// The port a socket is bound to, or 0.
int platform_socket_local_port(int socket);
// Waits for the next connection; -1 when the accept fails (also after
// platform_socket_shutdown from another thread).
int platform_tcp_accept(int listen_socket);
// A connection to 127.0.0.1:port, or -1 (tests and benchmarks).
int platform_tcp_connect_loopback(int port);
// Receive and send time-outs in milliseconds (0 = none).
bool platform_socket_set_timeouts(int socket, int receive_ms, int send_ms);
// Bytes received (>0), 0 when the peer closed, -1 on error or time-out.
long platform_socket_recv(int socket, void* buffer, size_t capacity);
// Bytes sent (>0) or -1; never raises SIGPIPE.
long platform_socket_send(int socket, const void* data, size_t length);
// Without waiting: bytes received (>0), 0 when the peer closed, -1 on error,
// kPlatformSocketAgain when nothing has arrived yet.
constexpr long kPlatformSocketAgain = -2;
long platform_socket_recv_nowait(int socket, void* buffer, size_t capacity);
// Without waiting: bytes sent (>0), -1 on error, kPlatformSocketAgain when
// the socket takes nothing now; never raises SIGPIPE.
long platform_socket_send_nowait(int socket, const void* data, size_t length);
// Ends the sending direction only: the peer reads the end of the data, and
// what it still sends can be read (and dropped) before the close.
void platform_socket_shutdown_send(int socket);
// Accepting without waiting needs a non-blocking listening socket.
bool platform_socket_set_nonblocking(int socket);

// Waiting on several sockets (or wake channels) at once.
struct PlatformSocketWait {
  int socket = kPlatformNoSocket;
  bool want_read = false, want_write = false;
  bool readable = false, writable = false;  // results; a closed or failed socket counts as both
};
// Waits at most `timeout_ms` (0: not at all) until one of them is ready;
// the count of ready ones, 0 on time-out, -1 on error.
int platform_socket_wait(PlatformSocketWait* items, size_t count, int timeout_ms);
// A wake channel another thread can signal to end a platform_socket_wait
// early (an eventfd); its descriptor goes in a PlatformSocketWait with
// want_read. -1 when none can be made.
int platform_wake_create(void);
void platform_wake_signal(int wake);
void platform_wake_clear(int wake);
void platform_wake_close(int wake);

// Wakes every thread blocked on the socket (accept, receive, send).
void platform_socket_shutdown(int socket);
void platform_socket_close(int socket);
