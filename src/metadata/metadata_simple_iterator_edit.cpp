// The simple iterator's edits: in place where the padding rules allow it, otherwise by
// rewriting the whole file through a temporary file that replaces it only once complete.
#include <sys/stat.h>

#include <array>

#include "metadata/block_reader.h"
#include "metadata/block_writer.h"
#include "metadata/file_stats.h"
#include "metadata/replacement_file.h"
#include "metadata/saved_stats.h"
#include "metadata/stream_io.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {

using namespace metadata_detail;

namespace {

// Replaces, inserts and deletes blocks in the file under the iterator. Each edit checks that the
// file is writable, then compares lengths, looking at a following PADDING block when use_padding
// is set. If the new bytes exactly cover the old ones it calls write_in_place, otherwise
// rewrite_file. The look ahead is wrapped in push and pop so that the current block is the same
// afterwards. A successful edit ends on the block written or, after a deletion, on the one before
// it.
StreamMetadata padding_block(std::uint32_t length, bool is_last) {
  StreamMetadata padding;
  padding.type = MetadataType::PADDING;
  padding.is_last = is_last;
  padding.length = length;
  padding.data = Padding{};
  return padding;
}

// Writes one header byte again: the is_last flag of a block the rewrite moved into or out of
// the last place.
IoStatus patch_header_byte(const MetadataIoCallbacks& out, std::int64_t offset, std::uint8_t byte) {
  if (!out.seek(offset, SEEK_SET)) return IoStatus::SEEK_ERROR;
  const std::array<std::uint8_t, 1> bytes = {byte};
  return out.write(bytes) ? IoStatus::OK : IoStatus::WRITE_ERROR;
}

}  // namespace

bool MetadataSimpleIterator::writable_for_edit() {
  if (!usable()) return false;
  return writable_ ? true : fail(IoStatus::NOT_WRITABLE);
}

bool MetadataSimpleIterator::valid_block(const StreamMetadata& block) {
  return block_writable(block) ? true : fail(IoStatus::ILLEGAL_INPUT);
}

