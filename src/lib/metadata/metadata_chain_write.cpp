// Writing a chain back: the padding rules, then in place (one page at most, in one call) or by
// a whole-file rewrite through a temporary file, for a named file or through the client's
// callbacks.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "format/allocation.h"
#include "metadata/block_writer.h"
#include "metadata/chain_status.h"
#include "metadata/edit_lock.h"
#include "metadata/file_stats.h"
#include "metadata/page_patch.h"
#include "metadata/padding_plan.h"
#include "metadata/replacement_file.h"
#include "metadata/stream_io.h"
#include "velk/metadata.h"
#include "velk/metadata_carrier.h"
#include "velk/metadata_chain.h"

namespace velk {

using namespace metadata_detail;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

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
  for (auto it = nodes_.begin(); ready && it != nodes_.end(); ++it) {
    ready = block_writable(**it) && (*it)->is_last == (std::next(it) == nodes_.end());
  }
  if (!ready) fail(MetadataChainStatus::ILLEGAL_INPUT);
  return ready;
}

bool MetadataChain::needs_full_rewrite(bool use_padding) const {
  if (nodes_.empty()) return false;
  if (carrier_ != nullptr) return true;
  const std::uint64_t current = current_length();
  const PaddingPlan plan = use_padding ? plan_padding(current, initial_length_, *nodes_.back()) : PaddingPlan{};
  return length_after(plan, current, *nodes_.back()) != initial_length_;
}

bool MetadataChain::prepare(bool use_padding) {
  if (!use_padding || nodes_.empty()) return true;
  const PaddingPlan plan = plan_padding(current_length(), initial_length_, *nodes_.back());
  if (!plan.replace_last && plan.bytes == 0) return true;
  const std::optional<bool> padded = allocating_value([&] {
    const std::vector<std::uint32_t> lengths =
        plan.bytes > 0 ? padding_pieces(plan.bytes) : std::vector<std::uint32_t>{};
    // Every new block first, so that running out of memory changes nothing.
    Nodes added;
    for (std::size_t i = plan.replace_last ? 1 : 0; i < lengths.size(); ++i) {
      std::unique_ptr<StreamMetadata> padding = block_new(MetadataType::PADDING);
      if (padding == nullptr) return false;
      padding->length = lengths[i];
      added.push_back(std::move(padding));
    }
    if (plan.replace_last && lengths.empty()) {
      nodes_.pop_back();
      nodes_removed();
    } else if (plan.replace_last) {
      nodes_.back()->length = lengths.front();
    }
    nodes_.splice(nodes_.end(), added);
    return true;
  });
  if (!padded.value_or(false)) {
    fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    return false;
  }
  fix_last_flags();
  return true;
}

bool MetadataChain::file_unchanged() {
  // The lock is held from the read to the end of the first write; a later write takes it again.
  IoStatus status = IoStatus::INTERNAL_ERROR;
  if (lock_) status = lock_->held() ? lock_->check(*filename_) : lock_->relock(*filename_);
  // The times given back are those the file has now (reading it may have moved its access time).
  if (status == IoStatus::OK) status = lock_->note();
  if (status != IoStatus::OK) {
    if (lock_) lock_->release();
    fail(chain_status_of(status));
  }
  return status == IoStatus::OK;
}

bool MetadataChain::write(bool use_padding, bool preserve_file_stats) {
  if (!ready_to_write(Origin::file) || !file_unchanged()) return false;
  // A carried file is always made anew, so padding is never slack there.
  if (carrier_ != nullptr) {
    const bool rewritten = rewrite_file(preserve_file_stats);
    lock_->release();
    return rewritten;
  }
  bool written = prepare(use_padding);
  // The padding rules have made the blocks as long as before where they could.
  if (written) {
    written =
        current_length() == initial_length_ ? write_in_place(preserve_file_stats) : rewrite_file(preserve_file_stats);
  }
  lock_->release();
  return written;
}

bool MetadataChain::write_whole_file(bool preserve_file_stats) {
  if (!ready_to_write(Origin::file) || !file_unchanged()) return false;
  const bool written = rewrite_file(preserve_file_stats);
  lock_->release();
  return written;
}

