#pragma once
// Child processes run from an argument list (never through a shell), in a
// process group of their own so that the whole tree can be ended at once.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct PlatformChild {
  pid_t pid = -1;     // also the process group id
  int output_fd = -1; // read end of the pipe that holds its stdout and stderr
};

// Starts argv[0] (searched on PATH when it holds no "/") with exactly `env` as
// its environment, in `cwd` when non-empty, stdin from /dev/null, stdout and
// stderr on one close-on-exec pipe, in a new process group, its priority
// lowered by `nice_increment`. False with `error` when it cannot start.
bool platform_spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int nice_increment, PlatformChild* child, std::string* error);
// SIGKILL to every process of the group (a pid of -1 or 0 is ignored).
void platform_kill_group(pid_t group);
// Waits for the child: its exit status, 128 + the signal that ended it, or -1.
int platform_wait_child(pid_t pid);
// Whether any process of the group is still there (zombies included).
bool platform_group_alive(pid_t group);  // zombies do not count

// Our environment with each NAME=VALUE of `overrides` replacing or adding
// that variable.
std::vector<std::string> platform_environment_with(const std::vector<std::string>& overrides);

// Splits a command line into words as a POSIX shell would quote them, with
// nothing expanded: blanks separate words, '...' keeps everything literally,
// "..." keeps everything but backslash before " \ $ `, and a backslash
// outside quotes keeps the next character. False with `error` on an open
// quote or a trailing backslash.
bool platform_split_command(const std::string& line, std::vector<std::string>* words, std::string* error);

// The first executable file `name` in the folders of PATH (split at ":",
// empty entries skipped); empty when none. A name holding "/" is returned
// when it is an executable file.
std::string platform_find_executable(const std::string& name);

// Runs the program at the path argv[0] with argv as its arguments, standard
// input from /dev/null, standard output and error inherited, and no other
// descriptor of this process; waits for it without a time limit. True when
// it was started: `exit_code` is its exit status, or 128 plus the signal that
// ended it. False when it could not be started: `error_number` holds the
// errno value.
bool platform_run_program(const std::vector<std::string>& argv, int* exit_code, int* error_number);
// The same, asking `keep_going` about every 20 ms while the program runs
// (when given): once it answers false the program is killed (SIGKILL) and
// waited for, `stopped` (optional) is set and the exit code is 128 + 9.
bool platform_run_program_watched(const std::vector<std::string>& argv, int* exit_code, int* error_number,
                                  const std::function<bool()>& keep_going, bool* stopped);
