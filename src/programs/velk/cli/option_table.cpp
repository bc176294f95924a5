/*
 * Binds each command-line option to a function that applies it, in one table built at compile
 * time. The plain options use function templates whose target field, value or limit are template
 * arguments, so every instantiation has the signature of OptionSetter and a row needs no data of
 * its own. Those that write a field reach it through place, which finds the record from the class
 * of the member pointer. Options with more logic use the setters of option_setters.h. The rows end
 * in kOptionTable, and their order matters, because abbreviated names are resolved by it.
 */
#include "cli/option_table.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "cli/option_setters.h"
#include "cli/presets.h"
#include "common/c_numbers.h"
#include "common/console.h"

namespace velk::cli {

namespace {

using program::ProgramOptions;
using Coding = EncoderSettings;
using Analysis = program::AnalysisOptions;

// Where a field of the options or of one of their records is.
template <typename T>
T& place(ProgramOptions& options, T ProgramOptions::*field) {
  // This overload serves the fields that ProgramOptions holds directly, such as &O::blocksize.
  return options.*field;
}
// Overload resolution picks this one for a pointer to a member of EncoderSettings. A row can thus
// name &Coding::verify and have options.encoder.verify written, without saying where the record
// lies.
template <typename T>
T& place(ProgramOptions& options, T Coding::*field) {
  return options.encoder.*field;
}
// The same for the analysis record. A field of a further nested record needs an overload of its
// own before assign, text or number can take it.
template <typename T>
T& place(ProgramOptions& options, T Analysis::*field) {
  return options.analysis.*field;
}

// The type that number casts its value to. For a plain field it is the field's own type.
template <typename T>
struct Held {
  using type = T;
};
// For an optional field it is the type inside, so that the cast makes a bare value and the
// assignment then fills the optional.
template <typename T>
struct Held<std::optional<T>> {
  using type = T;
};

// The setters of the plain options: a field set to a value, to the argument, or to the
// argument read as a whole number of at most Max.
template <auto Field, auto Value>
HandlerResult assign(ProgramOptions& options, const OptionUse&) {
  // A pair of rows can switch one field both ways: --lax is assign<&Coding::streamable_subset,
  // false> and --no-lax the same with true. Whichever setter runs last decides.
  place(options, Field) = Value;
  return HandlerResult::OK;
}

// Keeps the argument as it was typed, so this setter refuses nothing; --skip and --until, for
// example, are read later by parse_skip_and_until. The rows that use it all have
// required_argument, which makes getopt_long insist on a value.
template <auto Field>
HandlerResult text(ProgramOptions& options, const OptionUse& use) {
  place(options, Field) = use.argument;
  return HandlerResult::OK;
}

// Max must fit the type of the field, because the cast below checks nothing. --channels uses
// INT_MAX: with a 32-bit int, 2147483647 is still taken and 2147483648 is refused before any cast.
template <auto Field, std::uint64_t Max>
HandlerResult number(ProgramOptions& options, const OptionUse& use) {
  auto& field = place(options, Field);
  const std::optional<std::uint64_t> value = program::whole_number(use.argument, Max);
  // Returning before the assignment leaves the field with the value it had when the argument is
  // refused.
  if (!value) return invalid_value(use.argument, use.label);
  // decltype(field) is a reference, and Held's specialisation matches only the bare optional. With
  // the reference left on, an optional field would fall to the general Held and the cast would
  // name the wrong type.
  field = static_cast<typename Held<std::remove_reference_t<decltype(field)>>::type>(*value);
  return HandlerResult::OK;
}

// Both flags are written each time, so no mix is left over from an earlier option: -M sets true
// and true, and a later -m gives true and false. Setting mid_side alone would keep the adaptive
// flag on. --no-mid-side and --no-adaptive-mid-side share stereo<false, false>, so either one
// clears both.
template <bool MidSide, bool Adaptive>
HandlerResult stereo(ProgramOptions& options, const OptionUse&) {
  options.encoder.mid_side = MidSide;
  options.encoder.adaptive_mid_side = Adaptive;
  return HandlerResult::OK;
}

// The digit options take no argument, so the level is part of the function: -5 runs preset<5>.
// --best and --fast are the same instantiations as -8 and -0. Level must stay within
// kHighestEncoderPreset, since apply_compression_preset does nothing above it and this setter
// would still return OK.
template <unsigned Level>
HandlerResult preset(ProgramOptions& options, const OptionUse&) {
  apply_compression_preset(options, Level);
  return HandlerResult::OK;
}

// Changes the program-wide verbosity and not the options, so it counts from the moment the option
// is handled, even for messages about later options. --no-silent passes 2, the level velk_main
// sets before parsing; -s passes 1 and --totally-silent 0.
template <unsigned Level>
HandlerResult verbosity(ProgramOptions&, const OptionUse&) {
  program::set_verbosity(Level);
  return HandlerResult::OK;
}

using program::long_only;
using program::with_letter;

using O = ProgramOptions;

// Table order resolves abbreviations: an abbreviation of several names that do the same is the
// first of them.
constexpr std::array<OptionRow, kOptionCount> kRows = {{
    with_letter("help", no_argument, 'h', assign<&O::help_requested, true>),
    with_letter("explain", no_argument, 'H', assign<&O::explain_requested, true>),
    with_letter("version", no_argument, 'v', assign<&O::version_requested, true>),
    with_letter("decode", no_argument, 'd', assign<&O::decode_mode, true>),
    with_letter("analyze", no_argument, 'a', analyze),
    with_letter("test", no_argument, 't', test),
    with_letter("stdout", no_argument, 'c', assign<&O::write_to_stdout, true>),
    with_letter("silent", no_argument, 's', verbosity<1>),
    long_only("totally-silent", no_argument, verbosity<0>),
    with_letter("force", no_argument, 'f', assign<&O::force_overwrite, true>),
    with_letter("threads", required_argument, 'j', set_threads),
    long_only("delete-input-file", no_argument, assign<&O::delete_input_file, true>),
    long_only("output-prefix", required_argument, text<&O::output_prefix>),
    long_only("output-dir", required_argument, text<&O::output_dir>),
    long_only("picture", required_argument, add_picture),
    long_only("picture-type", required_argument, set_picture_type),
    long_only("picture-description", required_argument, set_picture_description),
    long_only("picture-mime", required_argument, set_picture_mime),
    with_letter("output-name", required_argument, 'o', text<&O::output_name>),
    long_only("skip", required_argument, text<&O::skip_spec>),
    long_only("until", required_argument, text<&O::until_spec>),
    with_letter("decode-through-errors", no_argument, 'F', assign<&O::decode_through_errors, true>),
    long_only("cue", required_argument, text<&O::cue_spec>),
    long_only(kApplyReplayGainOptionName, optional_argument, set_decode_gain),
    long_only("cuesheet", required_argument, text<&O::cuesheet_file>),
    long_only("no-cued-seekpoints", no_argument, assign<&O::cued_seekpoints, false>),
    with_letter("tag", required_argument, 'T', add_tag),
    with_letter("compression-level-0", no_argument, '0', preset<0>),
    with_letter("compression-level-1", no_argument, '1', preset<1>),
    with_letter("compression-level-2", no_argument, '2', preset<2>),
    with_letter("compression-level-3", no_argument, '3', preset<3>),
    with_letter("compression-level-4", no_argument, '4', preset<4>),
    with_letter("compression-level-5", no_argument, '5', preset<5>),
    with_letter("compression-level-6", no_argument, '6', preset<6>),
    with_letter("compression-level-7", no_argument, '7', preset<7>),
    with_letter("compression-level-8", no_argument, '8', preset<8>),
    with_letter("compression-level-9", no_argument, '9', refuse_reserved_level),
    long_only("compression-level", required_argument, set_compression_level),
    with_letter("best", no_argument, '8', preset<8>),
    with_letter("fast", no_argument, '0', preset<0>),
    long_only("super-secret-totally-impractical-compression-level", no_argument, set_impractical_compression),
    with_letter("verify", no_argument, 'V', assign<&Coding::verify, true>),
    long_only("force-aiff-format", no_argument, assign<&O::force_aiff_format, true>),
    long_only("force-raw-format", no_argument, assign<&O::force_raw_format, true>),
    long_only("wave-extensible", no_argument, assign<&O::wave_extensible, true>),
    long_only("keep-foreign-metadata", no_argument, assign<&O::keep_foreign_metadata, true>),
    long_only("lax", no_argument, assign<&Coding::streamable_subset, false>),
    long_only("replay-gain", no_argument, assign<&O::replay_gain, true>),
    long_only("sector-align", no_argument, assign<&O::sector_align, true>),
    with_letter("seekpoint", required_argument, 'S', add_seekpoint_spec),
    with_letter("padding", required_argument, 'P', set_padding),
    long_only("ogg", no_argument, assign<&O::ogg_transport, true>),
    long_only("serial-number", required_argument, set_serial_number),
    with_letter("blocksize", required_argument, 'b', number<&O::blocksize, UINT_MAX>),
    with_letter("exhaustive-model-search", no_argument, 'e', assign<&Coding::exhaustive_model_search, true>),
    with_letter("max-lpc-order", required_argument, 'l', number<&Coding::max_lpc_order, UINT_MAX>),
    with_letter("mid-side", no_argument, 'm', stereo<true, false>),
    with_letter("adaptive-mid-side", no_argument, 'M', stereo<true, true>),
    with_letter("qlp-coeff-precision-search", no_argument, 'p', assign<&Coding::qlp_coeff_precision_search, true>),
    with_letter("qlp-coeff-precision", required_argument, 'q', number<&Coding::qlp_coeff_precision, UINT_MAX>),
    with_letter("rice-partition-order", required_argument, 'r', set_partition_orders),
    with_letter("extra", required_argument, 'x', set_extra_effort),
    long_only("endian", required_argument, set_endian),
    long_only("channels", required_argument, number<&O::raw_channels, INT_MAX>),
    long_only("bps", required_argument, number<&O::raw_bps, INT_MAX>),
    long_only("sample-rate", required_argument, number<&O::raw_sample_rate, INT_MAX>),
    long_only("sign", required_argument, set_sign),
    long_only("input-size", required_argument, number<&O::raw_input_size, INT64_MAX>),
    long_only("channel-map", required_argument, set_channel_map),
    long_only("residual-gnuplot", no_argument, assign<&Analysis::residual_gnuplot, true>),
    long_only("residual-text", no_argument, assign<&Analysis::residual_text, true>),
    long_only("no-decode-through-errors", no_argument, assign<&O::decode_through_errors, false>),
    long_only("no-silent", no_argument, verbosity<2>),
    long_only("no-force", no_argument, assign<&O::force_overwrite, false>),
    long_only("no-seektable", no_argument, no_seektable),
    long_only("no-delete-input-file", no_argument, assign<&O::delete_input_file, false>),
    long_only("no-replay-gain", no_argument, assign<&O::replay_gain, false>),
    long_only("no-sector-align", no_argument, assign<&O::sector_align, false>),
    long_only("no-keep-foreign-metadata", no_argument, assign<&O::keep_foreign_metadata, false>),
    long_only("no-lax", no_argument, assign<&Coding::streamable_subset, true>),
    long_only("no-ogg", no_argument, assign<&O::ogg_transport, false>),
    long_only("no-exhaustive-model-search", no_argument, assign<&Coding::exhaustive_model_search, false>),
    long_only("no-mid-side", no_argument, stereo<false, false>),
    long_only("no-adaptive-mid-side", no_argument, stereo<false, false>),
    long_only("no-qlp-coeff-prec-search", no_argument, assign<&Coding::qlp_coeff_precision_search, false>),
    long_only("no-padding", no_argument, no_padding),
    long_only("no-verify", no_argument, assign<&Coding::verify, false>),
    long_only("no-residual-gnuplot", no_argument, assign<&Analysis::residual_gnuplot, false>),
    long_only("no-residual-text", no_argument, assign<&Analysis::residual_text, false>),
    long_only("disable-constant-subframes", no_argument, assign<&Coding::disable_constant_subframes, true>),
    long_only("disable-fixed-subframes", no_argument, assign<&Coding::disable_fixed_subframes, true>),
    long_only("disable-verbatim-subframes", no_argument, assign<&Coding::disable_verbatim_subframes, true>),
}};

}  // namespace

// constinit makes the compiler reject a table that can't be built at compile time, so it is ready
// before any code runs, whatever the order of static initialisation. kOptionCount has to grow with
// the rows, as an extra one doesn't fit the array. The letters 8 and 0 stand in two rows each,
// which does no harm while both rows of a letter hold the same preset.
constinit const OptionTable kOptionTable{kRows};

}  // namespace velk::cli
