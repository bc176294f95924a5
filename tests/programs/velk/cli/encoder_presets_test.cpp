// The library's preset records are the settings the program codes with at each level, so a
// library client asking for level N writes what `velk -N` writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "cli/option_parser.h"
#include "cli/validation.h"
#include "velk/encoder_presets.h"
#include "velk/metadata.h"

namespace velk::cli {
namespace {

// Puts a made-up command line through the program's own parsing and validation, then compares the
// encoder settings that come out with the library's preset records. Each level is asked for in two
// spellings, as a digit option and as the value of the long option, and a command line without a
// level must match level 5. The other test works on a settings object alone: it lays a preset over
// fields set beforehand and looks at which of them survive.
EncoderSettings program_settings(std::vector<std::string> args) {
  args.insert(args.begin(), "velk");
  args.push_back("in.wav");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  program::ProgramOptions options;
  options.tag_block = block_new(MetadataType::VORBIS_COMMENT);
  program::set_verbosity(0);
  EXPECT_EQ(parse_command_line(static_cast<int>(args.size()), argv.data(), options), ParseResult::OK);
  EXPECT_TRUE(validate_options(options));
  program::set_verbosity(2);
  return options.encoder;
}

TEST(EncoderPresets, EveryLevelIsWhatTheProgramCodesWith) {
  for (unsigned level = 0; level <= kHighestEncoderPreset; ++level) {
    SCOPED_TRACE(level);
    const char digit[2] = {static_cast<char>('0' + level), '\0'};
    EXPECT_EQ(encoder_preset(level), program_settings({std::string("-") + digit}));
    EXPECT_EQ(encoder_preset(level), program_settings({std::string("--compression-level=") + digit}));
  }
  EXPECT_EQ(encoder_preset(5), program_settings({}));  // the program's default level
}

TEST(EncoderPresets, ApplyingKeepsTheOtherFields) {
  EncoderSettings settings;
  settings.blocksize = 2048;
  settings.verify = true;
  settings.extra_effort = 3;
  apply_encoder_preset(settings, 8);
  EXPECT_EQ(settings.blocksize, 2048u);
  EXPECT_TRUE(settings.verify);
  EXPECT_EQ(settings.extra_effort, 3u);
  EXPECT_EQ(settings.max_lpc_order, 12u);
  EXPECT_TRUE(settings.exhaustive_model_search);
  const EncoderSettings before = settings;
  // One past the highest level names no preset, so the call must change nothing; the copy taken
  // just before it shows that.
  apply_encoder_preset(settings, kHighestEncoderPreset + 1);
  EXPECT_EQ(settings, before);
}

}  // namespace
}  // namespace velk::cli
