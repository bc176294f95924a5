// MetadataSimpleIterator: walks the metadata blocks of a VELK file on disk one at a time and
// edits them there, with the padding rules of the chain: with use_padding, a block that
// shrinks leaves a PADDING block behind it, one that grows takes the space of a PADDING block
// after it, and an inserted block takes the place of a PADDING block long enough. Such an edit
// is written in place when the bytes that change lie within one aligned 4 KiB page, in one
// write call, so that a kill or a failed write leaves the old block or the new one. Anything
// else rewrites the whole file through a temporary file beside it, as the chain does
// ("<name>.metadata_edit-XXXXXX", created exclusively, given the file's owner, extended
// attributes and permission bits, synced and renamed over the file only once complete; a file
// with more than one name is not rewritten), so that a failure leaves the file as it was.
//
// The file stays open from init() to the next init() or the destructor. An iterator that may
// edit holds the file's advisory lock (as a chain does) for all that time, and before every
// edit checks that the file is still the one it opened and as it left it (FILE_CHANGED).
// Every operation that fails leaves its reason in the status, which status() returns and
// resets.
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
  FILE_CHANGED = 13,         // the file changed since it was read; nothing was written
  FILE_LOCKED = 14,          // another editor held the file's lock too long
  MULTIPLE_LINKS = 15,       // a rewrite would split the file from its other names: refused
  ATTRIBUTES_NOT_KEPT = 16,  // a rewrite could not give the owner, mode or attributes: refused
};
inline constexpr std::array<const char*, 17> MetadataSimpleIteratorStatusString = {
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
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_FILE_CHANGED",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_FILE_LOCKED",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_MULTIPLE_LINKS",
    "VELK__METADATA_SIMPLE_ITERATOR_STATUS_ATTRIBUTES_NOT_KEPT",
};

namespace metadata_detail {
class EditLock;
}

class MetadataSimpleIterator {
 public:
  MetadataSimpleIterator();
  // Closes the file and lets its lock go.
  ~MetadataSimpleIterator();
  MetadataSimpleIterator(const MetadataSimpleIterator&) = delete;
  MetadataSimpleIterator& operator=(const MetadataSimpleIterator&) = delete;

  // The status of the last failure (OK if none), which is reset to OK.
  MetadataSimpleIteratorStatus status();

  // Opens the file (for update unless read_only; a file the caller may not write is opened for
  // reading) and stands on its first block. Unless read_only, it first takes the file's lock
  // (FILE_LOCKED when another editor keeps it beyond two seconds). With preserve_file_stats,
  // the file gets its times as they were at init() back after every edit.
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
  [[nodiscard]] bool write_in_place(const StreamMetadata& block, std::optional<std::uint32_t> filler_length,
                                    bool filler_is_last);
  [[nodiscard]] bool rewrite_file(const StreamMetadata* block, bool append);
  struct Rewrite;
  [[nodiscard]] bool replace_file(const Rewrite& rewrite);
  [[nodiscard]] bool reopen_stream();

  std::unique_ptr<std::FILE, FileCloser> file_;
  MetadataIoCallbacks io_;  // over file_
  std::string filename_;
  std::unique_ptr<SavedStats> saved_stats_;
  std::unique_ptr<metadata_detail::EditLock> lock_;  // unless opened read_only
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
