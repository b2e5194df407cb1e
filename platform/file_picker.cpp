#include "platform/file_picker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

std::string join(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += separator;
    out += w;
  }
  return out;
}

// Runs `argv` with standard output into a pipe (standard error and input to
// /dev/null) and returns what it printed; `status` gets the exit status, -1
// when the program could not run or did not exit normally.
std::string run_and_read(const std::vector<std::string>& argv, int& status) {
  status = -1;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string output;
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
      if (n > 0) output.append(buf, size_t(n));
      else if (n < 0 && errno == EINTR) continue;
      else break;
    }
  }
  ::close(pipe_fds[0]);
  if (rc != 0) return {};
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) status = WEXITSTATUS(st);
  return output;
}

std::vector<std::string> zenity_args(const std::string& zenity, const std::string& title,
                                     const std::vector<PlatformFileFilter>& filters) {
  std::vector<std::string> a = {zenity, "--file-selection", "--title=" + title};
  for (const PlatformFileFilter& f : filters) a.push_back("--file-filter=" + f.description + " | " + join(f.patterns, " "));
  return a;
}

std::vector<std::string> kdialog_args(const std::string& kdialog, const std::string& title,
                                      const std::vector<PlatformFileFilter>& filters) {
  std::vector<std::string> lines;
  for (const PlatformFileFilter& f : filters) lines.push_back(join(f.patterns, " ") + "|" + f.description);
  return {kdialog, "--title", title, "--getopenfilename", ".", join(lines, "\n")};
}

}  // namespace

std::string platform_find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string::npos) return {};
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string dir = folders.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

PlatformPickResult platform_pick_file(const std::string& title, const std::vector<PlatformFileFilter>& filters,
                                      std::string& out) {
  std::vector<std::string> argv;
  if (const std::string zenity = platform_find_on_path("zenity"); !zenity.empty())
    argv = zenity_args(zenity, title, filters);
  else if (const std::string kdialog = platform_find_on_path("kdialog"); !kdialog.empty())
    argv = kdialog_args(kdialog, title, filters);
  else
    return PlatformPickResult::unavailable;
  int status = -1;
  std::string text = run_and_read(argv, status);
  // The path is the first line of what the dialog printed.
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  while (!text.empty() && text.back() == '\r') text.pop_back();
  if (status != 0 || text.empty()) return PlatformPickResult::cancelled;
  out = text;
  return PlatformPickResult::chosen;
}
