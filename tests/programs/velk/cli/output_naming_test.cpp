// Output names: extension replaced within the last path component, "_new" for a clash, -o,
// standard output, the prefix and the length limit.
#include <gtest/gtest.h>

#include "cli/output_naming.h"

namespace velk::cli {
namespace {

// Builds output names from an input name and the options, and compares them as text.
// compose_output_name() is taken through its rules first: replacing the extension, the prefix, an
// explicit name, standard output, and the length limit, past which it returns an empty optional
// and no shortened name. The last test goes through encoded_output_name() and
// decoded_output_name(), which pick the extension from the mode flags.
TEST(ComposeOutputName, Table) {
  struct Case {
    const char* input;
    const char* prefix;
    const char* extension;
    const char* expected;
  };
  // A clash is an exact match of the names, so song.VELK needs no "_new". Dots in a directory or
  // in the prefix are not taken for the start of an extension, and the prefix goes in front of the
  // input's own directory.
  const Case cases[] = {
      {"song.wav", nullptr, ".velk", "song.velk"},
      {"song.velk", nullptr, ".velk", "song_new.velk"},
      {"song.VELK", nullptr, ".velk", "song.velk"},
      {"song", nullptr, ".velk", "song.velk"},
      {"./song", nullptr, ".velk", "./song.velk"},
      {"dir.v1/song.wav", nullptr, ".velk", "dir.v1/song.velk"},
      {"dir.v1/song", nullptr, ".velk", "dir.v1/song.velk"},
      {"a.b.wav", nullptr, ".velk", "a.b.velk"},
      {"dir/song.wav", "out/", ".velk", "out/dir/song.velk"},
      {"song", "out.d/", ".velk", "out.d/song.velk"},
      {"song.velk", nullptr, ".wav", "song.wav"},
      {"song.velk", nullptr, ".ana", "song.ana"},
      {"-", nullptr, ".velk", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    program::ProgramOptions options;
    if (c.prefix != nullptr) options.output_prefix = c.prefix;
    EXPECT_EQ(compose_output_name(options, c.input, c.extension), c.expected);
  }
}

TEST(ComposeOutputName, OutputNameAndStdout) {
  program::ProgramOptions options;
  options.write_to_stdout = true;
  EXPECT_EQ(compose_output_name(options, "song.wav", ".velk"), "-");
  // An explicit name wins over standard output, even for input from "-", and keeps its own
  // extension.
  options.output_name = "x.AIF";
  EXPECT_EQ(compose_output_name(options, "song.wav", ".velk"), "x.AIF");
  EXPECT_EQ(compose_output_name(options, "-", ".velk"), "x.AIF");
}

TEST(ComposeOutputName, LengthLimit) {
  program::ProgramOptions options;
  const std::string fits(program::kOutputNameCapacity - 1 - 5, 'a');  // plus ".velk": 4095 characters
  EXPECT_EQ(compose_output_name(options, fits, ".velk"), fits + ".velk");
  EXPECT_EQ(compose_output_name(options, fits + "a", ".velk"), std::nullopt);
  // The same limit holds for an explicit name; this one is a single character too long.
  options.output_name = std::string(program::kOutputNameCapacity, 'o');
  EXPECT_EQ(compose_output_name(options, "song.wav", ".velk"), std::nullopt);
}

TEST(OutputNames, ExtensionsByMode) {
  program::ProgramOptions options;
  EXPECT_EQ(encoded_output_name(options, "a.wav"), "a.velk");
  options.ogg_transport = true;
  EXPECT_EQ(encoded_output_name(options, "a.wav"), "a.ogg");
  EXPECT_EQ(decoded_output_name(options, "a.velk"), "a.wav");
  options.force_aiff_format = true;
  EXPECT_EQ(decoded_output_name(options, "a.velk"), "a.aiff");
  // The flags pile up without being cleared, which shows their rank: raw beats AIFF, and analysis
  // beats both.
  options.force_raw_format = true;
  EXPECT_EQ(decoded_output_name(options, "a.velk"), "a.raw");
  options.analyze = true;
  EXPECT_EQ(decoded_output_name(options, "a.velk"), "a.ana");
}

}  // namespace
}  // namespace velk::cli
