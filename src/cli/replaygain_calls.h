// What the command line needs of ReplayGain: the rate check for --sample-rate, the title and
// album results, and storing them into finished files. Error texts are static; null means
// success.
#pragma once

#include <string>

namespace velk::cli {

[[nodiscard]] bool replaygain_rate_is_valid(unsigned sample_rate);
void replaygain_title_result(float& gain, float& peak);
void replaygain_album_result(float& gain, float& peak);
const char* replaygain_store_title_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats);
const char* replaygain_store_album_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats);

}  // namespace velk::cli
