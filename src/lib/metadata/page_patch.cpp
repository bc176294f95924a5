// Finding the changed bytes of an in-place edit and writing them in one call.
#include "metadata/page_patch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "format/allocation.h"

namespace velk::metadata_detail {

namespace {

constexpr std::size_t kComparePiece = 8192;

// Offsets are checked here before a cast to off_t, which could not hold a larger value.
bool fits_offset(std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

}  // namespace

// The source is run once and compared piece by piece, so the new bytes are never held as a whole.
// `patch` is assigned only after a full comparison; on an error it keeps its former value.
IoStatus plan_page_patch(int descriptor, std::uint64_t at, const ByteSource& source, PagePatch& patch) {
  std::uint64_t position = at;
  bool any = false;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool read_failed = false;
  std::array<std::uint8_t, kComparePiece> old_bytes;
  const auto compare = [&](std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t size = std::min(bytes.size(), old_bytes.size());
      if (!fits_offset(position)) {
        read_failed = true;
        return false;
      }
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::pread(descriptor, old_bytes.data() + got, size - got, static_cast<off_t>(position + got));
        // A pread may give fewer bytes than asked, hence the loop. Zero means the file ends before
        // the new bytes do, which counts as a failed read.
        if (n <= 0) {
          read_failed = true;
          return false;
        }
        got += static_cast<std::size_t>(n);
      }
      for (std::size_t i = 0; i < size; ++i) {
        if (old_bytes[i] == bytes[i]) continue;
        // `first` is set once while `last` follows every difference, so equal bytes between two
        // changed ones belong to the range.
        if (!any) first = position + i;
        any = true;
        last = position + i;
      }
      position += size;
      bytes = bytes.subspan(size);
    }
    return true;
  };
  // Handing the comparison over as a callback can take memory.
  const IoStatus status = allocating_value([&] { return source(compare); }).value_or(IoStatus::MEMORY_ALLOCATION_ERROR);
  // Checked before the status, because the source only sees its sink refuse bytes and cannot tell
  // that reading the file was the cause.
  if (read_failed) return IoStatus::READ_ERROR;
  if (status != IoStatus::OK) return status;
  patch = {};
  if (!any) return IoStatus::OK;
  patch.first = first;
  patch.end = last + 1;
  // What counts is the page, not the width: changes at 4090 and 4100 span 11 bytes but touch pages
  // 0 and 1, so they are too wide.
  patch.fit = first / kPatchPage == last / kPatchPage ? PagePatch::Fit::one_page : PagePatch::Fit::too_wide;
  return IoStatus::OK;
}

IoStatus write_page_patch(int descriptor, std::uint64_t at, const ByteSource& source, const PagePatch& patch) {
  // An end below first wraps to a huge difference, so the size test refuses that too.
  if (patch.fit != PagePatch::Fit::one_page || patch.end - patch.first > kPatchPage || patch.first < at) {
    return IoStatus::INTERNAL_ERROR;
  }
  std::array<std::uint8_t, kPatchPage> page;
  std::uint64_t position = at;
  const auto capture = [&](std::span<const std::uint8_t> bytes) {
    // Only the overlap of this piece with the patch is kept. For a patch starting at 5000, a piece
    // covering 4990 to 5003 gives its last 4 bytes, from piece offset 10 to page offset 0.
    const std::uint64_t from = std::max(position, patch.first);
    const std::uint64_t to = std::min(position + bytes.size(), patch.end);
    if (from < to) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - position), to - from,
                  page.begin() + static_cast<std::ptrdiff_t>(from - patch.first));
    }
    position += bytes.size();
    return true;
  };
  const IoStatus status = allocating_value([&] { return source(capture); }).value_or(IoStatus::MEMORY_ALLOCATION_ERROR);
  if (status != IoStatus::OK) return status;
  // A source that wrote less than when the patch was planned would leave part of `page` unset, so
  // nothing is written then.
  if (position < patch.end || !fits_offset(patch.end)) return IoStatus::INTERNAL_ERROR;
  const auto size = static_cast<std::size_t>(patch.end - patch.first);
  // One call for all of it: a kill or a failure leaves every byte old, or every byte new.
  if (::lseek(descriptor, static_cast<off_t>(patch.first), SEEK_SET) < 0) return IoStatus::SEEK_ERROR;
  if (::write(descriptor, page.data(), size) != static_cast<ssize_t>(size)) return IoStatus::WRITE_ERROR;
  return ::fdatasync(descriptor) == 0 ? IoStatus::OK : IoStatus::WRITE_ERROR;
}

}  // namespace velk::metadata_detail
