// The version line, the banner, the usage block, the short usage and the help.
#include <cstdio>

#include "cli/help_texts.h"
#include "velk/format.h"

namespace velk::cli {

namespace {

// The closing newline is part of the text because fputs adds none. Without it the line printed
// next would run on from the rule.
constexpr const char* kRule = "===============================================================================\n";

// Adjacent literals join into one string, so every line has to carry its own newline. It is
// written with fputs, which does not interpret percent signs. The last newline matters, since
// print_banner puts the closing rule directly after this text.
constexpr const char* kBannerNotice =
    "Copyright (C) the velk authors\n"
    "\n"
    "velk is free software: you may use it, study how it works, change it and\n"
    "pass it on, with or without changes, under the terms of the licence that\n"
    "came with it.  The same terms cover the codec library and this\n"
    "documentation.\n"
    "\n"
    "velk comes with no warranty of any kind, not even that it is fit for sale\n"
    "or for any particular purpose.  You use it at your own risk; the licence\n"
    "has the details.\n"
    "\n"
    "You should have received a copy of the licence along with velk.  If not,\n"
    "ask whoever gave you this copy for one, or look for it where you obtained\n"
    "the program.\n";

// The four forms differ by the mode letter: none encodes, while -d, -t and -a all read VELK files,
// since testing and analyzing are kinds of decoding. The empty line at the end separates the block
// from the option summary that print_help writes next.
constexpr const char* kUsageBlock =
    "Usage:\n"
    "\n"
    " Encoding: velk [<general-options>] [<encoding/format-options>] [INPUTFILE [...]]\n"
    " Decoding: velk -d [<general-options>] [<format-options>] [VELKFILE [...]]\n"
    "  Testing: velk -t [<general-options>] [VELKFILE [...]]\n"
    "Analyzing: velk -a [<general-options>] [<analysis-options>] [VELKFILE [...]]\n"
    "\n";

// It opens with an empty line because it follows the banner's closing rule, and it repeats only
// the basic call of each mode. The level range and the default given here also appear in the usage
// and option texts, so a change to the presets has to be carried into each text by hand.
constexpr const char* kShortUsage =
    "\n"
    "This is the short help; for all options use 'velk --help'; for even more\n"
    "instructions use 'velk --explain'\n"
    "\n"
    "To encode:\n"
    "  velk [-#] [INPUTFILE [...]]\n"
    "\n"
    "  -# is -0 (fastest compression) to -8 (highest compression); -5 is the default\n"
    "\n"
    "To decode:\n"
    "  velk -d [INPUTFILE [...]]\n"
    "\n"
    "To test:\n"
    "  velk -t [INPUTFILE [...]]\n";

// This is plain text that nothing parses: the options themselves come from kOptionTable, and a row
// added, renamed or dropped there leaves this list as it was. The limits are written out as digits
// too. The top of -x, for instance, is checked against kMaxExtraEffort in set_extra_effort, so a
// new value of that constant has to be copied here. In the preset rows, "-r 3,3" gives both the
// minimum and the maximum order, while a single number such as "-r 4" means 0,4, as
// set_partition_orders reads it. The --no-keep-foreign-metadata option is listed twice on purpose
// of its two roles, under decoding and under the negative options.
constexpr const char* kOptionSummary =
    "general options:\n"
    "  -v, --version                Show the velk version number\n"
    "  -h, --help                   Show this screen\n"
    "  -H, --explain                Show detailed explanation of usage and options\n"
    "  -d, --decode                 Decode (the default behavior is to encode)\n"
    "  -t, --test                   Same as -d except no decoded file is written\n"
    "  -a, --analyze                Same as -d except an analysis file is written\n"
    "  -c, --stdout                 Write output to stdout\n"
    "  -s, --silent                 Do not write runtime encode/decode statistics\n"
    "      --totally-silent         Do not print anything, including errors\n"
    "  -f, --force                  Force overwriting of output files\n"
    "  -j, --threads=#              Threads to use; 0, the default, uses every CPU\n"
    "  -o, --output-name=FILENAME   Force the output file name\n"
    "      --output-prefix=STRING   Prepend STRING to output names\n"
    "      --output-dir=DIR         Write each output into DIR under its base name\n"
    "      --delete-input-file      Deletes after a successful encode/decode\n"
    "      --skip={#|mm:ss.ss}      Skip the given initial samples for each input\n"
    "      --until={#|[+|-]mm:ss.ss}  Stop at the given sample for each input file\n"
    "      --ogg                    Encode into Ogg (decoding tells by content)\n"
    "      --serial-number=#        Serial number to use for the VELK stream\n"
    "analysis options:\n"
    "      --residual-text          Include residual signal in text output\n"
    "      --residual-gnuplot       Generate gnuplot files of residual distribution\n"
    "decoding options:\n"
    "  -F, --decode-through-errors  Decode on through stream errors (exit status 1)\n"
    "      --cue=[#.#][-[#.#]]      Set the beginning and ending cuepoints to decode\n"
    "      --wave-extensible        Write WAVE files with the extensible header\n"
    "      --no-keep-foreign-metadata  Write the plain header, not the kept chunks\n"
    "encoding options:\n"
    "  -V, --verify                 Verify a correct encoding\n"
    "      --lax                    Allow encoder to generate non-Subset files\n"
    "      --sector-align           Align multiple files on sector boundaries\n"
    "      --replay-gain            Calculate ReplayGain & store in Vorbis comments\n"
    "      --cuesheet=FILENAME      Import cuesheet and store in CUESHEET block\n"
    "      --channel-map=none       Encode WAVE channels in file order, any mask\n"
    "      --keep-foreign-metadata  Keep WAVE/AIFF chunks to decode the same file\n"
    "  -T, --tag=FIELD=VALUE        Add a Vorbis comment; may appear multiple times\n"
    "      --picture=FILE           Add a picture (PNG, JPEG or GIF); may repeat\n"
    "      --picture-type=#         Picture type, 0 to 20 (the default: 3, front)\n"
    "      --picture-description=TEXT  Description of the picture\n"
    "      --picture-mime=TYPE      MIME type of a picture of another format\n"
    "  -S, --seekpoint={#|X|#x|#s}  Add seek point(s)\n"
    "  -P, --padding=#              Write a PADDING block of length #\n"
    "  -0, --compression-level-0, --fast  Synonymous with -l 0 -b 1152 -r 2,2\n"
    "  -1, --compression-level-1          Synonymous with -l 0 -b 1152 -M -r 2,2\n"
    "  -2, --compression-level-2          Synonymous with -l 0 -b 1152 -m -r 3\n"
    "  -3, --compression-level-3          Synonymous with -l 6 -b 4608 -r 3,3\n"
    "  -4, --compression-level-4          Synonymous with -l 8 -b 4608 -M -r 3,3\n"
    "  -5, --compression-level-5          Synonymous with -l 8 -b 4608 -m -r 3,3\n"
    "  -6, --compression-level-6          Synonymous with -l 8 -b 4608 -m -r 4\n"
    "  -7, --compression-level-7          Synonymous with -l 8 -b 4608 -m -e -r 6\n"
    "  -8, --compression-level-8, --best  Synonymous with -l 12 -b 4608 -m -e -r 6\n"
    "      --compression-level=#          Synonymous with -#, # from 0 to 8\n"
    "  -b, --blocksize=#                  Specify blocksize in samples\n"
    "  -m, --mid-side                     Try mid-side coding for each frame\n"
    "  -M, --adaptive-mid-side            Adaptive mid-side coding for all frames\n"
    "  -e, --exhaustive-model-search      Do exhaustive model search (expensive!)\n"
    "  -l, --max-lpc-order=#              Max LPC order; 0 => only fixed predictors\n"
    "  -p, --qlp-coeff-precision-search   Exhaustively search LP coeff quantization\n"
    "  -q, --qlp-coeff-precision=#        Specify precision in bits\n"
    "  -r, --rice-partition-order=[#,]#   Set [min,]max residual partition order\n"
    "                                     (above 8 only with --lax)\n"
    "  -x, --extra=#                      Extra encoder effort, 0 (none) to 6\n"
    "format options:\n"
    "      --endian={big|little}    Set byte order for samples\n"
    "      --channels=#             Number of channels\n"
    "      --bps=#                  Number of bits per sample\n"
    "      --sample-rate=#          Sample rate in Hz\n"
    "      --sign={signed|unsigned} Sign of samples (required for raw input)\n"
    "      --input-size=#           Size of the raw input in bytes\n"
    "      --force-aiff-format      Force decoding to AIFF format\n"
    "      --force-raw-format       Treat input or output as raw samples\n"
    "negative options:\n"
    "      --no-adaptive-mid-side\n"
    "      --no-cued-seekpoints\n"
    "      --no-decode-through-errors\n"
    "      --no-delete-input-file\n"
    "      --no-exhaustive-model-search\n"
    "      --no-keep-foreign-metadata\n"
    "      --no-lax\n"
    "      --no-mid-side\n"
    "      --no-ogg\n"
    "      --no-padding\n"
    "      --no-qlp-coeff-prec-search\n"
    "      --no-replay-gain\n"
    "      --no-residual-gnuplot\n"
    "      --no-residual-text\n"
    "      --no-sector-align\n"
    "      --no-seektable\n"
    "      --no-silent\n"
    "      --no-force\n"
    "      --no-verify\n";

}  // namespace

// Prints one line with no banner around it, so the output of -v stays short enough to be read by a
// script. The version comes from kVersionString, the same constant the banner uses, so the two
// cannot disagree.
void print_version() { std::printf("velk %s\n", kVersionString); }

// Both the short usage and the help start with this, so a change here shows in both. It ends after
// a full line, and the callers can go on at the start of the next one.
void print_banner() {
  // The same rule is printed before and after the text to frame it, and the order of the four
  // calls is the order on the screen.
  std::fputs(kRule, stdout);
  // Only this line needs printf, for the version. The fixed texts go through fputs, where a
  // percent sign stays a plain character. All of it goes to the same buffered stream, which keeps
  // the pieces in order.
  std::printf("velk - Command-line VELK encoder/decoder version %s\n", kVersionString);
  std::fputs(kBannerNotice, stdout);
  std::fputs(kRule, stdout);
}

// Writes the calling forms alone, without banner or options. It is a function of its own so that
// print_help can place the block between the two.
void print_usage() { std::fputs(kUsageBlock, stdout); }

// Banner first, then the short text, whose leading empty line sets it off from the rule. The usage
// block is not printed here, because the short text brings its own calling forms.
void print_short_usage() {
  print_banner();
  std::fputs(kShortUsage, stdout);
}

// The three parts follow one another with no separators added here: the banner ends with a rule
// and the usage block with an empty line, so the option summary starts on a fresh line. Changing
// the order would lose that spacing.
void print_help() {
  print_banner();
  print_usage();
  std::fputs(kOptionSummary, stdout);
}

}  // namespace velk::cli
