#pragma once
// Running an external program with an argument list: no shell, no PATH search.
#include <string>
#include <vector>

// Runs the program at the path argv[0] with argv as its arguments, standard
// input from /dev/null, standard output and error inherited, and no other
// descriptor of this process; waits for it without a time limit. True when
// it was started: `exit_code` is its exit status, or 128 plus the signal that
// ended it. False when it could not be started: `error_number` holds the
// errno value.
bool platform_run_program(const std::vector<std::string>& argv, int* exit_code, int* error_number);
