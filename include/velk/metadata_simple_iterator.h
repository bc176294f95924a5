// MetadataSimpleIterator: walks the metadata blocks of a VELK file on disk one at a time and
// edits them there, with the padding rules of the chain: with use_padding, a block that
// shrinks leaves a PADDING block behind it, one that grows takes the space of a PADDING block
// after it, and an inserted block takes the place of a PADDING block long enough, so that most
// edits are written in place. Anything else rewrites the whole file through a temporary file
// beside it ("<name>.metadata_edit", created exclusively, synced and renamed over the file
// only once complete), so that a failure leaves the file as it was.
//
// The file stays open from init() to the next init() or the destructor. Every operation that
// fails leaves its reason in the status, which status() returns and resets.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velk/format.h"
#include "velk/metadata_callbacks.h"

namespace velk {

enum class MetadataSimpleIteratorStatus : unsigned {
  OK = 0,
  ILLEGAL_INPUT = 1,
  ERROR_OPENING_FILE = 2,
  NOT_A_VELK_FILE = 3,
  NOT_WRITABLE = 4,
  BAD_METADATA = 5,
  READ_ERROR = 6,
  SEEK_ERROR = 7,
  WRITE_ERROR = 8,
  RENAME_ERROR = 9,
  UNLINK_ERROR = 10,
  MEMORY_ALLOCATION_ERROR = 11,
  INTERNAL_ERROR = 12,
};
inline constexpr std::array<const char*, 13> MetadataSimpleIteratorStatusString = {
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_OK",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_VELK_FILE",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_RENAME_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_UNLINK_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_INTERNAL_ERROR",
};

class MetadataSimpleIterator {
 public:
  MetadataSimpleIterator();
  // Closes the file and, when init() saved them, gives it back its permission bits and times.
  ~MetadataSimpleIterator();
  MetadataSimpleIterator(const MetadataSimpleIterator&) = delete;
  MetadataSimpleIterator& operator=(const MetadataSimpleIterator&) = delete;

  // The status of the last failure (OK if none), which is reset to OK.
  MetadataSimpleIteratorStatus status();

  // Opens the file (for update unless read_only; a file the caller may not write is opened for
  // reading) and stands on its first block. With preserve_file_stats, a writable file gets its
  // permission bits and times back after every rewrite and when the iterator lets it go.
  [[nodiscard]] bool init(std::string_view filename, bool read_only, bool preserve_file_stats);
  bool is_writable() const { return writable_; }

  [[nodiscard]] bool next();
  [[nodiscard]] bool prev();
  MetadataType get_block_type() const { return type_; }
  // The current block, read from the file; null on a failure.
  std::unique_ptr<StreamMetadata> get_block();

  // The block replaces the current one (a STREAMINFO block only another STREAMINFO block) and
  // takes over its is_last flag.
  [[nodiscard]] bool set_block(StreamMetadata& block, bool use_padding);
  // The block (not STREAMINFO) goes after the current one, which it becomes.
  [[nodiscard]] bool insert_block_after(StreamMetadata& block, bool use_padding);
  // Deletes the current block (not the first): with use_padding it becomes PADDING of the same
  // length in place. The iterator moves to the block before it.
  [[nodiscard]] bool delete_block(bool use_padding);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  struct SavedStats;

  bool fail(MetadataSimpleIteratorStatus status) {
    status_ = status;
    return false;
  }
  void release();
  [[nodiscard]] bool usable();
  [[nodiscard]] bool writable_for_edit();
  [[nodiscard]] bool valid_block(const StreamMetadata& block);
  std::int64_t current_offset() const { return offsets_[depth_]; }
  std::int64_t current_end() const { return offsets_[depth_] + 4 + std::int64_t{length_}; }
  [[nodiscard]] bool stand_on(std::int64_t offset);
  void restore_position();
  // The block that ends where the current one begins, found by walking from the first.
  [[nodiscard]] bool previous_block(std::int64_t& offset, bool& is_last, MetadataType& type, std::uint32_t& length);
  [[nodiscard]] bool push();
  [[nodiscard]] bool pop();
  [[nodiscard]] bool write_in_place(const StreamMetadata& block, std::optional<std::uint32_t> filler_length, bool filler_is_last);
  [[nodiscard]] bool rewrite_file(const StreamMetadata* block, bool append);
  [[nodiscard]] bool reopen();

  std::unique_ptr<std::FILE, FileCloser> file_;
  MetadataIoCallbacks io_;  // over file_
  std::string filename_;
  std::unique_ptr<SavedStats> saved_stats_;
  bool writable_ = false;
  MetadataSimpleIteratorStatus status_ = MetadataSimpleIteratorStatus::OK;
  static constexpr std::size_t kMaxDepth = 5;
  std::array<std::int64_t, kMaxDepth> offsets_{};
  std::size_t depth_ = 0;
  std::int64_t first_offset_ = 0;
  bool is_last_ = false;
  MetadataType type_ = MetadataType::STREAMINFO;
  std::uint32_t length_ = 0;
};

}  // namespace velk
