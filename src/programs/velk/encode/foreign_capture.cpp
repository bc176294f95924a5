/*
 * Collects the bytes around the samples of an input file and turns them into metadata blocks,
 * refusing with a printed reason when a step fails. The container walk gives the layout, the bytes
 * before and after the samples are read by it, and the pieces must pass the decode check before
 * blocks are made. The saved layout is what the two comparison functions later hold the reader's
 * offset and sample count against, so the capture has to succeed before either is called.
 */
#include "encode/foreign_capture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "format/allocation.h"
#include "common/console.h"
#include "velk/foreign_chunks.h"

namespace velk::encode {

using program::file_message;
using program::MessageKind;

namespace {

bool read_fully(int descriptor, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may deliver less than asked, so each round continues at offset plus done. An
    // interrupted call is repeated, while a result of 0 means the file ended before the span was
    // full and counts as failure.
    const ssize_t got = ::pread(descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Its result is false in every case, so a caller can print the reason and fail in one return
// statement.
bool refuse(const std::string& base_name, const std::string& reason) {
  file_message(MessageKind::ERROR, base_name, ": --keep-foreign-metadata cannot keep its chunks: %s\n", reason.c_str());
  return false;
}

}  // namespace

bool capture_foreign_chunks(std::FILE* input, const std::string& base_name, CapturedForeignChunks& out) {
  struct stat status {};
  const int descriptor = ::fileno(input);
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return refuse(base_name, "the input is not a regular file, and the chunks after the audio must be read first");
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const ReadAt read = [descriptor](std::uint64_t offset, std::span<std::uint8_t> bytes) {
    return read_fully(descriptor, offset, bytes);
  };
  const WalkResult walk = walk_container(read, size);
  if (!walk.layout) return refuse(base_name, walk.reason);
  const ContainerLayout& layout = *walk.layout;
  const std::uint64_t after_samples = layout.data_offset + layout.data_bytes;
  // Everything except the samples. In a file of 1000 bytes with 900 sample bytes from offset 44,
  // 100 bytes are kept: 44 before and, from byte 944, 56 after. The subtractions need the samples
  // to lie within size. The limit is tested before the buffers are allocated, so an oversized
  // remainder costs no memory.
  const std::uint64_t kept = size - layout.data_bytes;
  if (kept > kMaxForeignStoreBytes) {
    return refuse(base_name, "they take " + std::to_string(kept) + " bytes, more than the " +
                                 std::to_string(kMaxForeignStoreBytes) + " kept at most");
  }
  ForeignChunks chunks;
  chunks.form = layout.form;
  if (!allocating([&] {
        chunks.before.resize(layout.data_offset);
        chunks.after.resize(size - after_samples);
      })) {
    return refuse(base_name, "there is not memory enough to hold them");
  }
  if (!read_fully(descriptor, 0, chunks.before) || !read_fully(descriptor, after_samples, chunks.after)) {
    return refuse(base_name, "the input could not be read");
  }
  // The very check a decode makes, with the samples this file holds.
  const StreamShape shape{layout.channels, layout.container_bits, layout.data_bytes / layout.frame_bytes};
  // The chunks are moved into the check, so from here on only check.chunks may be used.
  ForeignCheck check = check_foreign_chunks(std::move(chunks), shape);
  if (!check.chunks) return refuse(base_name, check.damage);
  if (!make_foreign_chunks_blocks(*check.chunks, out.blocks)) {
    return refuse(base_name, "there is not memory enough to hold them");
  }
  out.layout = layout;
  return true;
}

bool samples_start_where_chunks_say(const CapturedForeignChunks& chunks, std::uint64_t offset,
                                    const std::string& base_name) {
  if (offset == chunks.layout.data_offset) return true;
  return refuse(base_name, "the samples were found at byte " + std::to_string(offset) +
                               ", the chunks put them at byte " + std::to_string(chunks.layout.data_offset));
}

bool samples_are_what_chunks_say(const CapturedForeignChunks& chunks, std::uint64_t samples,
                                 const std::string& base_name) {
  // Whole frames, one sample of each channel apiece: 4000 data bytes in frames of 4 bytes make
  // 1000 samples.
  const std::uint64_t framed = chunks.layout.data_bytes / chunks.layout.frame_bytes;
  if (samples == framed) return true;
  return refuse(base_name,
                std::to_string(samples) + " samples were encoded, the chunks frame " + std::to_string(framed));
}

}  // namespace velk::encode
