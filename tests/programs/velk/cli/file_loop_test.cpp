// Which entries of the file list the loop handles, and which one is the run's last file.
#include <gtest/gtest.h>

#include "cli/file_loop.h"

namespace velk::cli {
namespace {

TEST(FileLoop, OnlyALeadingStdinIsHandled) {
  const std::vector<std::string> names = {"-", "a.wav", "-", "b.wav", "-"};
  const bool handled[] = {true, true, false, true, false};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(is_handled_entry(names, i), handled[i]) << i;
}

TEST(FileLoop, LastFileIsTheLastHandledEntry) {
  EXPECT_EQ(last_handled_index({"a.wav", "b.wav", "-"}), 1u);
  EXPECT_EQ(last_handled_index({"a.wav", "-", "-"}), 0u);
  EXPECT_EQ(last_handled_index({"-", "a.wav"}), 1u);
  EXPECT_EQ(last_handled_index({"-"}), 0u);
  EXPECT_EQ(last_handled_index({}), 0u);
}

}  // namespace
}  // namespace velk::cli
