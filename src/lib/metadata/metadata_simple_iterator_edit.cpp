// The simple iterator's edits: in place where the padding rules allow it and the change lies
// within one page, otherwise by rewriting the whole file through a temporary file that
// replaces it only once complete.
#include <sys/stat.h>

#include <array>

#include "metadata/block_reader.h"
#include "metadata/block_writer.h"
#include "metadata/edit_lock.h"
#include "metadata/file_stats.h"
#include "metadata/page_patch.h"
#include "metadata/replacement_file.h"
#include "metadata/saved_stats.h"
#include "metadata/stream_io.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {

using namespace metadata_detail;

namespace {

StreamMetadata padding_block(std::uint32_t length, bool is_last) {
  StreamMetadata padding;
  padding.type = MetadataType::PADDING;
  padding.is_last = is_last;
  padding.length = length;
  padding.data = Padding{};
  return padding;
}

// One header byte written again: the is_last flag of a block the rewrite moved into or out of
// the last place.
struct HeaderPatch {
  std::int64_t offset = 0;
  std::uint8_t byte = 0;
};

IoStatus patch_header_byte(const MetadataIoCallbacks& out, const HeaderPatch& patch) {
  if (!out.seek(patch.offset, SEEK_SET)) return IoStatus::SEEK_ERROR;
  const std::array<std::uint8_t, 1> bytes = {patch.byte};
  return out.write(bytes) ? IoStatus::OK : IoStatus::WRITE_ERROR;
}

}  // namespace

// A new file: the old one's bytes up to `prefix`, what `middle` writes, the old bytes from
// `resume` on, with the header bytes patched; the iterator then stands at `position`.
struct MetadataSimpleIterator::Rewrite {
  std::int64_t prefix = 0;
  ByteSource middle;
  std::int64_t resume = 0;
  std::optional<HeaderPatch> patch;
  std::int64_t position = 0;
};

bool MetadataSimpleIterator::writable_for_edit() {
  if (!usable()) return false;
  if (!writable_) return fail(IoStatus::NOT_WRITABLE);
  // Locked since init(), so only a program that takes no lock can have changed it.
  const IoStatus status = lock_ ? lock_->check(filename_) : IoStatus::INTERNAL_ERROR;
  return status == IoStatus::OK ? true : fail(status);
}

bool MetadataSimpleIterator::valid_block(const StreamMetadata& block) {
  return block_writable(block) ? true : fail(IoStatus::ILLEGAL_INPUT);
}

bool MetadataSimpleIterator::set_block(StreamMetadata& block, bool use_padding) {
  if (!writable_for_edit()) return false;
  if ((type_ == MetadataType::STREAMINFO) != (block.type == MetadataType::STREAMINFO)) {
    return fail(IoStatus::ILLEGAL_INPUT);
  }
  if (!valid_block(block)) return false;
  block.is_last = is_last_;
  const std::uint64_t old_length = length_;
  const std::uint64_t new_length = block.length;
  if (new_length == old_length) return write_in_place(block, std::nullopt, false);
  if (new_length < old_length) {
    if (use_padding && old_length >= new_length + kBlockHeaderLength) {
      const bool was_last = block.is_last;
      block.is_last = false;
      return write_in_place(block, static_cast<std::uint32_t>(old_length - new_length - kBlockHeaderLength), was_last);
    }
    return rewrite_file(&block, false);
  }
  if (use_padding && !is_last_) {
    // A look at the next block: PADDING there can give the room.
    if (!push()) return false;
    if (!next()) {
      (void)pop();
      return false;
    }
    const bool padding = type_ == MetadataType::PADDING;
    const std::uint64_t padding_length = length_;
    const bool padding_is_last = is_last_;
    if (!pop()) return false;
    const std::uint64_t growth = new_length - old_length;
    if (padding && kBlockHeaderLength + padding_length == growth) {
      block.is_last = padding_is_last;
      return write_in_place(block, std::nullopt, false);
    }
    if (padding && padding_length >= growth) {
      block.is_last = false;
      return write_in_place(block, static_cast<std::uint32_t>(padding_length - growth), padding_is_last);
    }
  }
  return rewrite_file(&block, false);
}

bool MetadataSimpleIterator::insert_block_after(StreamMetadata& block, bool use_padding) {
  if (!writable_for_edit()) return false;
  if (block.type == MetadataType::STREAMINFO) return fail(IoStatus::ILLEGAL_INPUT);
  if (!valid_block(block)) return false;
  block.is_last = is_last_;
  if (use_padding && !is_last_) {
    if (!push()) return false;
    if (!next()) {
      (void)pop();
      return false;
    }
    const bool padding = type_ == MetadataType::PADDING;
    const std::uint64_t padding_length = length_;
    const bool padding_is_last = is_last_;
    if (!pop()) return false;
    const std::uint64_t length = block.length;
    if (padding && padding_length == length) {
      if (!next()) return false;
      block.is_last = padding_is_last;
      return write_in_place(block, std::nullopt, false);
    }
    if (padding && padding_length >= length + kBlockHeaderLength) {
      if (!next()) return false;
      block.is_last = false;
      return write_in_place(block, static_cast<std::uint32_t>(padding_length - length - kBlockHeaderLength),
                            padding_is_last);
    }
  }
  return rewrite_file(&block, true);
}

