// Files of a run handled several at once, each on a thread of its own with a share of the
// run's threads, as if one at a time: each file's messages come out together and in the order
// of the files, the one whose turn it is writing straight through.
#pragma once

#include <cstddef>
#include <functional>

namespace velk::program {

// Handles one file with `threads` threads for its own work; returns the file's status.
using FileJob = std::function<int(std::size_t index, unsigned threads)>;

// Runs job(0) .. job(count - 1) with at most `threads` threads in all (files take one each
// while many remain, the last ones what is free) and returns the statuses or'ed together.
// Files started ahead of the one whose turn it is are at most some dozens per thread, so that
// what waits for its turn (finished files hold their messages) stays bounded by the thread
// count.
int run_files_at_once(std::size_t count, unsigned threads, const FileJob& job);

}  // namespace velk::program
