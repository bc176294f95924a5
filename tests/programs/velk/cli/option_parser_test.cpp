// Reading the command line: getopt_long's conventions, option order, presets, the values of
// the options with their own small syntax, and what is refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "common/console.h"
#include "cli/option_parser.h"
#include "velk/metadata.h"

namespace velk::cli {
namespace {

// Feeds short argument lists to the command-line parser and looks at the options it fills in, or
// at its refusal. Every list goes through parse(), which starts from a fresh options object with
// an empty tag block and puts the shared verbosity back to 2 afterwards; parse_ok() and refused()
// wrap it for the two outcomes. The options are looked at as parsed, so a value can be accepted
// here and still be out of range for validation or the encoder. The last test takes them one step
// further, through coding_settings(), where open values are settled.
struct Parsed {
  ParseResult result;
  program::ProgramOptions options;
  int verbosity;
};

// argv only points into the strings of args, so args must get its program name first and keep its
// size once the pointers are taken. The closing null pointer is not counted in the argument count
// passed on.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "velk");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Parsed parsed{ParseResult::FAILED, program::ProgramOptions{}, 0};
  // The parser adds the -T comments to this block, so it has to be there before parsing starts.
  parsed.options.tag_block = block_new(MetadataType::VORBIS_COMMENT);
  program::set_verbosity(2);
  parsed.result = parse_command_line(static_cast<int>(args.size()), argv.data(), parsed.options);
  // Taken before the reset on the next line, because the silence options act on the shared
  // verbosity and their effect would otherwise be lost to the caller.
  parsed.verbosity = program::verbosity();
  program::set_verbosity(2);
  return parsed;
}

// A failed parse is recorded but does not end the test: the caller still gets the options as far
// as they were filled in, so later checks may fail as a consequence.
program::ProgramOptions parse_ok(std::vector<std::string> args) {
  Parsed parsed = parse(std::move(args));
  EXPECT_EQ(parsed.result, ParseResult::OK);
  return std::move(parsed.options);
}

bool refused(std::vector<std::string> args) { return parse(std::move(args)).result == ParseResult::FAILED; }

TEST(OptionParser, GetoptConventions) {
  // Options and file names may be mixed. -V8 is two letters in one word, --verif is short for
  // --verify, and after "--" even -d is a file name, which is why decode mode stays off. The
  // predictor order of 12 comes from level 8.
  program::ProgramOptions options = parse_ok({"a.wav", "-V8", "b.wav", "--verif", "-o", "out.velk", "--", "-d"});
  EXPECT_EQ(options.file_names, (std::vector<std::string>{"a.wav", "b.wav", "-d"}));
  EXPECT_TRUE(options.encoder.verify);
  EXPECT_EQ(options.encoder.max_lpc_order, 12u);
  EXPECT_EQ(options.output_name, "out.velk");
  EXPECT_FALSE(options.decode_mode);

  // An argument may be attached to its letter, follow as the next word, or come after "=".
  options = parse_ok({"-oout.velk", "--output-prefix", "dir/", "--qlp-coeff-precision=7", "-l12"});
  EXPECT_EQ(options.output_name, "out.velk");
  EXPECT_EQ(options.output_prefix, "dir/");
  EXPECT_EQ(options.encoder.qlp_coeff_precision, 7u);  // the exact name wins over the longer option
  EXPECT_FALSE(options.encoder.qlp_coeff_precision_search);
  EXPECT_EQ(options.encoder.max_lpc_order, 12u);

  // Both --no-seektable and --no-silent begin this way.
  EXPECT_TRUE(refused({"--no-s"}));  // ambiguous abbreviation
  EXPECT_TRUE(refused({"--bogus"}));
  EXPECT_TRUE(refused({"-b"}));            // missing argument
  EXPECT_TRUE(refused({"--verify=yes"}));  // argument to an option without one
  EXPECT_TRUE(refused({"-x", "a.wav"}));
}

TEST(OptionParser, PosixlyCorrectStopsAtTheFirstFileName) {
  // With this variable set, getopt_long stops looking for options at the first file name, so -V
  // ends up in the list of names. The environment belongs to the whole test process, so the
  // variable is removed straight after the parse; the second parse shows that nothing of it is
  // carried over.
  ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
  program::ProgramOptions options = parse_ok({"a.wav", "-V"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(options.file_names, (std::vector<std::string>{"a.wav", "-V"}));
  EXPECT_FALSE(options.encoder.verify);
  options = parse_ok({"a.wav", "-V"});
  EXPECT_TRUE(options.encoder.verify);
}

TEST(OptionParser, LaterOptionsOverrideEarlierOnes) {
  // Level 8 sets the predictor order to 12. A later -l 4 replaces that one value, while an earlier
  // -l 4 is overwritten by the level.
  EXPECT_EQ(parse_ok({"-8", "-l", "4"}).encoder.max_lpc_order, 4u);
  EXPECT_EQ(parse_ok({"-l", "4", "-8"}).encoder.max_lpc_order, 12u);
  // A level does not touch the block size, so -b holds on either side of it.
  EXPECT_EQ(parse_ok({"-8", "-b", "1152"}).blocksize, 1152u);
  EXPECT_EQ(parse_ok({"-b", "1152", "-8"}).blocksize, 1152u);
  EXPECT_FALSE(parse_ok({"-V", "--no-verify"}).encoder.verify);
  // --no-padding empties the optional and -P fills it, so whichever comes last decides.
  EXPECT_EQ(parse_ok({"-P", "10", "--no-padding"}).padding, std::nullopt);
  EXPECT_EQ(parse_ok({"--no-padding", "-P", "10"}).padding, 10);
}

TEST(OptionParser, Presets) {
  struct Case {
    const char* option;
    bool exhaustive, mid_side, adaptive;
    unsigned min_order, max_order, lpc_order;
  };
  // A level can be written as a digit, as a name, or as a long option ending in the digit; --fast
  // must give the same row as -0. A predictor order of 0 means fixed predictors alone.
  const Case cases[] = {
      {"-0", false, false, false, 2, 2, 0}, {"--fast", false, false, false, 2, 2, 0},
      {"-1", false, true, true, 2, 2, 0},   {"-2", false, true, false, 0, 3, 0},
      {"-3", false, false, false, 3, 3, 6}, {"-4", false, true, true, 3, 3, 8},
      {"-5", false, true, false, 3, 3, 8},  {"--compression-level-6", false, true, false, 0, 4, 8},
      {"-7", true, true, false, 0, 6, 8},   {"--best", true, true, false, 0, 6, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // The two options in front of the level show what it resets and what it leaves: the precision
    // of 9 must go back to 0, the block size of 256 must stay.
    const program::ProgramOptions options = parse_ok({"-q", "9", "-b", "256", c.option});
    EXPECT_EQ(options.encoder.exhaustive_model_search, c.exhaustive);
    EXPECT_EQ(options.encoder.mid_side, c.mid_side);
    EXPECT_EQ(options.encoder.adaptive_mid_side, c.adaptive);
    EXPECT_EQ(options.encoder.min_partition_order, c.min_order);
    EXPECT_EQ(options.encoder.max_partition_order, c.max_order);
    EXPECT_EQ(options.encoder.max_lpc_order, c.lpc_order);
    EXPECT_EQ(options.encoder.rice_search_distance, 0u);
    EXPECT_EQ(options.encoder.qlp_coeff_precision, 0u);
    EXPECT_FALSE(options.encoder.escape_coding);
    EXPECT_EQ(options.blocksize, 256u);
  }
  EXPECT_TRUE(refused({"-9"}));
  EXPECT_TRUE(refused({"--compression-level-9"}));

  // Unlike a level, this option leaves the precision given before it at 9.
  const program::ProgramOptions options = parse_ok({"-q", "9", "--super-secret-totally-impractical-compression-level"});
  EXPECT_TRUE(!options.encoder.streamable_subset && options.encoder.exhaustive_model_search &&
              options.encoder.escape_coding && options.encoder.mid_side);
  EXPECT_TRUE(options.encoder.qlp_coeff_precision_search);
  EXPECT_FALSE(options.encoder.adaptive_mid_side);
  // The orders are read from the optional that -r fills, not from the encoder settings where the
  // levels above are checked.
  EXPECT_EQ(options.partition_orders->max, 16u);
  EXPECT_EQ(options.encoder.max_lpc_order, 32u);
  EXPECT_EQ(options.encoder.qlp_coeff_precision, 9u);
}

TEST(OptionParser, NumbersAreWholeNumbersInTheirRange) {
  EXPECT_EQ(parse_ok({"-b", "4096"}).blocksize, 4096u);
  EXPECT_EQ(parse_ok({"-b", "4294967295"}).blocksize, 4294967295u);  // validation names its range
  EXPECT_EQ(parse_ok({"-l", "99"}).encoder.max_lpc_order, 99u);      // the encoder's range, at its start
  EXPECT_EQ(parse_ok({"-q", "0"}).encoder.qlp_coeff_precision, 0u);
  EXPECT_EQ(parse_ok({"--channels=0"}).raw_channels, 0);
  // The largest value of a signed 32-bit number; one more is among the refused values below.
  EXPECT_EQ(parse_ok({"--sample-rate=2147483647"}).raw_sample_rate, 2147483647);
  // Beyond 32 bits, so the input size has to be held in a wider type.
  EXPECT_EQ(parse_ok({"--input-size=3000000000"}).raw_input_size, 3000000000);
  EXPECT_EQ(parse_ok({"--compression-level=3"}).encoder.max_lpc_order, 6u);
  EXPECT_EQ(parse_ok({"-j", "0"}).threads, 0u);  // the available CPUs, resolved per file
  EXPECT_EQ(parse_ok({"--threads=64"}).threads, 64u);
  program::ProgramOptions options = parse_ok({"--serial-number=4294967295"});
  ASSERT_TRUE(options.serial_number);
  // All 32 bits are set, which reads as -1, although the text "-1" itself is refused below.
  EXPECT_EQ(options.serial_number, -1);  // the 32 bits of the field, held signed

  // Anything but decimal digits, and numbers beyond what the option can hold.
  const std::vector<std::vector<std::string>> refused_values = {
      {"-b", "12x"},
      {"-b", "x"},
      {"-b", " 7"},
      {"-b", "+7"},
      {"-b", ""},
      {"-b", "-7"},
      {"-b", "4294967296"},
      {"-l", "abc"},
      {"-l", "-1"},
      {"-q", "1.5"},
      {"-r", "abc"},
      {"-r", "x.wav"},
      {"-P", "abc"},
      {"-P", "1e3"},
      {"-P", "-x"},
      {"-S", "abc"},
      {"--channels=-3"},
      {"--channels=2ch"},
      {"--bps=16.0"},
      {"--sample-rate=2147483648"},
      {"--input-size=-1"},
      {"--input-size=9223372036854775808"},
      {"--serial-number=-1"},
      {"--serial-number=4294967296"},
      {"--compression-level=x"},
      {"--compression-level=10"},
      {"--compression-level=9"},
      {"-j", "65"},
      {"--threads=-1"},
      {"-j", "two"},
  };
  for (const auto& args : refused_values) {
    SCOPED_TRACE(args.back());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(refused(args));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The -P rows and level 9 are checked for being refused but not for this wording.
    if (args.back() != "--compression-level=9" && args[0] != "-P") {
      // With two words the value is the second one; with one word it is what follows the first
      // "=", so "--bps=16.0" gives "16.0". An empty value must still be quoted in the message, as
      // ''.
      const std::string value = args.size() == 2 ? args[1] : args[0].substr(args[0].find('=') + 1);
      EXPECT_NE(said.find("ERROR: invalid value '" + value + "' for "), std::string::npos) << said;
    }
  }
  // -P keeps its own words for a negative number.
  ::testing::internal::CaptureStderr();
  // The whole error output is compared, so the message and the usage hint must be all that is
  // printed.
  EXPECT_TRUE(refused({"-P", "-1"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: argument to -P must be >= 0\n" + std::string(program::kUsageHint));
}

TEST(OptionParser, SeekpointValuesMustHaveAForm) {
  // The accepted forms are X, a whole number, a whole number followed by x, and seconds followed
  // by s. Only seconds may have a fraction, with digits on at least one side of the point: ".5s"
  // and "2.s" pass, ".s" does not. The limits sit between 932067x and 932068x, and just below
  // 18446744073709551615, which is 2^64 - 1 and is refused.
  for (const char* value : {"X", "0", "44100", "18446744073709551614", "4x", "0x", "932067x", "10s", "0.5s", ".5s",
                            "2.s", "10s;X", "X;;100"}) {
    // The count goes up once for each -S, not for each entry in it, so "10s;X" counts as one. An
    // empty entry between others is let through, as in "X;;100", but ";" alone is refused.
    EXPECT_EQ(parse_ok({"-S", value}).seekpoint_spec_count, 1u) << value;
  }
  for (const char* value : {"", ";", "-", "abc", "x", "s", "1.5", "-1", "-3x", "1.5x", "932068x", "1e3s", "1..5s", ".s",
                            "-1s", "10s;abc", "18446744073709551615", "X X"}) {
    EXPECT_TRUE(refused({"-S", value})) << value;
  }
}

TEST(OptionParser, RicePartitionOrders) {
  // A single number is the maximum and leaves the minimum at 0; a pair gives both, and they may be
  // equal.
  program::ProgramOptions options = parse_ok({"-r", "5"});
  ASSERT_TRUE(options.partition_orders);
  EXPECT_EQ(options.partition_orders->min, 0u);
  EXPECT_EQ(options.partition_orders->max, 5u);
  options = parse_ok({"-r", "2,5"});
  EXPECT_EQ(options.partition_orders->min, 2u);
  EXPECT_EQ(options.partition_orders->max, 5u);
  options = parse_ok({"-r", "16,16"});
  EXPECT_EQ(options.partition_orders->max, 16u);
  // Refused are orders above 16, a minimum above the maximum, a missing or extra number, and a
  // separator other than the comma.
  for (const char* value : {"17", "0,17", "5,2", ",5", "2,", "2,,5", "-1", "2;5", "a,5"}) {
    EXPECT_TRUE(refused({"-r", value})) << value;
  }
}

TEST(OptionParser, Padding) {
  EXPECT_EQ(parse_ok({"-P", "0"}).padding, 0);
  // 16777215 is 2^24 - 1, the largest amount accepted.
  EXPECT_EQ(parse_ok({"-P", "16777215"}).padding, 16777215);
  EXPECT_TRUE(refused({"-P", "-1"}));
  EXPECT_TRUE(refused({"-P", "16777216"}));
}

TEST(OptionParser, EndianAndSignPrefixes) {
  struct Case {
    const char* option;
    std::optional<bool> big_endian;
    std::optional<bool> is_unsigned;
  };
  constexpr std::nullopt_t none = std::nullopt;
  // A leading part of the word is enough, and even an empty value picks one: "--endian=" is big
  // and "--sign=" is signed. Text that runs past the word, such as "bigger", is refused.
  const Case cases[] = {
      {"--endian=", true, none},       {"--endian=b", true, none},       {"--endian=big", true, none},
      {"--endian=l", false, none},     {"--endian=little", false, none}, {"--sign=", none, false},
      {"--sign=s", none, false},       {"--sign=signed", none, false},   {"--sign=u", none, true},
      {"--sign=unsigned", none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const program::ProgramOptions options = parse_ok({c.option});
    // Each option fills its own field and leaves the other empty, so "not given" stays distinct
    // from a given false.
    EXPECT_EQ(options.raw_big_endian, c.big_endian);
    EXPECT_EQ(options.raw_unsigned, c.is_unsigned);
  }
  for (const char* option : {"--endian=bigger", "--endian=x", "--sign=signedness", "--sign=x"}) {
    EXPECT_TRUE(refused({option})) << option;
  }
}

TEST(OptionParser, SeekpointSpecsAccumulate) {
  program::ProgramOptions options = parse_ok({"-S", "10s", "-S", "X"});
  // Each -S appends its text and a semicolon to what is already there.
  EXPECT_EQ(options.seekpoint_specs, "10s;X;");
  EXPECT_EQ(options.seekpoint_spec_count, 2u);
  // --no-seektable clears the text collected so far and sets the count to 0. That differs from a
  // command line that says nothing about seek points, where the count is an empty optional.
  options = parse_ok({"-S", "10s", "--no-seektable"});
  EXPECT_EQ(options.seekpoint_specs, "");
  EXPECT_EQ(options.seekpoint_spec_count, 0u);
  options = parse_ok({"--no-seektable", "-S", "100"});
  EXPECT_EQ(options.seekpoint_specs, "100;");
  EXPECT_EQ(options.seekpoint_spec_count, 1u);
  EXPECT_EQ(parse_ok({}).seekpoint_spec_count, std::nullopt);

  // 49997 bytes of text are the most that fit: the accumulated text plus 2 must stay below 50000.
  const auto placeholders = [](std::size_t length) {
    // Builds an acceptable value of exactly the asked length by repeating "X;" and closing with a
    // lone "X" when one byte is left: length 5 gives "X;X;X".
    std::string text;
    while (text.size() < length) text += text.size() + 1 == length ? "X" : "X;";
    return text;
  };
  // The stored text is one byte longer than the argument because of the semicolon added to it.
  EXPECT_EQ(parse_ok({"-S", placeholders(49997)}).seekpoint_specs.size(), 49998u);
  EXPECT_TRUE(refused({"-S", placeholders(49998)}));
  // The limit is on the sum: the first value takes 30001 bytes with its semicolon, 19998 more make
  // 49999, and plus 2 that is 50001.
  EXPECT_TRUE(refused({"-S", placeholders(30000), "-S", placeholders(19998)}));
}

TEST(OptionParser, ApplyReplayGainArgument) {
  // Without an argument the option stands for album gain, limit mode 2, shaping level 1 and no
  // preamp.
  const std::optional<program::DecodeGainSpec> given =
      parse_ok({"--apply-replaygain-which-is-not-lossless"}).decode_gain;
  ASSERT_TRUE(given);
  program::DecodeGainSpec gain = *given;
  EXPECT_FALSE(parse_ok({}).decode_gain);
  EXPECT_TRUE(gain.album_gain);
  EXPECT_EQ(gain.limit_mode, 2u);
  EXPECT_EQ(gain.shaping_level, 1u);
  EXPECT_EQ(gain.preamp_db, 0.0);

  // Read from left to right: -3.5 is the preamp, a picks album gain, L is limit mode 2 and n2 is
  // shaping level 2.
  gain = parse_ok({"--apply-replaygain-which-is-not-lossless=-3.5aLn2"}).decode_gain.value();
  EXPECT_TRUE(gain.album_gain);
  EXPECT_EQ(gain.preamp_db, -3.5);
  EXPECT_EQ(gain.limit_mode, 2u);
  EXPECT_EQ(gain.shaping_level, 2u);

  // The t turns album gain off and l is limit mode 1. Once an argument is given, leaving out n
  // means shaping level 0, not the 1 of the bare option.
  gain = parse_ok({"--apply-replaygain=tl"}).decode_gain.value();
  EXPECT_FALSE(gain.album_gain);
  EXPECT_EQ(gain.preamp_db, 0.0);
  EXPECT_EQ(gain.limit_mode, 1u);
  EXPECT_EQ(gain.shaping_level, 0u);

  // The optional argument comes only after "=": a following word is a file name.
  const program::ProgramOptions options = parse_ok({"--apply-replaygain-which-is-not-lossless", "3a"});
  EXPECT_EQ(options.file_names, std::vector<std::string>{"3a"});
  EXPECT_EQ(options.decode_gain.value().preamp_db, 0.0);

  // An n needs a digit after it, and 4 is too high; unknown letters and spaces are refused as
  // well.
  for (const char* spec : {"=n4", "=n", "=x", "=3.5 a"}) {
    EXPECT_TRUE(refused({std::string("--apply-replaygain-which-is-not-lossless") + spec})) << spec;
  }
}

TEST(OptionParser, Verbosity) {
  // parse() starts each run at 2, so 1 and 0 come from the options, and --no-silent brings the
  // level back up to 2.
  EXPECT_EQ(parse({"-s"}).verbosity, 1);
  EXPECT_EQ(parse({"--totally-silent"}).verbosity, 0);
  EXPECT_EQ(parse({"--totally-silent", "--no-silent"}).verbosity, 2);
}

TEST(OptionParser, TagsGoToTheTagBlockInOrder) {
  // A repeated field name adds a second comment and does not replace the first, and the three
  // spellings of the option share one order.
  const program::ProgramOptions options = parse_ok({"-T", "ARTIST=a", "--tag=TITLE=t", "-TARTIST=b"});
  const auto& comments = std::get<VorbisComment>(options.tag_block->data).comments;
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0].view(), "ARTIST=a");
  EXPECT_EQ(comments[1].view(), "TITLE=t");
  EXPECT_EQ(comments[2].view(), "ARTIST=b");
  EXPECT_TRUE(refused({"-T", "NOEQUALS"}));
}

TEST(OptionParser, ModesAndSwitches) {
  // Analysis implies decoding, as --test does further down; the later --no-residual-text undoes
  // only its own switch.
  program::ProgramOptions options = parse_ok({"-a", "--residual-text", "--residual-gnuplot", "--no-residual-text"});
  EXPECT_TRUE(options.decode_mode && options.analyze);
  EXPECT_FALSE(options.analysis.residual_text);
  EXPECT_TRUE(options.analysis.residual_gnuplot);
  options = parse_ok({"--test", "-F", "--cue=1.1-2.1", "--skip=5", "--until=+9"});
  EXPECT_TRUE(options.decode_mode && options.test_mode && options.decode_through_errors);
  EXPECT_EQ(options.cue_spec, "1.1-2.1");
  EXPECT_EQ(options.skip_spec, "5");
  EXPECT_EQ(options.until_spec, "+9");
  options = parse_ok({"-M", "--no-adaptive-mid-side"});
  // Plain mid-side coding must be off as well, not just the adaptive kind.
  EXPECT_FALSE(options.encoder.mid_side || options.encoder.adaptive_mid_side);
  options = parse_ok({"--disable-constant-subframes", "--disable-verbatim-subframes", "--no-cued-seekpoints"});
  EXPECT_TRUE(options.encoder.disable_constant_subframes);
  EXPECT_FALSE(options.encoder.disable_fixed_subframes);
  EXPECT_TRUE(options.encoder.disable_verbatim_subframes);
  EXPECT_FALSE(options.cued_seekpoints);
}

// The block size and partition orders not given follow from the rest: the block size from the
// predictor order, the orders from the block size; a level's orders stay whatever -b says.
TEST(OptionParser, CodingSettingsSettleTheBlockSizeAndThePartitionOrders) {
  struct Case {
    std::vector<std::string> args;
    unsigned blocksize, min_order, max_order;
  };
  // The default and -5 agree on their own but part once a size is given: -b 1152 alone brings both
  // orders down to 2, while with -5 in front they stay at 3.
  const Case cases[] = {
      {{}, 4608, 3, 3},              // the default level, with LPC
      {{"-l", "0"}, 1152, 2, 2},     // fixed predictors alone
      {{"-b", "1152"}, 1152, 2, 2},  // the orders follow the size given
      {{"-b", "8192"}, 8192, 4, 4},
      {{"-5", "-b", "1152"}, 1152, 3, 3},  // a level's orders stay
      {{"-0"}, 1152, 2, 2},
      {{"-8", "-b", "8192"}, 8192, 0, 6},
      {{"-r", "1,7", "-b", "256"}, 256, 1, 7},
      {{"-r", "5", "-8"}, 4608, 0, 6},  // the later option wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const EncoderSettings settings = program::coding_settings(parse_ok(c.args));
    EXPECT_EQ(settings.blocksize, c.blocksize);
    EXPECT_EQ(settings.min_partition_order, c.min_order);
    EXPECT_EQ(settings.max_partition_order, c.max_order);
  }
  // No level is the default level.
  EXPECT_EQ(program::coding_settings(parse_ok({})), program::coding_settings(parse_ok({"-5"})));
}

}  // namespace
}  // namespace velk::cli