bool MetadataSimpleIterator::set_block(StreamMetadata& block, bool use_padding) {
  if (!writable_for_edit()) return false;
  // STREAMINFO can be replaced only by STREAMINFO, and no other block can turn into one.
  if ((type_ == MetadataType::STREAMINFO) != (block.type == MetadataType::STREAMINFO)) {
    return fail(IoStatus::ILLEGAL_INPUT);
  }
  if (!valid_block(block)) return false;
  // The caller's block is modified: it takes the flag of the place it fills, and some paths below
  // change it again.
  block.is_last = is_last_;
  const std::uint64_t old_length = length_;
  const std::uint64_t new_length = block.length;
  if (new_length == old_length) return write_in_place(block, std::nullopt, false);
  if (new_length < old_length) {
    // The freed bytes must hold at least a PADDING header. Going from 100 to 90 leaves a filler of
    // 100 - 90 - 4 = 6, while going from 100 to 98 frees only 2 bytes and needs a rewrite.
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
    // These are copied before pop(), which loads the current block's header over them.
    const bool padding = type_ == MetadataType::PADDING;
    const std::uint64_t padding_length = length_;
    const bool padding_is_last = is_last_;
    if (!pop()) return false;
    const std::uint64_t growth = new_length - old_length;
    // The growth swallows the PADDING block with its header: a growth of 24 uses up a length of
    // 20. The block may then be the last one, so it inherits the flag.
    if (padding && kBlockHeaderLength + padding_length == growth) {
      block.is_last = padding_is_last;
      return write_in_place(block, std::nullopt, false);
    }
    // The PADDING header moves along and only its contents shrink: a length of 50 and a growth of
    // 10 leave 40. Equal values leave an empty PADDING block. A growth of 51 to 53 fits neither
    // case and goes to the rewrite.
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
    // The new block takes the place of a PADDING block of equal length, header for header.
    if (padding && padding_length == length) {
      // write_in_place overwrites the current block, so the iterator must step onto the PADDING
      // first.
      if (!next()) return false;
      block.is_last = padding_is_last;
      return write_in_place(block, std::nullopt, false);
    }
    // Here a second header has to fit as well: a block of 60 in a PADDING of 100 leaves 100 - 60 -
    // 4 = 36.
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
  // Refusing the first block also guarantees that there is a previous one to stand on afterwards.
  if (type_ == MetadataType::STREAMINFO || current_offset() == first_offset_) return fail(IoStatus::ILLEGAL_INPUT);
  if (use_padding) {
    StreamMetadata padding = padding_block(length_, is_last_);
    // The length is the same as the old one, so set_block writes in place and the file size does
    // not change.
    if (!set_block(padding, false)) return false;
    return prev();
  }
  return rewrite_file(nullptr, false);
}

// The block and its filler together must take exactly the bytes being overwritten; the callers
// work this out. A filler_length of 0 still writes an empty PADDING block, while nullopt writes
// none.
bool MetadataSimpleIterator::write_in_place(const StreamMetadata& block, std::optional<std::uint32_t> filler_length,
                                            bool filler_is_last) {
  IoStatus status = io_.seek(current_offset(), SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = write_block(io_.write, block);
  if (status == IoStatus::OK && filler_length) {
    status = write_block(io_.write, padding_block(*filler_length, filler_is_last));
  }
  // Buffered bytes are pushed out here so that a late write error still fails this edit.
  if (status == IoStatus::OK && std::fflush(file_.get()) != 0) status = IoStatus::WRITE_ERROR;
  if (status != IoStatus::OK) {
    (void)stand_on(current_offset());
    return fail(status);
  }
  return stand_on(current_offset());
}

// A null block deletes the current one, append puts the block after it, and otherwise the block
// replaces it.
bool MetadataSimpleIterator::rewrite_file(const StreamMetadata* block, bool append) {
  const std::int64_t current = current_offset();
  const std::int64_t after = current_end();
  const bool deleting = block == nullptr;
  std::int64_t previous_offset = -1;
  bool previous_is_last = false;
  MetadataType previous_type = MetadataType::STREAMINFO;
  std::uint32_t previous_length = 0;
  // The previous block is found before anything is copied: its flag may need setting, and the
  // iterator ends there.
  if (deleting && !previous_block(previous_offset, previous_is_last, previous_type, previous_length)) return false;

  struct stat original {};
  if (::fstat(::fileno(file_.get()), &original) != 0) return fail(IoStatus::READ_ERROR);
  ReplacementFile temporary;
  IoStatus status = temporary.create(filename_);
  const MetadataIoCallbacks& out = temporary.callbacks();
  if (status == IoStatus::OK) status = io_.seek(0, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  // An append keeps the current block in the copied prefix; the other two cases stop in front of
  // it.
  const auto prefix = static_cast<std::uint64_t>(append ? after : current);
  if (status == IoStatus::OK) status = copy_bytes(io_.read, out.write, prefix);
  if (status == IoStatus::OK && block != nullptr) status = write_block(out.write, *block);
  if (status == IoStatus::OK) status = io_.seek(after, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = copy_to_end(io_, out.write);
  // The copied header still says the current block is last, but the new block now follows it.
  if (status == IoStatus::OK && append && is_last_) {
    status = patch_header_byte(out, current, block_header_bytes(false, type_, length_)[0]);
  }
  if (status == IoStatus::OK && deleting && is_last_) {
    status = patch_header_byte(out, previous_offset, block_header_bytes(true, previous_type, previous_length)[0]);
  }
  if (status == IoStatus::OK) status = temporary.commit(original);
  if (status != IoStatus::OK) {
    // The file is as it was; so is the iterator.
    (void)stand_on(current);
    return fail(status);
  }

  // The old stream still refers to the file that was replaced, so it must be closed and the name
  // opened again.
  file_.reset();
  io_ = {};
  if (saved_stats_) restore_file_stats(filename_, saved_stats_->stats);
  if (!reopen()) return false;
  // Bytes in front of the edit did not move, so these offsets hold in the new file too; an
  // appended block starts at after.
  return stand_on(deleting ? previous_offset : append ? after : current);
}

bool MetadataSimpleIterator::reopen() {
  // If this fails, file_ stays empty and later calls stop at usable().
  std::FILE* file = std::fopen(filename_.c_str(), writable_ ? "r+b" : "rb");
  if (file == nullptr) return fail(IoStatus::ERROR_OPENING_FILE);
  file_.reset(file);
  io_ = file_callbacks(file);
  return true;
}

}  // namespace velk
