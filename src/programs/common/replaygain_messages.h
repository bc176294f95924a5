// ReplayGain as both programs do it: the encoder's --replay-gain measures each file as it
// encodes it and velk-tag's --gain each file it decodes, into one album per run, and both
// store the tags by the same rules with the same messages.
#pragma once

#include <string_view>

namespace velk {
class ReplayGain;
}  // namespace velk

namespace velk::program {

// Checks a title's format for ReplayGain (1 or 2 channels, a rate the analysis has filters
// for, the album's rate) and readies the title in `album` (null when the album could not be
// made). `option` names the option in the messages. False after printing why.
[[nodiscard]] bool begin_replaygain_title(std::string_view base_name, ReplayGain* album, unsigned channels,
                                          unsigned sample_rate, const char* option);

// A block of samples the analysis refused; said once per file.
void warn_replaygain_analysis_failed(std::string_view base_name);

// Storing the "title" or "album" tags into a file failed with the error text.
void report_replaygain_store_failure(std::string_view name, const char* what, const char* error);

// An album gain without some of its titles would be wrong for every file: with any file
// failed, the files keep their title tags only. Says so when some files were measured.
void warn_album_tags_not_written(unsigned failed_files, unsigned handled_files);

}  // namespace velk::program
