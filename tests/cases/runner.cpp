// Runs one command-line case: CASE.sh in a fresh scratch folder with velk on PATH, then
// compares its exit status, stdout and stderr with the files next to it:
//   CASE.status            expected exit status (default 0)
//   CASE.stdout            expected stdout, exactly      (neither file: must be empty)
//   CASE.stdout.glob       expected stdout, line by line as glob patterns; a line "..."
//                          matches any run of lines (none included)
//   CASE.stderr, CASE.stderr.glob   the same for stderr
// The script sees CASE_DIR (the case's folder, for fixtures) and BUILD_DIR.
#include <fnmatch.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Line-by-line glob match where a pattern line "..." matches any run of lines.
bool lines_match(const std::vector<std::string>& patterns, const std::vector<std::string>& lines) {
  const size_t np = patterns.size(), nl = lines.size();
  // reach[i][j]: the first i patterns can match the first j lines.
  std::vector<std::vector<char>> reach(np + 1, std::vector<char>(nl + 1, 0));
  reach[0][0] = 1;
  for (size_t i = 1; i <= np; ++i) {
    const bool any_run = patterns[i - 1] == "...";
    for (size_t j = 0; j <= nl; ++j) {
      if (any_run) {
        reach[i][j] = reach[i - 1][j] || (j > 0 && reach[i][j - 1]);
      } else if (j > 0 && reach[i - 1][j - 1]) {
        reach[i][j] = fnmatch(patterns[i - 1].c_str(), lines[j - 1].c_str(), 0) == 0;
      }
    }
  }
  return reach[np][nl];
}

bool check_stream(const fs::path& script, const std::string& stream, const std::string& actual) {
  const fs::path base = script.parent_path() / script.stem();
  const fs::path exact = base.string() + "." + stream;
  const fs::path glob = base.string() + "." + stream + ".glob";
  if (auto expected = read_file(glob)) {
    if (lines_match(split_lines(*expected), split_lines(actual))) return true;
    std::cerr << stream << " does not match " << glob << "\n--- expected patterns\n"
              << *expected << "--- actual " << stream << "\n"
              << actual << "---\n";
    return false;
  }
  const std::string expected = read_file(exact).value_or("");
  if (expected == actual) return true;
  std::cerr << stream << " differs from " << (fs::exists(exact) ? exact.string() : "(empty)") << "\n--- expected\n"
            << expected << "--- actual " << stream << "\n"
            << actual << "---\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: cli_case_runner CASE.sh VELK_DIR BUILD_DIR\n";
    return 2;
  }
  const fs::path script = fs::absolute(argv[1]);
  const std::string velk_dir = fs::absolute(argv[2]).string();
  const std::string build_dir = fs::absolute(argv[3]).string();

  std::string templ = (fs::temp_directory_path() / "velk-cli-XXXXXX").string();
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work = templ;
  const fs::path scratch = work / "scratch";
  fs::create_directory(scratch);
  const fs::path out_path = work / "stdout", err_path = work / "stderr";

  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(127);
    if (!freopen(out_path.c_str(), "wb", stdout) || !freopen(err_path.c_str(), "wb", stderr)) _exit(127);
    if (!freopen("/dev/null", "rb", stdin)) _exit(127);
    const char* old_path = std::getenv("PATH");
    const std::string path = velk_dir + ":" + (old_path ? old_path : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    setenv("CASE_DIR", script.parent_path().c_str(), 1);
    setenv("BUILD_DIR", build_dir.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 0);
    unsetenv("POSIXLY_CORRECT");
    execl("/bin/bash", "bash", "-u", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  if (waitpid(pid, &wait_status, 0) < 0) {
    std::perror("waitpid");
    return 2;
  }
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);

  bool ok = true;
  const fs::path status_file = script.parent_path() / (script.stem().string() + ".status");
  const int expected_status = std::atoi(read_file(status_file).value_or("0").c_str());
  if (status != expected_status) {
    std::cerr << "exit status " << status << ", expected " << expected_status << "\n";
    ok = false;
  }
  ok = check_stream(script, "stdout", read_file(out_path).value_or("")) && ok;
  ok = check_stream(script, "stderr", read_file(err_path).value_or("")) && ok;

  if (ok) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
  }
  std::cerr << "scratch folder kept: " << scratch << "\n";
  return 1;
}