bool MetadataChain::write_in_place(bool preserve_file_stats) {
  const int descriptor = lock_->descriptor();
  const ByteSource blocks = [this](const MetadataIoCallbacks::WriteCallback& write) {
    return write_blocks(write, nodes_);
  };
  PagePatch patch;
  IoStatus status = plan_page_patch(descriptor, first_offset_, blocks, patch);
  if (status == IoStatus::OK && patch.fit == PagePatch::Fit::unchanged) return true;
  if (status == IoStatus::OK && patch.fit == PagePatch::Fit::too_wide) return rewrite_file(preserve_file_stats);
  if (status == IoStatus::OK && !lock_->writable()) status = IoStatus::ERROR_OPENING_FILE;
  const FileStats stats = stats_of(lock_->noted());
  if (status == IoStatus::OK) status = write_page_patch(descriptor, first_offset_, blocks, patch);
  if (status == IoStatus::OK && preserve_file_stats) restore_file_times(descriptor, stats);
  if (status == IoStatus::OK) status = lock_->note();
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  return true;
}

bool MetadataChain::rewrite_file(bool preserve_file_stats) {
  const struct stat original = lock_->noted();
  // Opened for update though only read: a file its owner may not write is not replaced.
  IoStatus status = lock_->writable() && S_ISREG(original.st_mode) ? IoStatus::OK : IoStatus::ERROR_OPENING_FILE;
  // A new file in its place would no longer be the file its other names name.
  if (status == IoStatus::OK && original.st_nlink > 1) status = IoStatus::MULTIPLE_LINKS;
  // A file cut short since it was read has lost audio the copy would miss.
  if (status == IoStatus::OK && (original.st_size < 0 || static_cast<std::uint64_t>(original.st_size) < last_offset_)) {
    status = IoStatus::READ_ERROR;
  }
  const OwnedFile source(status == IoStatus::OK ? lock_->reading_stream() : nullptr);
  if (status == IoStatus::OK && !source) status = IoStatus::ERROR_OPENING_FILE;
  ReplacementFile temporary;
  if (status == IoStatus::OK) status = temporary.create(*filename_);
  // Why a carrier could not make the new file, in the chain's own terms.
  MetadataChainStatus carried = MetadataChainStatus::OK;
  if (status == IoStatus::OK) {
    const MetadataIoCallbacks io = file_callbacks(source.get());
    const auto& write = temporary.callbacks().write;
    if (carrier_ != nullptr) {
      carried = write_carried(io, write);
      if (carried != MetadataChainStatus::OK) status = IoStatus::INTERNAL_ERROR;
    } else {
      status = copy_bytes(io.read, write, first_offset_);
      if (status == IoStatus::OK) status = write_blocks(write, nodes_);
      if (status == IoStatus::OK) {
        status = io.seek(static_cast<std::int64_t>(last_offset_), SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
      }
      if (status == IoStatus::OK) status = copy_to_end(io, write);
    }
  }
  const std::optional<FileStats> times =
      preserve_file_stats ? std::optional<FileStats>(stats_of(original)) : std::nullopt;
  if (status == IoStatus::OK) status = temporary.commit(lock_->descriptor(), original, times);
  // The new file, locked since it was made, keeps other editors waiting from here on.
  if (status == IoStatus::OK) status = lock_->adopt(temporary.take_descriptor());
  if (status != IoStatus::OK) {
    fail(carried != MetadataChainStatus::OK ? carried : chain_status_of(status));
    return false;
  }
  initial_length_ = current_length();
  // A carried file's blocks have no offsets (see read_carried).
  if (carrier_ != nullptr) return true;
  last_offset_ = first_offset_ + initial_length_;
  return true;
}

MetadataChainStatus MetadataChain::write_carried(const MetadataIoCallbacks& source,
                                                 const MetadataIoCallbacks::WriteCallback& write) const {
  std::vector<const StreamMetadata*> blocks;
  const bool listed = allocating([&] {
    for (const auto& block : nodes_) blocks.push_back(block.get());
  });
  if (!listed) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  return carrier_->write_file(blocks, source, write);
}

bool MetadataChain::write_via_callbacks(bool use_padding, const MetadataIoCallbacks& callbacks) {
  if (origin_ != Origin::callbacks) {
    fail(MetadataChainStatus::READ_WRITE_MISMATCH);
    return false;
  }
  if (!callbacks.write || !callbacks.seek) {
    fail(MetadataChainStatus::INVALID_CALLBACKS);
    return false;
  }
  if (!ready_to_write(Origin::callbacks)) return false;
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
  initial_length_ = current_length();
  last_offset_ = first_offset_ + initial_length_;
  return true;
}

}  // namespace velk
