// MetadataChain: every metadata block of a VELK file, read into a list, edited in memory
// through a MetadataIterator and written back without touching the audio: in place when the
// blocks take as many bytes as before and the bytes that change lie within one aligned 4 KiB
// page, otherwise by copying the whole file through a temporary file beside it. PADDING serves
// as slack: with use_padding, the last PADDING block grows or shrinks (or one is appended) so
// that the blocks keep their length.
//
// No kill, and no failed write, leaves the file half edited: an in-place write is one write
// call of at most a page, which the system carries out whole or not at all, so the file holds
// either the old metadata or the new. A whole-file rewrite never loses the file: the temporary
// file ("<name>.metadata_edit-XXXXXX", the name cut to 200 bytes) is created exclusively under
// a name of its own (mode 0600, never through an existing file or link, and never in the way
// of a later edit when a killed one leaves it), written, synced and closed with every step
// checked, given the file's owner, extended attributes and permission bits, and only then
// renamed over it in one step. A file the rewrite cannot give them to is left as it was
// (ATTRIBUTES_NOT_KEPT); so is a file with more than one name (MULTIPLE_LINKS), which a new
// file in its place would split from its other names. On any failure the temporary file is
// removed and the file is as it was.
//
// Editors of one file take turns: a chain read by name holds an exclusive advisory lock
// (flock) on the file from the read to the end of the next write (a later write takes it
// again), or until the chain is read again, cleared or destroyed; a rewrite hands the lock over
// to the new file. A read waits for another editor's lock and fails with FILE_LOCKED when it
// is not given within two seconds; a file the caller may not write is read under the lock and
// let go at once. Before every write the chain checks that the name still
// names the file it read, with the same size and modification and status change times; if
// not (a program that takes no lock changed it), nothing is written and the status is
// FILE_CHANGED. A chain read through callbacks takes no lock: the client holds the stream.
//
// The chain reads only what is there: every length and count inside a block must agree with
// the block's own length and with the bytes of the file, or the read fails with BAD_METADATA;
// a chain whose read failed can never be written. No block is written whose contents do not
// match its length or whose length does not fit the 24-bit field (ILLEGAL_INPUT).
//
// Every operation that fails leaves its reason in the status, which status() returns and
// resets. Iterators refer to their chain, so it can be neither copied nor moved, and must
// outlive them.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velk/format.h"
#include "velk/metadata_callbacks.h"