bool MetadataSimpleIterator::delete_block(bool use_padding) {
  if (!writable_for_edit()) return false;
  if (type_ == MetadataType::STREAMINFO || current_offset() == first_offset_) return fail(IoStatus::ILLEGAL_INPUT);
  if (use_padding) {
    StreamMetadata padding = padding_block(length_, is_last_);
    if (!set_block(padding, false)) return false;
    return prev();
  }
  return rewrite_file(nullptr, false);
}

bool MetadataSimpleIterator::write_in_place(const StreamMetadata& block, std::optional<std::uint32_t> filler_length,
                                            bool filler_is_last) {
  const std::int64_t at = current_offset();
  const ByteSource bytes = [&](const MetadataIoCallbacks::WriteCallback& write) {
    IoStatus status = write_block(write, block);
    if (status == IoStatus::OK && filler_length) {
      status = write_block(write, padding_block(*filler_length, filler_is_last));
    }
    return status;
  };
  PagePatch patch;
  IoStatus status = plan_page_patch(lock_->descriptor(), static_cast<std::uint64_t>(at), bytes, patch);
  if (status == IoStatus::OK && patch.fit == PagePatch::Fit::too_wide) {
    // The same bytes, through a new file: they take as many bytes as those they replace.
    const std::int64_t length = kBlockHeaderLength + std::int64_t{block.length} +
                                (filler_length ? kBlockHeaderLength + std::int64_t{*filler_length} : 0);
    return replace_file(Rewrite{at, bytes, at + length, std::nullopt, at});
  }
  if (status == IoStatus::OK && patch.fit == PagePatch::Fit::one_page) {
    status = write_page_patch(lock_->descriptor(), static_cast<std::uint64_t>(at), bytes, patch);
    if (status == IoStatus::OK && saved_stats_) restore_file_times(lock_->descriptor(), saved_stats_->stats);
    if (status == IoStatus::OK) status = lock_->note();
  }
  // The stream's buffer may hold the bytes from before the write: a new stream reads anew.
  if (!reopen_stream()) return false;
  if (status != IoStatus::OK) {
    (void)stand_on(at);
    return fail(status);
  }
  return stand_on(at);
}

bool MetadataSimpleIterator::rewrite_file(const StreamMetadata* block, bool append) {
  const std::int64_t current = current_offset();
  const std::int64_t after = current_end();
  if (block == nullptr) {
    std::int64_t previous_offset = -1;
    bool previous_is_last = false;
    MetadataType previous_type = MetadataType::STREAMINFO;
    std::uint32_t previous_length = 0;
    if (!previous_block(previous_offset, previous_is_last, previous_type, previous_length)) return false;
    std::optional<HeaderPatch> patch;
    if (is_last_) patch = HeaderPatch{previous_offset, block_header_bytes(true, previous_type, previous_length)[0]};
    const ByteSource nothing = [](const MetadataIoCallbacks::WriteCallback&) { return IoStatus::OK; };
    return replace_file(Rewrite{current, nothing, after, patch, previous_offset});
  }
  const ByteSource bytes = [block](const MetadataIoCallbacks::WriteCallback& write) {
    return write_block(write, *block);
  };
  if (!append) return replace_file(Rewrite{current, bytes, after, std::nullopt, current});
  std::optional<HeaderPatch> patch;
  if (is_last_) patch = HeaderPatch{current, block_header_bytes(false, type_, length_)[0]};
  return replace_file(Rewrite{after, bytes, after, patch, after});
}

bool MetadataSimpleIterator::replace_file(const Rewrite& rewrite) {
  const std::int64_t current = current_offset();
  const struct stat original = lock_->noted();
  IoStatus status = S_ISREG(original.st_mode) ? IoStatus::OK : IoStatus::ERROR_OPENING_FILE;
  // A new file in its place would no longer be the file its other names name.
  if (status == IoStatus::OK && original.st_nlink > 1) status = IoStatus::MULTIPLE_LINKS;
  ReplacementFile temporary;
  if (status == IoStatus::OK) status = temporary.create(filename_);
  const MetadataIoCallbacks& out = temporary.callbacks();
  if (status == IoStatus::OK) status = io_.seek(0, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = copy_bytes(io_.read, out.write, static_cast<std::uint64_t>(rewrite.prefix));
  if (status == IoStatus::OK) status = rewrite.middle(out.write);
  if (status == IoStatus::OK) status = io_.seek(rewrite.resume, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = copy_to_end(io_, out.write);
  if (status == IoStatus::OK && rewrite.patch) status = patch_header_byte(out, *rewrite.patch);
  std::optional<FileStats> times;
  if (saved_stats_) times = saved_stats_->stats;
  if (status == IoStatus::OK) status = temporary.commit(lock_->descriptor(), original, times);
  if (status != IoStatus::OK) {
    // The file is as it was; so is the iterator.
    (void)stand_on(current);
    return fail(status);
  }
  // The new file, locked since it was made, is the one the iterator reads and edits from here.
  file_.reset();
  io_ = {};
  status = lock_->adopt(temporary.take_descriptor());
  if (status != IoStatus::OK) {
    release();
    return fail(status);
  }
  return reopen_stream() && stand_on(rewrite.position);
}

bool MetadataSimpleIterator::reopen_stream() {
  file_.reset();
  io_ = {};
  std::FILE* file = lock_->reading_stream();
  if (file == nullptr) {
    release();
    return fail(IoStatus::ERROR_OPENING_FILE);
  }
  file_.reset(file);
  io_ = file_callbacks(file);
  return true;
}

}  // namespace velk
