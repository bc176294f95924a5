// The ReplayGain tags of an encoding run: each file's title tags once it is encoded, and the
// album tags into every file after the run.
#pragma once

#include <string>

#include "common/options.h"

namespace velk::cli {

// After a file was encoded into output_name: its title's gain and peak, which then count in
// the album, go into the file. A failure is reported; the file's result stays a success.
void store_title_tags(ReplayGain& album, const std::string& output_name);

// After the last file, given how many of the files handled failed: with none, the album's gain
// and peak go into every output file; otherwise nothing is written, and a warning says why
// when some files have title tags without them.
// Returns the run's status: 0, 1 after any failure, 2 for an entry that cannot have been
// encoded into a named file.
int store_album_tags(ReplayGain& album, const program::ProgramOptions& options, unsigned failed_files,
                     unsigned handled_files);

}  // namespace velk::cli
