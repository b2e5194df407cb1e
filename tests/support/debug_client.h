#pragma once
// A client of the program's debug server (`--debug-port N`) for tests that
// steer a running child.
#include <functional>
#include <string>

namespace test_support {

// A loopback port that was free a moment ago.
int free_loopback_port();
// Sends one request line and returns the whole reply; retries the connection
// (up to about 6 s) while the program starts up, and gives up early, with an
// empty reply, once `give_up` says so (say, the child has ended).
std::string debug_port_ask(int port, const std::string& line, const std::function<bool()>& give_up = {});

}  // namespace test_support
