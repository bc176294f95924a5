// Writing a chain back: the padding rules, then in place or by a whole-file rewrite through a
// temporary file, for a named file or through the client's callbacks.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "metadata/block_writer.h"
#include "metadata/chain_status.h"
#include "metadata/file_stats.h"
#include "metadata/padding_plan.h"
#include "metadata/replacement_file.h"
#include "metadata/stream_io.h"
#include "velk/metadata.h"
#include "velk/metadata_chain.h"

namespace velk {

using namespace metadata_detail;

namespace {

// Writes an edited chain back, either over the old blocks or as part of a full copy of the stream.
// ready_to_write screens the chain, prepare adjusts the padding at its end, and the resulting
// length decides the route. If it equals initial_length_, the blocks are overwritten from
// first_offset_ on. Otherwise the copy consists of the bytes before first_offset_, the new blocks
// and the bytes from last_offset_ on. For a named file, write picks the route itself, while a
// callback client has to make the call that agrees with needs_full_rewrite.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Stops at the first block that fails, and the blocks before it have been written by then.
template <typename Nodes>
IoStatus write_blocks(const MetadataIoCallbacks::WriteCallback& write, const Nodes& nodes) {
  for (const auto& block : nodes) {
    const IoStatus status = write_block(write, *block);
    if (status != IoStatus::OK) return status;
  }
  return IoStatus::OK;
}

}  // namespace

bool MetadataChain::ready_to_write(Origin origin) {
  if (origin_ != origin) {
    fail(MetadataChainStatus::READ_WRITE_MISMATCH);
    return false;
  }
  // A chain that failed to read holds only some of the file's blocks.
  bool ready = complete_ && !nodes_.empty();
  // Besides being writable, exactly the final block must carry the last-block flag. A flag set
  // earlier would make a reader stop there and take the remaining blocks for audio.
  for (auto it = nodes_.begin(); ready && it != nodes_.end(); ++it) {
    ready = block_writable(**it) && (*it)->is_last == (std::next(it) == nodes_.end());
  }
  if (!ready) fail(MetadataChainStatus::ILLEGAL_INPUT);
  return ready;
}

bool MetadataChain::needs_full_rewrite(bool use_padding) const {
  if (nodes_.empty()) return false;
  const std::uint64_t current = current_length();
  // Makes the same plan as prepare but does not apply it, so the chain stays unchanged and the
  // answer agrees with what a write would do.
  const PaddingPlan plan = use_padding ? plan_padding(current, initial_length_, *nodes_.back()) : PaddingPlan{};
  return length_after(plan, current, *nodes_.back()) != initial_length_;
}

bool MetadataChain::prepare(bool use_padding) {
  if (!use_padding || nodes_.empty()) return true;
  const PaddingPlan plan = plan_padding(current_length(), initial_length_, *nodes_.back());
  // The plan asks for no change, so the chain and its flags stay as they are.
  if (!plan.replace_last && plan.bytes == 0) return true;
  try {
    // Zero bytes give no pieces, which together with replace_last means that the last block is to
    // go.
    const std::vector<std::uint32_t> lengths =
        plan.bytes > 0 ? padding_pieces(plan.bytes) : std::vector<std::uint32_t>{};
    // Every new block first, so that running out of memory changes nothing.
    Nodes added;
    // When the last block is replaced it takes the first piece itself, so new blocks start from
    // the second. Three pieces then add two blocks, and without replacement they add three.
    for (std::size_t i = plan.replace_last ? 1 : 0; i < lengths.size(); ++i) {
      std::unique_ptr<StreamMetadata> padding = block_new(MetadataType::PADDING);
      // Turned into the exception so that both ways of running out of memory end in the one
      // handler below.
      if (padding == nullptr) throw std::bad_alloc();
      padding->length = lengths[i];
      added.push_back(std::move(padding));
    }
    if (plan.replace_last && lengths.empty()) {
      nodes_.pop_back();
      nodes_removed();
    } else if (plan.replace_last) {
      nodes_.back()->length = lengths.front();
    }
    // Splicing relinks the new blocks without allocating, so it cannot fail halfway.
    nodes_.splice(nodes_.end(), added);
  } catch (const std::bad_alloc&) {
    fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    return false;
  }
  // The old last block may now have padding behind it, or may be gone, so the flags are set anew.
  fix_last_flags();
  return true;
}

bool MetadataChain::write(bool use_padding, bool preserve_file_stats) {
  if (!ready_to_write(Origin::file) || !prepare(use_padding)) return false;
  // Taken before either route touches the file, since writing changes the modification time.
  const std::optional<FileStats> stats = preserve_file_stats ? take_file_stats(*filename_) : std::nullopt;
  // The length is compared after prepare, which may have changed the padding to make up the
  // difference.
  const bool written = current_length() == initial_length_ ? write_in_place() : rewrite_file();
  // Runs whether or not the write succeeded, as a failed one may have changed the times as well.
  if (stats) restore_file_stats(*filename_, *stats);
  return written;
}

bool MetadataChain::write_whole_file(bool preserve_file_stats) {
  // The padding step is left out here, so the blocks are written exactly as they are in the chain.
  if (!ready_to_write(Origin::file)) return false;
  const std::optional<FileStats> stats = preserve_file_stats ? take_file_stats(*filename_) : std::nullopt;
  const bool written = rewrite_file();
  if (stats) restore_file_stats(*filename_, *stats);
  return written;
}

bool MetadataChain::write_in_place() {
  // Update mode keeps the existing contents; opening with "wb" would empty the file and lose the
  // audio behind the blocks.
  OwnedFile file(std::fopen(filename_->c_str(), "r+b"));
  if (!file) {
    fail(MetadataChainStatus::ERROR_OPENING_FILE);
    return false;
  }
  const MetadataIoCallbacks io = file_callbacks(file.get());
  if (!io.seek(static_cast<std::int64_t>(first_offset_), SEEK_SET)) {
    fail(MetadataChainStatus::SEEK_ERROR);
    return false;
  }
  IoStatus status = write_blocks(io.write, nodes_);
  // Flushed while the file is still owned. It is then released and closed by hand, because the
  // deleter would discard the result of fclose.
  if (status == IoStatus::OK && std::fflush(file.get()) != 0) status = IoStatus::WRITE_ERROR;
  // A full disk may show only when the file is closed.
  if (std::fclose(file.release()) != 0 && status == IoStatus::OK) status = IoStatus::WRITE_ERROR;
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  return true;
}

bool MetadataChain::rewrite_file() {
  // Opened for update though only read: a file its owner may not write is not replaced.
  OwnedFile source(std::fopen(filename_->c_str(), "r+b"));
  struct stat original {};
  // The details are asked of the open handle, not the name, so they belong to the file being
  // copied. Anything but a regular file is refused.
  if (!source || ::fstat(::fileno(source.get()), &original) != 0 || !S_ISREG(original.st_mode)) {
    fail(MetadataChainStatus::ERROR_OPENING_FILE);
    return false;
  }
  // A file cut short since it was read has lost audio the copy would miss.
  if (original.st_size < 0 || static_cast<std::uint64_t>(original.st_size) < last_offset_) {
    fail(MetadataChainStatus::READ_ERROR);
    return false;
  }
  const MetadataIoCallbacks io = file_callbacks(source.get());
  ReplacementFile temporary;
  // From here on, each step runs only if the status is still OK, so the first failure skips the
  // rest, commit included.
  IoStatus status = temporary.create(*filename_);
  const auto& write = temporary.callbacks().write;
  if (status == IoStatus::OK) status = io.seek(0, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  // Carries over what lies ahead of the first block header, the marker included.
  if (status == IoStatus::OK) status = copy_bytes(io.read, write, first_offset_);
  if (status == IoStatus::OK) status = write_blocks(write, nodes_);
  if (status == IoStatus::OK) {
    // Jumps over the old blocks in the source, whose place the new ones have taken in the copy.
    status = io.seek(static_cast<std::int64_t>(last_offset_), SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  }
  if (status == IoStatus::OK) status = copy_to_end(io, write);
  if (status == IoStatus::OK) status = temporary.commit(original);
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  // The file now has the new layout, so the next write must measure against it. With a first
  // offset of 4 and 1200 bytes of blocks, the audio begins at 1204.
  initial_length_ = current_length();
  last_offset_ = first_offset_ + initial_length_;
  return true;
}

bool MetadataChain::write_via_callbacks(bool use_padding, const MetadataIoCallbacks& callbacks) {
  // Tested ahead of the callbacks, so a chain read from a named file reports the mismatch even
  // when callbacks are missing too.
  if (origin_ != Origin::callbacks) {
    fail(MetadataChainStatus::READ_WRITE_MISMATCH);
    return false;
  }
  if (!callbacks.write || !callbacks.seek) {
    fail(MetadataChainStatus::INVALID_CALLBACKS);
    return false;
  }
  if (!ready_to_write(Origin::callbacks)) return false;
  // Asked before prepare, so a call refused here leaves the padding unchanged and the client can
  // go on to the other call.
  if (needs_full_rewrite(use_padding)) {
    fail(MetadataChainStatus::WRONG_WRITE_CALL);
    return false;
  }
  if (!prepare(use_padding)) return false;
  if (!callbacks.seek(static_cast<std::int64_t>(first_offset_), SEEK_SET)) {
    fail(MetadataChainStatus::SEEK_ERROR);
    return false;
  }
  const IoStatus status = write_blocks(callbacks.write, nodes_);
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  return true;
}

bool MetadataChain::write_via_callbacks_with_temp(bool use_padding, const MetadataIoCallbacks& callbacks,
                                                  const MetadataIoCallbacks::WriteCallback& temp_write) {
  if (origin_ != Origin::callbacks) {
    fail(MetadataChainStatus::READ_WRITE_MISMATCH);
    return false;
  }
  // The write callback is not required, because the output goes through temp_write alone.
  if (!callbacks.read || !callbacks.seek || !callbacks.eof || !temp_write) {
    fail(MetadataChainStatus::INVALID_CALLBACKS);
    return false;
  }
  if (!ready_to_write(Origin::callbacks)) return false;
  if (!needs_full_rewrite(use_padding)) {
    fail(MetadataChainStatus::WRONG_WRITE_CALL);
    return false;
  }
  if (!prepare(use_padding)) return false;
  // The client's stream may be at any position, and the copy has to begin at its first byte.
  IoStatus status = callbacks.seek(0, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = copy_bytes(callbacks.read, temp_write, first_offset_);
  if (status == IoStatus::OK) status = write_blocks(temp_write, nodes_);
  if (status == IoStatus::OK) {
    status = callbacks.seek(static_cast<std::int64_t>(last_offset_), SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  }
  if (status == IoStatus::OK) status = copy_to_end(callbacks, temp_write);
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  // These values now describe what went to temp_write, so a further write fits the client's data
  // only once that output has taken the original's place.
  initial_length_ = current_length();
  last_offset_ = first_offset_ + initial_length_;
  return true;
}

}  // namespace velk
