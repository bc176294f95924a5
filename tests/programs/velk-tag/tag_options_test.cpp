/*
 * Checks how a command line becomes the options of velk-tag: a list of operations in the order
 * given, the files, and a few switches. The tests go through a helper that builds an argv from
 * strings and silences messages during the parse. They cover a long mixed command line, the
 * default listing, tag files read during the parse, and a table of command lines that must be
 * refused.
 */
#include "tag/tag_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/chain_test_support.h"
#include "common/console.h"

namespace velk::tag {
namespace {

// Parses the arguments after the program's name; messages silenced.
bool parse(std::vector<std::string> arguments, TagOptions& options) {
  // The program's name goes in before any pointer is taken, because inserting moves the strings.
  // The argv pointers refer into this vector, which must stay unchanged until the parse is done.
  arguments.insert(arguments.begin(), "velk-tag");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  program::set_verbosity(0);
  // The closing null pointer is part of argv but not of the count, hence the 1 taken off.
  const bool parsed = parse_tag_command_line(static_cast<int>(argv.size() - 1), argv.data(), options);
  program::set_verbosity(2);
  return parsed;
}

std::vector<OperationKind> kinds(const TagOptions& options) {
  std::vector<OperationKind> out;
  for (const Operation& op : options.operations) out.push_back(op.kind);
  return out;
}

TEST(TagOptions, OperationsInTheOrderGiven) {
  TagOptions options;
  // File names stand between the options on purpose: options after "a.velk" are still recognised,
  // and both files are kept in order. --keep-time and --rewrite set switches and add no operation,
  // so they do not shift the indices checked below.
  ASSERT_TRUE(
      parse({"-s", "A=1", "a.velk",    "--gain", "-r",     "B",         "--pad=10",    "-R",     "--seek",    "X;5s",
             "-a", "C=3", "--compact", "-l",     "--json", "--no-gain", "--keep-time", "b.velk", "--rewrite", "-t"},
            options));
  using K = OperationKind;
  EXPECT_EQ(kinds(options), (std::vector<K>{K::SET_TAG, K::ADD_GAIN, K::REMOVE_TAG, K::ADD_PADDING, K::REMOVE_ALL_TAGS,
                                            K::ADD_SEEK_POINTS, K::ADD_TAG, K::COMPACT_PADDING, K::LIST_BLOCKS,
                                            K::LIST_JSON, K::REMOVE_GAIN, K::LIST_TAGS}));
  EXPECT_EQ(options.operations[0].entries, std::vector<std::string>{"A=1"});
  EXPECT_EQ(options.operations[2].argument, "B");
  EXPECT_EQ(options.operations[3].padding, 10u);
  EXPECT_EQ(options.operations[5].argument, "X;5s");
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.velk", "b.velk"}));
  EXPECT_TRUE(options.keep_time);
  EXPECT_TRUE(options.rewrite);
  EXPECT_TRUE(has_operation(options, OperationKind::ADD_GAIN));
  EXPECT_FALSE(has_operation(options, OperationKind::IMPORT_CUE_SHEET));
}

// A switch such as --keep-time is no operation, so the tags are listed by default. --help is
// accepted without a file.
TEST(TagOptions, ListingWhenNothingElseIsAsked) {
  TagOptions options;
  ASSERT_TRUE(parse({"--keep-time", "a.velk"}, options));
  EXPECT_EQ(kinds(options), std::vector<OperationKind>{OperationKind::LIST_TAGS});
  TagOptions help;
  ASSERT_TRUE(parse({"--help"}, help));
  EXPECT_TRUE(help.help_requested);
}

TEST(TagOptions, TagFilesReadWhenParsed) {
  const testing::ScratchFolder folder("tag_options");
  // The carriage return is stripped and the empty last line skipped, leaving two entries. In the
  // second file the line "B" has no "=", which refuses the whole command line before any file is
  // worked on.
  testing::write_file(folder / "tags.txt", testing::text_bytes("A=1\r\nB=2\n\n"));
  TagOptions options;
  ASSERT_TRUE(parse({"-i", folder / "tags.txt", "a.velk"}, options));
  EXPECT_EQ(options.operations.at(0).entries, (std::vector<std::string>{"A=1", "B=2"}));
  testing::write_file(folder / "bad.txt", testing::text_bytes("A=1\nB\n"));
  TagOptions bad;
  EXPECT_FALSE(parse({"-i", folder / "bad.txt", "a.velk"}, bad));
}

TEST(TagOptions, Refused) {
  // The limits matter here: 16777216 is 2^24, one more than a block's 24-bit length can hold. One
  // output file cannot serve two inputs, so -e with two files is refused. Others lack a file, name
  // a tag badly, or give a value that is not UTF-8 or not wholly a number.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"-l"},
      {"-"},
      {"-s", "NOEQUALS", "a.velk"},
      {"-a", "BAD~NAME=x", "a.velk"},
      {"-a", "A=\xff", "a.velk"},
      {"-r", "A=b", "a.velk"},
      {"-i", "-", "a.velk"},
      {"-i", "/nonexistent/tags.txt", "a.velk"},
      {"-e", "out.txt", "a.velk", "b.velk"},
      {"--cue-out", "", "a.velk"},
      {"--pad", "16777216", "a.velk"},
      {"--pad", "-1", "a.velk"},
      {"--pad", "12x", "a.velk"},
      {"--no-such-option", "a.velk"},
  };
  for (const auto& arguments : refused) {
    std::string line;
    for (const std::string& argument : arguments) line += argument + " ";
    SCOPED_TRACE(line);
    TagOptions options;
    EXPECT_FALSE(parse(arguments, options));
  }
}

}  // namespace
}  // namespace velk::tag
