#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace test_support {

namespace {

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

}  // namespace

UnprivilegedRun run_unprivileged(const std::function<std::string()>& body) {
  UnprivilegedRun run;
  std::FILE* result = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!result || !err) {
    run.skip_reason = "no temporary file for the child's answers";
    if (result) std::fclose(result);
    if (err) std::fclose(err);
    return run;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int rfd = ::fileno(result);
    ::dup2(::fileno(err), 2);
    auto answer = [&](const std::string& text) {
      if (::write(rfd, text.data(), text.size()) < 0) ::_exit(3);
      ::_exit(0);
    };
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        const std::string why = std::string("\x01") + "cannot become the user nobody: " + std::strerror(errno);
        answer(why);
      }
    }
    const std::string text = body();
    std::fflush(stderr);
    answer(text);
  }
  if (pid < 0) {
    run.skip_reason = std::string("fork failed: ") + std::strerror(errno);
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string text = read_all(::fileno(result));
    run.err = read_all(::fileno(err));
    if (!text.empty() && text[0] == '\x01') {
      run.skip_reason = text.substr(1);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      run.ran = true;
      run.result = "the child ended abnormally (status " + std::to_string(status) + ")";
    } else {
      run.ran = true;
      run.result = text;
    }
  }
  std::fclose(result);
  std::fclose(err);
  return run;
}

}  // namespace test_support
