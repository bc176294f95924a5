// on_terminal: runs a command with its standard input, its standard error or both on a new
// pseudo-terminal, so that tests can see what a program does for someone at a terminal. The
// terminal is raw (bytes pass unchanged) and gives no input; what the command writes to it is
// copied to this program's standard error. The exit status is the command's.
// Usage: on_terminal {stdin|stderr|both} COMMAND [ARG...]
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "on_terminal: %s: %s\n", what, std::strerror(errno));
  return 125;
}

// Copies everything the terminal's other side receives until the last writer has gone.
void copy_terminal_output(int master) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EIO once the command and its children have closed the terminal
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(STDERR_FILENO, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      done += put;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view streams = argc >= 3 ? argv[1] : "";
  const bool input = streams == "stdin" || streams == "both";
  const bool errors = streams == "stderr" || streams == "both";
  if (!input && !errors) {
    std::fprintf(stderr, "usage: on_terminal {stdin|stderr|both} COMMAND [ARG...]\n");
    return 2;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return fail("posix_openpt");
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("grantpt");
  const char* name = ::ptsname(master);
  if (name == nullptr) return fail("ptsname");
  const int terminal = ::open(name, O_RDWR | O_NOCTTY);
  if (terminal < 0) return fail(name);
  termios settings{};
  if (::tcgetattr(terminal, &settings) != 0) return fail("tcgetattr");
  ::cfmakeraw(&settings);
  if (::tcsetattr(terminal, TCSANOW, &settings) != 0) return fail("tcsetattr");

  const pid_t child = ::fork();
  if (child < 0) return fail("fork");
  if (child == 0) {
    ::close(master);
    if ((input && ::dup2(terminal, STDIN_FILENO) < 0) || (errors && ::dup2(terminal, STDERR_FILENO) < 0)) _exit(126);
    ::close(terminal);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "on_terminal: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  ::close(terminal);
  copy_terminal_output(master);
  ::close(master);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail("waitpid");
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
