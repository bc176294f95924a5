// run_measured REPORT COMMAND [ARGS...]: runs COMMAND and writes to REPORT one line
// "EXIT USER_SECONDS SYSTEM_SECONDS MAX_RSS_KIB WALL_SECONDS" for that process alone. The benchmarks use it
// instead of timing from a large interpreter: a child forked from a big process starts with the
// parent's resident size as its high-water mark, which would hide the size of a small program.
// EXIT is the exit status, or 128 plus the signal number.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_measured REPORT COMMAND [ARGS...]\n");
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "run_measured: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "run_measured: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    std::fprintf(stderr, "run_measured: wait: %s\n", std::strerror(errno));
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::fprintf(stderr, "run_measured: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  const double wall =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  std::fprintf(report, "%d %.6f %.6f %ld %.6f\n", exit_status, seconds(usage.ru_utime), seconds(usage.ru_stime),
               usage.ru_maxrss, wall);
  if (std::fclose(report) != 0) {
    std::fprintf(stderr, "run_measured: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  return exit_status;
}
