#pragma once
// Background compilation: runs the external compile command as a child
// process while the game plays, reads its output lines, hands the libraries
// it announces to publication (mapped on a worker, registered on the main
// thread one per frame) and rescans the cache when the run ends. Failed runs
// back off 1, 2, 4 ... 300 s.
//
// Output contract of the command: one record per line, LF-terminated, at most
// 1023 bytes: "PSX_SHARD_PUBLISHED <path>" for each library placed in the
// cache, and "PSX_SHARD_RESULT ok=N failed=N skipped=N [name=digits ...]"
// with the totals. Anything else only goes to the output tail.
#include <cstdint>
#include <string>
#include <vector>

// A command line split into words (quotes honoured, nothing expanded), run in
// `cwd` (empty: ours). Checks the interpreter and the path arguments and
// prints a warning when they do not resolve.
void autocompile_configure(const char* cmd, const char* cwd);
// The same for a command given as its argument list.
void autocompile_configure_argv(const std::vector<std::string>& argv, const char* cwd);
void autocompile_set_cache_paths(const char* cache_root, const char* captures);
int autocompile_configured(void);
int autocompile_busy(void);
// Starts one run (main thread); 1 when started.
int autocompile_request(void);
// Main thread, once per frame: registers one published library, ends a
// finished run.
void autocompile_poll_main(void);
// Kills the child's process group, stops and joins the threads.
void autocompile_shutdown(void);
// 1 when gcc, cc or clang is on PATH (computed once).
int autocompile_toolchain_available(void);
const char* autocompile_degraded_reason(void);
int autocompile_status_json(char* buf, int size);

// A result line: 1 with the three counts when it is one.
int shard_result_values(const char* line, uint32_t* ok, uint32_t* failed, uint32_t* skipped);

// One library prepared off the main thread.
struct PreparedLibrary {
  void* handle;
  char path[768];
};
// Any thread: null when the path lies outside the cache, is no library name
// or does not load.
PreparedLibrary* overlay_loader_prepare_published(const char* path);
// Main thread: registers it (frees the record); the result of the
// registration, 0 when refused.
int overlay_loader_commit_published(PreparedLibrary* prepared);
void overlay_loader_discard_prepared(PreparedLibrary* prepared);

// Tests only.
struct AutocompileCounters {
  int state;  // 0 idle, 1 running, 2 done
  uint32_t runs, fails, consecutive_fails, rescans;
  int last_exit, result_seen;
  uint32_t shard_ok, shard_fail, shard_skipped;
  int publish_parse_fail, publish_load_fail, publish_drops, prepare_count;
  uint64_t retry_not_before_ms;
  int child_pid;
};
void autocompile_get_counters(AutocompileCounters* out);
void autocompile_reset_for_tests(void);
void autocompile_set_clock_for_tests(uint64_t (*now_ms)(void));