namespace velk {

enum class MetadataChainStatus : unsigned {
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
  INVALID_CALLBACKS = 13,
  READ_WRITE_MISMATCH = 14,
  WRONG_WRITE_CALL = 15,
  METADATA_TOO_LARGE = 16,   // beyond kMaxChainBytes or kMaxChainBlocks
  FILE_CHANGED = 17,         // the file changed since it was read; nothing was written
  FILE_LOCKED = 18,          // another editor held the file's lock too long
  MULTIPLE_LINKS = 19,       // a rewrite would split the file from its other names: refused
  ATTRIBUTES_NOT_KEPT = 20,  // a rewrite could not give the owner, mode or attributes: refused
};
inline constexpr std::array<const char*, 21> MetadataChainStatusString = {
    "VELK__METADATA_CHAIN_STATUS_OK",
    "VELK__METADATA_CHAIN_STATUS_ILLEGAL_INPUT",
    "VELK__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE",
    "VELK__METADATA_CHAIN_STATUS_NOT_A_VELK_FILE",
    "VELK__METADATA_CHAIN_STATUS_NOT_WRITABLE",
    "VELK__METADATA_CHAIN_STATUS_BAD_METADATA",
    "VELK__METADATA_CHAIN_STATUS_READ_ERROR",
    "VELK__METADATA_CHAIN_STATUS_SEEK_ERROR",
    "VELK__METADATA_CHAIN_STATUS_WRITE_ERROR",
    "VELK__METADATA_CHAIN_STATUS_RENAME_ERROR",
    "VELK__METADATA_CHAIN_STATUS_UNLINK_ERROR",
    "VELK__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR",
    "VELK__METADATA_CHAIN_STATUS_INTERNAL_ERROR",
    "VELK__METADATA_CHAIN_STATUS_INVALID_CALLBACKS",
    "VELK__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH",
    "VELK__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL",
    "VELK__METADATA_CHAIN_STATUS_METADATA_TOO_LARGE",
    "VELK__METADATA_CHAIN_STATUS_FILE_CHANGED",
    "VELK__METADATA_CHAIN_STATUS_FILE_LOCKED",
    "VELK__METADATA_CHAIN_STATUS_MULTIPLE_LINKS",
    "VELK__METADATA_CHAIN_STATUS_ATTRIBUTES_NOT_KEPT",
};

// How long a read by name (of a chain, or a simple iterator that may edit) waits for another
// editor's lock on the file before it fails with FILE_LOCKED.
inline constexpr unsigned kEditLockWaitSeconds = 2;

// The most metadata a chain reads: 64 MiB in all, every block counted with its header (four
// times what the largest block can hold, and far beyond the tags, seek table, cue sheet and
// pictures of any real file), in at most 65536 blocks. Both are checked at each block header,
// before anything is read or allocated for the block; beyond either the read fails with
// METADATA_TOO_LARGE. Held in memory, what a hostile file's headers declare would otherwise
// take many times its size without bound.
inline constexpr std::uint64_t kMaxChainBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxChainBlocks = 65536;

class MetadataIterator;
class MetadataCarrier;
namespace metadata_detail {
class EditLock;
}

class MetadataChain {
 public:
  MetadataChain();
  ~MetadataChain();
  MetadataChain(const MetadataChain&) = delete;
  MetadataChain& operator=(const MetadataChain&) = delete;

  // The status of the last failure (OK if none), which is reset to OK.
  MetadataChainStatus status();

  // Empties the chain and reads the blocks of the named file. A file that `carrier` takes (by
  // its first bytes: velk/ogg_metadata.h gives the one for Ogg) is read through it, and every
  // write of the chain then makes a whole new file through it; the carrier must outlive the
  // chain.
  [[nodiscard]] bool read(std::string_view filename, const MetadataCarrier* carrier = nullptr);
  // The same through the client's read, seek and tell callbacks, from offset 0.
  [[nodiscard]] bool read_via_callbacks(const MetadataIoCallbacks& callbacks);

  // For a chain read by name: writes the blocks back, in place or by a whole-file rewrite. With
  // preserve_file_stats the file keeps its access and modification times as well. Blocks equal
  // to the file's bytes are not written at all.
  [[nodiscard]] bool write(bool use_padding, bool preserve_file_stats);
  // As write(false, preserve_file_stats), but always by a whole-file rewrite, even when the
  // blocks take as many bytes as before: nothing is written into the file itself.
  [[nodiscard]] bool write_whole_file(bool preserve_file_stats);
  // Whether write(use_padding, ...) would rewrite the whole file; changes nothing.
  bool needs_full_rewrite(bool use_padding) const;
  // For a chain read through callbacks, when no whole-file rewrite is needed: writes the blocks
  // in place through the write and seek callbacks.
  [[nodiscard]] bool write_via_callbacks(bool use_padding, const MetadataIoCallbacks& callbacks);
  // For a chain read through callbacks, when a whole-file rewrite is needed: copies the stream
  // (read, seek and eof callbacks) with the new blocks to temp_write. The client then puts
  // the copy in the original's place.
  [[nodiscard]] bool write_via_callbacks_with_temp(bool use_padding, const MetadataIoCallbacks& callbacks,
                                                   const MetadataIoCallbacks::WriteCallback& temp_write);

  // Every run of consecutive PADDING blocks becomes one block (the headers absorbed count as
  // padding), as long as its length fits the 24-bit field; a longer run keeps more blocks.
  void merge_adjacent_padding();
  // Every PADDING block moves behind all the others, which keep their order; then the PADDING
  // blocks are merged.
  void move_padding_to_end();

