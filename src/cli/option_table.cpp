/*
 * Defines the table of long option names that getopt_long searches. Entries are built by two
 * helpers: one gives a name the code of a letter, so that handle_letter treats both spellings
 * alike, and the other gives it a LongOnlyOption code for handle_long_only. The flag pointer is
 * null throughout, which makes getopt_long return the code instead of storing it, and
 * handle_option relies on that code to choose the handler.
 */
#include "cli/option_table.h"

namespace velk::cli {

namespace {

// The entry keeps the pointer to the name and no copy, so the name has to live as long as the
// table, as a string literal does. The letter widens to int without a cast.
constexpr option with_letter(const char* name, int has_arg, char letter) { return {name, has_arg, nullptr, letter}; }

// For names without a short form. The code has to have a case in handle_long_only, which is where
// handle_option sends it.
constexpr option long_only(const char* name, int has_arg, LongOnlyOption code) {
  // A scoped enum does not convert to int by itself, hence the cast; handle_option casts the code
  // back.
  return {name, has_arg, nullptr, static_cast<int>(code)};
}

using L = LongOnlyOption;

}  // namespace

// The size, 84, counts the closing entry, so adding a name means raising it; too many entries do
// not compile. getopt_long finds the end by the null name, which must stay last. Several names may
// share a code: --best and --compression-level-8 both return '8'. Unambiguous abbreviations are
// accepted, so a new name can make an old abbreviation ambiguous, as "--ver" is between version
// and verify. The one entry with an optional argument takes its value only after "="; without it
// set_decode_gain receives null.
const std::array<option, 84> kLongOptions = {{
    with_letter("help", no_argument, 'h'),
    with_letter("explain", no_argument, 'H'),
    with_letter("version", no_argument, 'v'),
    with_letter("decode", no_argument, 'd'),
    with_letter("analyze", no_argument, 'a'),
    with_letter("test", no_argument, 't'),
    with_letter("stdout", no_argument, 'c'),
    with_letter("silent", no_argument, 's'),
    long_only("totally-silent", no_argument, L::TOTALLY_SILENT),
    with_letter("force", no_argument, 'f'),
    long_only("delete-input-file", no_argument, L::DELETE_INPUT_FILE),
    long_only("output-prefix", required_argument, L::OUTPUT_PREFIX),
    with_letter("output-name", required_argument, 'o'),
    long_only("skip", required_argument, L::SKIP),
    long_only("until", required_argument, L::UNTIL),
    with_letter("decode-through-errors", no_argument, 'F'),
    long_only("cue", required_argument, L::CUE),
    long_only(kApplyReplayGainOptionName, optional_argument, L::APPLY_REPLAYGAIN),
    long_only("cuesheet", required_argument, L::CUESHEET),
    long_only("no-cued-seekpoints", no_argument, L::NO_CUED_SEEKPOINTS),
    with_letter("tag", required_argument, 'T'),
    with_letter("compression-level-0", no_argument, '0'),
    with_letter("compression-level-1", no_argument, '1'),
    with_letter("compression-level-2", no_argument, '2'),
    with_letter("compression-level-3", no_argument, '3'),
    with_letter("compression-level-4", no_argument, '4'),
    with_letter("compression-level-5", no_argument, '5'),
    with_letter("compression-level-6", no_argument, '6'),
    with_letter("compression-level-7", no_argument, '7'),
    with_letter("compression-level-8", no_argument, '8'),
    with_letter("compression-level-9", no_argument, '9'),
    with_letter("best", no_argument, '8'),
    with_letter("fast", no_argument, '0'),
    long_only("super-secret-totally-impractical-compression-level", no_argument, L::SUPER_SECRET_COMPRESSION),
    with_letter("verify", no_argument, 'V'),
    long_only("force-aiff-format", no_argument, L::FORCE_AIFF_FORMAT),
    long_only("force-raw-format", no_argument, L::FORCE_RAW_FORMAT),
    long_only("wave-extensible", no_argument, L::WAVE_EXTENSIBLE),
    long_only("lax", no_argument, L::LAX),
    long_only("replay-gain", no_argument, L::REPLAY_GAIN),
    long_only("sector-align", no_argument, L::SECTOR_ALIGN),
    with_letter("seekpoint", required_argument, 'S'),
    with_letter("padding", required_argument, 'P'),
    long_only("ogg", no_argument, L::OGG),
    long_only("serial-number", required_argument, L::SERIAL_NUMBER),
    with_letter("blocksize", required_argument, 'b'),
    with_letter("exhaustive-model-search", no_argument, 'e'),
    with_letter("max-lpc-order", required_argument, 'l'),
    with_letter("mid-side", no_argument, 'm'),
    with_letter("adaptive-mid-side", no_argument, 'M'),
    with_letter("qlp-coeff-precision-search", no_argument, 'p'),
    with_letter("qlp-coeff-precision", required_argument, 'q'),
    with_letter("rice-partition-order", required_argument, 'r'),
    with_letter("extra", required_argument, 'x'),
    long_only("endian", required_argument, L::ENDIAN),
    long_only("channels", required_argument, L::CHANNELS),
    long_only("bps", required_argument, L::BPS),
    long_only("sample-rate", required_argument, L::SAMPLE_RATE),
    long_only("sign", required_argument, L::SIGN),
    long_only("input-size", required_argument, L::INPUT_SIZE),
    long_only("channel-map", required_argument, L::CHANNEL_MAP),
    long_only("residual-gnuplot", no_argument, L::RESIDUAL_GNUPLOT),
    long_only("residual-text", no_argument, L::RESIDUAL_TEXT),
    long_only("no-decode-through-errors", no_argument, L::NO_DECODE_THROUGH_ERRORS),
    long_only("no-silent", no_argument, L::NO_SILENT),
    long_only("no-force", no_argument, L::NO_FORCE),
    long_only("no-seektable", no_argument, L::NO_SEEKTABLE),
    long_only("no-delete-input-file", no_argument, L::NO_DELETE_INPUT_FILE),
    long_only("no-replay-gain", no_argument, L::NO_REPLAY_GAIN),
    long_only("no-sector-align", no_argument, L::NO_SECTOR_ALIGN),
    long_only("no-lax", no_argument, L::NO_LAX),
    long_only("no-ogg", no_argument, L::NO_OGG),
    long_only("no-exhaustive-model-search", no_argument, L::NO_EXHAUSTIVE_MODEL_SEARCH),
    long_only("no-mid-side", no_argument, L::NO_MID_SIDE),
    long_only("no-adaptive-mid-side", no_argument, L::NO_ADAPTIVE_MID_SIDE),
    long_only("no-qlp-coeff-prec-search", no_argument, L::NO_QLP_COEFF_PREC_SEARCH),
    long_only("no-padding", no_argument, L::NO_PADDING),
    long_only("no-verify", no_argument, L::NO_VERIFY),
    long_only("no-residual-gnuplot", no_argument, L::NO_RESIDUAL_GNUPLOT),
    long_only("no-residual-text", no_argument, L::NO_RESIDUAL_TEXT),
    long_only("disable-constant-subframes", no_argument, L::DISABLE_CONSTANT_SUBFRAMES),
    long_only("disable-fixed-subframes", no_argument, L::DISABLE_FIXED_SUBFRAMES),
    long_only("disable-verbatim-subframes", no_argument, L::DISABLE_VERBATIM_SUBFRAMES),
    option{nullptr, 0, nullptr, 0},
}};

}  // namespace velk::cli
