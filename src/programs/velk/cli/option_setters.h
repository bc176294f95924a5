// The setters of the options with logic of their own, named in the option table's rows; the
// plain ones (a flag, a text, a number) are the table's.
#pragma once

#include "cli/option_table.h"

namespace velk::cli {

// Refuses an option's value, naming both.
HandlerResult invalid_value(const char* argument, const char* label);

// Each setter from here on has exactly the signature of OptionSetter, because a row of kRows
// stores it as a plain function pointer. A changed parameter in one of them stops the table from
// compiling.
HandlerResult set_threads(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_serial_number(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_padding(program::ProgramOptions& options, const OptionUse& use);
// The row of --no-padding takes no argument, so there is no value in use for this setter to read.
HandlerResult no_padding(program::ProgramOptions& options, const OptionUse& use);
HandlerResult add_seekpoint_spec(program::ProgramOptions& options, const OptionUse& use);
HandlerResult no_seektable(program::ProgramOptions& options, const OptionUse& use);
HandlerResult add_tag(program::ProgramOptions& options, const OptionUse& use);
HandlerResult add_picture(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_picture_type(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_picture_description(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_picture_mime(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_partition_orders(program::ProgramOptions& options, const OptionUse& use);
// The level comes from the argument at run time here, while the rows of -0 to -8 each fix theirs
// as the template argument of preset.
HandlerResult set_compression_level(program::ProgramOptions& options, const OptionUse& use);
// -9 has a row so that it reaches this setter instead of ending as an unknown option in
// getopt_long.
HandlerResult refuse_reserved_level(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_impractical_compression(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_extra_effort(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_endian(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_sign(program::ProgramOptions& options, const OptionUse& use);
HandlerResult set_channel_map(program::ProgramOptions& options, const OptionUse& use);
// The row takes an optional argument: getopt_long accepts the long option alone or with a value
// attached by "=", and doesn't take the next word as its value. An absent value is therefore
// ordinary input here.
HandlerResult set_decode_gain(program::ProgramOptions& options, const OptionUse& use);
HandlerResult analyze(program::ProgramOptions& options, const OptionUse& use);
HandlerResult test(program::ProgramOptions& options, const OptionUse& use);

}  // namespace velk::cli
