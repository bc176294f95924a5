// An in-place write that neither a kill nor a failed write can leave half done: only when the
// bytes that change lie within one aligned 4 KiB page, and then in one write call, which the
// system carries out whole or not at all. Anything wider goes through a new file instead.
#pragma once

#include <cstdint>
#include <functional>

#include "metadata/stream_io.h"

namespace velk::metadata_detail {

inline constexpr std::uint64_t kPatchPage = 4096;

// Writes the new bytes, in order, to the sink it is given.
using ByteSource = std::function<IoStatus(const MetadataIoCallbacks::WriteCallback&)>;

struct PagePatch {
  enum class Fit { unchanged, one_page, too_wide };
  Fit fit = Fit::unchanged;
  std::uint64_t first = 0;  // the file offsets of the changed bytes: [first, end)
  std::uint64_t end = 0;
};

// Compares the bytes `source` writes with those of the file from offset `at` on. READ_ERROR
// when the file is shorter or cannot be read.
[[nodiscard]] IoStatus plan_page_patch(int descriptor, std::uint64_t at, const ByteSource& source, PagePatch& patch);

// Writes the changed bytes of a one-page patch with one write call and syncs them (WRITE_ERROR).
[[nodiscard]] IoStatus write_page_patch(int descriptor, std::uint64_t at, const ByteSource& source,
                                        const PagePatch& patch);

}  // namespace velk::metadata_detail