 private:
  friend class MetadataIterator;
  using Nodes = std::list<std::unique_ptr<StreamMetadata>>;
  enum class Origin { none, file, callbacks };

  void clear();
  void fail(MetadataChainStatus status) { status_ = status; }
  [[nodiscard]] bool read_blocks(const MetadataIoCallbacks& callbacks);
  [[nodiscard]] bool read_carried(const MetadataIoCallbacks& callbacks);
  [[nodiscard]] MetadataChainStatus write_carried(const MetadataIoCallbacks& source,
                                                  const MetadataIoCallbacks::WriteCallback& write) const;
  [[nodiscard]] bool ready_to_write(Origin origin);
  [[nodiscard]] bool prepare(bool use_padding);
  std::uint64_t current_length() const;
  [[nodiscard]] bool file_unchanged();
  [[nodiscard]] bool write_in_place(bool preserve_file_stats);
  [[nodiscard]] bool rewrite_file(bool preserve_file_stats);
  void fix_last_flags();
  void nodes_removed() { ++generation_; }

  Nodes nodes_;
  std::optional<std::string> filename_;              // a chain read by name
  std::unique_ptr<metadata_detail::EditLock> lock_;  // held while a chain read by name lives
  Origin origin_ = Origin::none;
  const MetadataCarrier* carrier_ = nullptr;  // the file is carried through it
  bool complete_ = false;                     // the last read succeeded
  MetadataChainStatus status_ = MetadataChainStatus::OK;
  std::uint64_t first_offset_ = 0;
  std::uint64_t last_offset_ = 0;
  std::uint64_t initial_length_ = 0;
  // Counts the removals of nodes no iterator asked for, so that an iterator whose node may be
  // gone notices it.
  std::uint64_t generation_ = 0;
};

// Walks a chain's blocks and edits the list. Every block given to the chain becomes the
// chain's, and only when the operation succeeds: the caller's pointer is then empty. An
// iterator stands on no block before init() and on an empty chain; it goes stale when the
// chain itself removes blocks (a new read, a padding merge, a write's padding change), and
// init() makes it usable again. A stale iterator does nothing and returns false or null.
class MetadataIterator {
 public:
  // The type get_block_type() returns when the iterator stands on no block.
  static constexpr MetadataType kNoBlock = static_cast<MetadataType>(kMaxMetadataTypeCode + 1);

  MetadataIterator() = default;

  void init(MetadataChain& chain);
  [[nodiscard]] bool next();
  [[nodiscard]] bool prev();
  MetadataType get_block_type() const;
  // The current block, owned by the chain and edited in place by the caller; null when the
  // iterator stands on no block.
  StreamMetadata* get_block();

  // Fails on the first block. With replace_with_padding the block becomes PADDING of the same
  // length; otherwise it is removed. The iterator moves to the block before it.
  [[nodiscard]] bool delete_block(bool replace_with_padding);
  // The block goes before the current one (not before the first) and becomes current.
  [[nodiscard]] bool insert_block_before(std::unique_ptr<StreamMetadata>& block);
  // The block goes after the current one and becomes current.
  [[nodiscard]] bool insert_block_after(std::unique_ptr<StreamMetadata>& block);
  // The block replaces the current one (not the first): a failure leaves the chain as it was.
  [[nodiscard]] bool set_block(std::unique_ptr<StreamMetadata>& block);

 private:
  bool on_block() const;
  bool is_first() const;
  // Whether a block may join the chain: not null, not STREAMINFO, a type code that exists.
  [[nodiscard]] static bool insertable(const std::unique_ptr<StreamMetadata>& block);

  MetadataChain* chain_ = nullptr;
  MetadataChain::Nodes::iterator current_;
  std::uint64_t generation_ = 0;
};

}  // namespace velk
