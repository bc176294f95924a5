// The simple iterator: opening a file and walking its metadata blocks on disk.
#include "velk/metadata_simple_iterator.h"

#include "format/allocation.h"
#include "metadata/block_reader.h"
#include "metadata/edit_lock.h"
#include "metadata/file_stats.h"
#include "metadata/saved_stats.h"
#include "metadata/stream_io.h"

namespace velk {

using namespace metadata_detail;

// Walks the metadata blocks of a file on disk, holding the current block's header fields and a
// stack of offsets. init() opens the file, under an EditLock unless it is read-only, finds the
// first block and calls stand_on(), through which next(), prev() and pop() move as well.
// stand_on() reads the header at an offset; methods that read elsewhere call restore_position() to
// put the stream back just past the current header. Callers learn why a call failed from status().
MetadataSimpleIterator::MetadataSimpleIterator() = default;

MetadataSimpleIterator::~MetadataSimpleIterator() { release(); }

// Leaves status_ and filename_ as they are, so an error already recorded outlives the reset.
void MetadataSimpleIterator::release() {
  file_.reset();
  lock_.reset();  // after the stream over its descriptor: the lock goes with the last of them
  saved_stats_.reset();
  io_ = {};
  writable_ = false;
  depth_ = 0;
  offsets_.fill(0);
  first_offset_ = 0;
  is_last_ = false;
  type_ = MetadataType::STREAMINFO;
  length_ = 0;
}

// Reading the status clears it: a second call gives OK unless something failed in between.
MetadataSimpleIteratorStatus MetadataSimpleIterator::status() {
  const MetadataSimpleIteratorStatus status = status_;
  status_ = MetadataSimpleIteratorStatus::OK;
  return status;
}

bool MetadataSimpleIterator::init(std::string_view filename, bool read_only, bool preserve_file_stats) {
  release();
  if (!allocating([&] { filename_.assign(filename); })) return fail(IoStatus::MEMORY_ALLOCATION_ERROR);
  std::FILE* file = nullptr;
  if (read_only) {
    file = std::fopen(filename_.c_str(), "rb");
    if (file == nullptr) return fail(IoStatus::ERROR_OPENING_FILE);
  } else {
    if ((lock_ = make_unique_or_null<EditLock>()) == nullptr) return fail(IoStatus::MEMORY_ALLOCATION_ERROR);
    // Held until the iterator lets the file go: no other editor works from what it reads.
    const IoStatus locked = lock_->acquire(filename_, false);
    if (locked != IoStatus::OK) {
      lock_.reset();
      return fail(locked);
    }
    writable_ = lock_->writable();
    file = lock_->reading_stream();
    if (file == nullptr) {
      release();
      return fail(IoStatus::ERROR_OPENING_FILE);
    }
  }
  file_.reset(file);
  io_ = file_callbacks(file);
  IoStatus status = find_first_block(io_);
  const std::int64_t first = status == IoStatus::OK ? io_.tell() : -1;
  if (status == IoStatus::OK && first < 0) status = IoStatus::READ_ERROR;
  if (status == IoStatus::OK) {
    first_offset_ = offsets_[0] = first;
    // stand_on() has left its reason in status_; the local copy lets the cleanup below report it.
    if (!stand_on(first)) status = status_;
  }
  if (status != IoStatus::OK) {
    release();  // nothing was changed: no stats to give back
    return fail(status);
  }
  // Only a file that can be edited needs its stats given back.
  if (preserve_file_stats && writable_ &&
      (saved_stats_ = make_unique_or_null<SavedStats>(SavedStats{stats_of(lock_->noted())})) == nullptr) {
    release();
    return fail(IoStatus::MEMORY_ALLOCATION_ERROR);
  }
  return true;
}

bool MetadataSimpleIterator::usable() { return file_ ? true : fail(IoStatus::ILLEGAL_INPUT); }

// The fields change only once the header has been read, so a failed move leaves the iterator on
// its old block.
bool MetadataSimpleIterator::stand_on(std::int64_t offset) {
  BlockHeader header;
  IoStatus status = io_.seek(offset, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = read_block_header(io_, header);
  if (status != IoStatus::OK) {
    restore_position();
    return fail(status);
  }
  offsets_[depth_] = offset;
  is_last_ = header.is_last;
  type_ = header.type;
  length_ = header.length;
  return true;
}

void MetadataSimpleIterator::restore_position() {
  if (io_.seek) (void)io_.seek(current_offset() + kBlockHeaderLength, SEEK_SET);
}

// At the last block this is false with no new error recorded, unlike a failed read.
bool MetadataSimpleIterator::next() {
  if (!usable() || is_last_) return false;
  return stand_on(current_end());
}

// The walk starts at first_offset_ and stops at the block whose end is the current offset. If
// kBlockHeaderLength is 4, a block at 4 with length 34 ends at 42, so it is the one before a
// current block at 42. The outputs are set only on success, and the current block must not be the
// first.
bool MetadataSimpleIterator::previous_block(std::int64_t& offset, bool& is_last, MetadataType& type,
                                            std::uint32_t& length) {
  const std::int64_t target = current_offset();
  // Every header moves the walk on by at least its own bytes, so it ends.
  for (std::int64_t at = first_offset_;;) {
    BlockHeader header;
    IoStatus status = io_.seek(at, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
    if (status == IoStatus::OK) status = read_block_header(io_, header);
    const std::int64_t end = at + kBlockHeaderLength + std::int64_t{header.length};
    // Headers that step over the current block: the file is not what it was.
    if (status == IoStatus::OK && (end > target || (header.is_last && end != target))) {
      status = IoStatus::INTERNAL_ERROR;
    }
    if (status != IoStatus::OK) {
      restore_position();
      return fail(status);
    }
    if (end == target) {
      offset = at;
      is_last = header.is_last;
      type = header.type;
      length = header.length;
      restore_position();
      return true;
    }
    at = end;
  }
}

bool MetadataSimpleIterator::prev() {
  if (!usable() || current_offset() == first_offset_) return false;
  std::int64_t offset = 0;
  bool is_last = false;
  MetadataType type = MetadataType::STREAMINFO;
  std::uint32_t length = 0;
  if (!previous_block(offset, is_last, type, length)) return false;
  return stand_on(offset);
}

// Copies the current offset one level up; later moves overwrite only that copy, and pop() returns
// to the one below.
bool MetadataSimpleIterator::push() {
  if (depth_ + 1 >= kMaxDepth) return fail(IoStatus::INTERNAL_ERROR);
  offsets_[depth_ + 1] = offsets_[depth_];
  ++depth_;
  return true;
}

// Only offsets are stacked, so the header is read again to bring back the type, length and last
// flag.
bool MetadataSimpleIterator::pop() {
  if (depth_ == 0) return fail(IoStatus::INTERNAL_ERROR);
  --depth_;
  return stand_on(offsets_[depth_]);
}

std::unique_ptr<StreamMetadata> MetadataSimpleIterator::get_block() {
  if (!usable()) return nullptr;
  const BlockHeader header{is_last_, type_, length_};
  std::unique_ptr<StreamMetadata> block;
  IoStatus status = io_.seek(current_offset() + kBlockHeaderLength, SEEK_SET) ? IoStatus::OK : IoStatus::SEEK_ERROR;
  if (status == IoStatus::OK) status = read_block_contents(io_, header, block);
  // Runs on failure too, since a partial read also moves the stream.
  restore_position();
  if (status != IoStatus::OK) {
    fail(status);
    return nullptr;
  }
  return block;
}

}  // namespace velk
