/*
 * Prints velk-tag's help and version to standard output and its usage errors to standard error. A
 * check that refuses an option calls refuse_tag_usage, which reports the reason and yields false
 * for the check to return; print_tag_usage_hint is for the line that closes such an error. The
 * texts are constants, and the one state read is the program's verbosity, which silences errors
 * but does not touch help or version.
 */
#include "tag/tag_help.h"

#include <cstdarg>
#include <cstdio>

#include "common/console.h"
#include "velk/format.h"

namespace velk::tag {

namespace {

// One string made of adjacent literals, so a line ends where its own \n stands and not where the
// source line does. Backslashes meant for the reader are doubled: \\xHH prints as \xHH, while a
// single backslash would start a hexadecimal escape. The text is written by hand apart from the
// option table, so an option added, renamed or given another range has to be changed here as well.
constexpr const char* kHelp =
    "usage: velk-tag [OPTION]... FILE...\n"
    "Lists and edits the metadata of VELK files, native or Ogg: tags, cue sheets, pictures,\n"
    "ReplayGain, seek points and padding. The audio is never touched.\n"
    "\n"
    "With no operation, each file's tags are printed as NAME=VALUE lines. The operations\n"
    "apply to every FILE in the order given, in memory; a file is written once, after its\n"
    "last operation, and only when something changed. When any operation fails for a file,\n"
    "that file is left as it was.\n"
    "\n"
    "Listing:\n"
    "  -t, --tags               print the tags as NAME=VALUE lines\n"
    "  -l, --blocks             print every metadata block with its fields\n"
    "      --json               print one JSON document per file, each on one line\n"
    "Tags:\n"
    "  -s, --set=NAME=VALUE     set NAME to VALUE, replacing every value it had\n"
    "  -a, --add=NAME=VALUE     add one more value of NAME\n"
    "  -r, --remove=NAME        remove every value of NAME\n"
    "  -R, --remove-all         remove every tag (the vendor string stays)\n"
    "  -i, --import-tags=FILE   add the NAME=VALUE lines of FILE\n"
    "  -e, --export-tags=FILE   write the tags to FILE as NAME=VALUE lines\n"
    "Cue sheets:\n"
    "      --cue-in=FILE        store the cue sheet of the text FILE, in place of the file's\n"
    "                           own, and a seek point at each of its index points\n"
    "      --cue-out=FILE       write the file's cue sheet to FILE as text\n"
    "Pictures:\n"
    "      --add-picture=FILE   store the image FILE (PNG, JPEG or GIF, or any file with\n"
    "                           --picture-mime) as a picture\n"
    "      --remove-pictures    remove every picture, or those of --picture-type\n"
    "      --export-picture=FILE  write a picture's data to FILE (the first, or the one\n"
    "                           of --picture-index, counting from 1)\n"
    "      --picture-type=N     the type, 0 to 20 (3, front cover, when adding)\n"
    "      --picture-description=TEXT, --picture-mime=TYPE, --picture-index=N\n"
    "                           these four go to the picture operation before them or, with\n"
    "                           none before them, the first one\n"
    "ReplayGain:\n"
    "      --gain               measure every FILE (one album) and store its title gain and\n"
    "                           peak, and the album's gain and peak, as tags\n"
    "      --no-gain            remove the four ReplayGain tags\n"
    "Layout:\n"
    "      --seek=POINTS        add seek points: X a placeholder, Nx N points spread evenly,\n"
    "                           Ts one every T seconds, N one at sample N; items joined by ';'\n"
    "      --pad=N              add N bytes of padding at the end of the metadata\n"
    "      --compact            move all padding to the end of the metadata, as one block\n"
    "Writing:\n"
    "      --keep-time          keep each file's modification and access times\n"
    "      --rewrite            always write a whole new file, never into the file's padding\n"
    "                           (an Ogg file is always written so)\n"
    "\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "\n"
    "Field names are printable ASCII (0x20 to 0x7D) without '=' and match in any case;\n"
    "values are UTF-8. A file of -e, --cue-out or --export-picture is written only when\n"
    "one FILE is given,\n"
    "and only once every operation and the file's own write have succeeded.\n"
    "-t and -l show a backslash as \\\\, a line feed, carriage return and tab as \\n, \\r and\n"
    "\\t, and any other control character or byte that is not UTF-8 as \\xHH, so that no\n"
    "text of a file acts on the terminal; --json escapes as JSON does, -e writes the tags\n"
    "as stored. Metadata of more than 64 MiB or 65536 blocks in all is refused.\n"
    "Exit status: 0 when every file succeeded, 1 otherwise.\n";

// Ends with its own line feed, since the printing call adds none.
constexpr const char* kHint = "Type \"velk-tag --help\" for all options\n";

}  // namespace

// Written with fputs and not as a printf format, so a percent sign put into the help would print
// as itself.
void print_tag_help() { std::fputs(kHelp, stdout); }

// Ignores verbosity, so the version appears even in a quiet run.
void print_tag_version() { std::printf("velk-tag %s\n", kVersionString); }

// The result is false whether or not a message appears, so a quiet run still refuses the same
// options. The format brings its own line feed, and text from the user belongs in the arguments,
// not in the format: "%s needs a file name\n" with "--pad" prints "ERROR: --pad needs a file
// name".
bool refuse_tag_usage(const char* format, ...) {
  // Leaving before va_start means this path has no argument list to close.
  if (program::verbosity() < 1) return false;
  std::fputs("ERROR: ", stderr);
  std::va_list args;
  // Starts after format, the last named parameter; va_end must follow before the function returns.
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  return false;
}

// The hint goes through "%s" so that its text is not read as a format.
void print_tag_usage_hint() { program::level_print(stderr, 1, "%s", kHint); }

}  // namespace velk::tag
