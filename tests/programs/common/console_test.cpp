// The levelled print: what each verbosity lets through.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/console.h"

namespace velk::program {
namespace {

// Collects what two messages, one of level 1 and one of level 2, leave in a temporary stream, so
// that the tests can compare whole strings. The verbosity is shared by the whole process: the
// helper sets it for its two prints and puts it back to 2, the level at which the file message
// test expects its output.
std::string printed_at(int verbosity_level) {
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  set_verbosity(verbosity_level);
  level_print(stream, 1, "error %d;", 1);
  level_print(stream, 2, "progress %s;", "50%");
  set_verbosity(2);
  std::rewind(stream);
  char buffer[64] = {};
  const std::size_t count = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  return std::string(buffer, count);
}

TEST(LevelPrint, VerbosityLevels) {
  EXPECT_EQ(printed_at(0), "");
  EXPECT_EQ(printed_at(1), "error 1;");
  EXPECT_EQ(printed_at(2), "error 1;progress 50%;");
}

TEST(FileMessages, NameKindAndAlignedStateLine) {
  ::testing::internal::CaptureStderr();
  file_message(MessageKind::ERROR, "song.wav", " during read\n");
  file_message(MessageKind::WARNING, "song.wav", ": unexpected EOF; got %u samples\n", 7u);
  file_message(MessageKind::INFO, "a", ": done\n");
  // The ten spaces expected before "state" are the width of "song.wav: ", eight characters and
  // two.
  file_state_line("song.wav", "VELK__STREAM_ENCODER_OK");
  // At 0 even the ERROR message must leave no text.
  set_verbosity(0);
  file_message(MessageKind::ERROR, "song.wav", " hidden\n");
  file_state_line("song.wav", "hidden");
  set_verbosity(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "song.wav: ERROR during read\n"
            "song.wav: WARNING: unexpected EOF; got 7 samples\n"
            "a: INFO: done\n"
            "          state = VELK__STREAM_ENCODER_OK\n");
}

TEST(BaseName, LastComponent) {
  EXPECT_EQ(base_name_of("dir/sub/song.wav"), "song.wav");
  EXPECT_EQ(base_name_of("song.wav"), "song.wav");
  EXPECT_EQ(base_name_of("c:\\music\\song.wav"), "song.wav");
  EXPECT_EQ(base_name_of("dir/"), "");
}

}  // namespace
}  // namespace velk::program
