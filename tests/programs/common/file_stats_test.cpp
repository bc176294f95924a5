// Copying permissions and times from an input to its output, and the size query.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/file_stats.h"

namespace velk::program {
namespace {

// Gives each test a fresh folder holding a five-byte source and an empty destination, and removes
// it afterwards. The tests set modes and times on these files, call the helpers by path and read
// the result back with stat.
class FileStats : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("velk-file-stats-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    source_ = (folder_ / "in.wav").string();
    destination_ = (folder_ / "out.velk").string();
    write(source_, "12345");
    write(destination_, "");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static void write(const std::string& name, const char* text) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    // A failed ASSERT leaves only this function; SetUp goes on.
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
  }

  std::filesystem::path folder_;
  std::string source_;
  std::string destination_;
};

TEST_F(FileStats, CopiesModeAndTimes) {
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  // Access time first, then modification time, each as seconds and nanoseconds.
  const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source_.c_str(), times, 0), 0);
  copy_file_stats(source_, destination_);
  struct stat status {};
  ASSERT_EQ(::stat(destination_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
  // A copy in whole seconds would give 0 here.
  EXPECT_EQ(status.st_mtim.tv_nsec, 7);
}

TEST_F(FileStats, MissingSourceChangesNothing) {
  // A known mode first, so that the check does not depend on the umask.
  ASSERT_EQ(::chmod(destination_.c_str(), 0600), 0);
  copy_file_stats((folder_ / "missing").string(), destination_);
  struct stat status {};
  ASSERT_EQ(::stat(destination_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(FileStats, SizeAndKind) {
  EXPECT_EQ(file_size_of(source_), 5);
  EXPECT_EQ(file_size_of((folder_ / "missing").string()), -1);
  EXPECT_TRUE(is_directory(folder_.string()));
  EXPECT_FALSE(is_directory(source_));
}

}  // namespace
}  // namespace velk::program
