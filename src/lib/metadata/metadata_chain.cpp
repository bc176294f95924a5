// Reading a chain: every block of a file, by name or through the client's callbacks.
#include "velk/metadata_chain.h"

#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "format/allocation.h"
#include "metadata/block_reader.h"
#include "metadata/chain_status.h"
#include "metadata/edit_lock.h"
#include "metadata/stream_io.h"
#include "velk/metadata_carrier.h"

namespace velk {

using namespace metadata_detail;

namespace {

// Whether the headers from the position on declare more than a chain reads. Only the headers
// are read, so that nothing is held for metadata that is refused; a header that cannot be read
// ends the walk, and the read proper finds the fault.
bool too_large(const MetadataIoCallbacks& io) {
  std::uint64_t total = 0;
  for (std::uint64_t blocks = 1;; ++blocks) {
    BlockHeader header;
    if (read_block_header(io, header) != IoStatus::OK) return false;
    total += std::uint64_t{kBlockHeaderLength} + header.length;
    if (total > kMaxChainBytes || blocks > kMaxChainBlocks) return true;
    if (header.is_last || !io.seek(header.length, SEEK_CUR)) return false;
  }
}

}  // namespace

MetadataChain::MetadataChain() = default;
MetadataChain::~MetadataChain() = default;

MetadataChainStatus MetadataChain::status() {
  const MetadataChainStatus status = status_;
  status_ = MetadataChainStatus::OK;
  return status;
}

void MetadataChain::clear() {
  if (!nodes_.empty()) nodes_removed();
  nodes_.clear();
  filename_.reset();
  if (lock_) lock_->release();
  origin_ = Origin::none;
  carrier_ = nullptr;
  complete_ = false;
  first_offset_ = last_offset_ = initial_length_ = 0;
}

bool MetadataChain::read(std::string_view filename, const MetadataCarrier* carrier) {
  clear();
  origin_ = Origin::file;
  if (!allocating([&] { filename_.emplace(filename); })) {
    fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    return false;
  }
  if (!lock_ && (lock_ = make_unique_or_null<EditLock>()) == nullptr) {
    fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    return false;
  }
  // Held from here to the end of the last write: no other editor works from these blocks.
  const IoStatus locked = lock_->acquire(*filename_, false);
  if (locked != IoStatus::OK) {
    fail(chain_status_of(locked));
    return false;
  }
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const std::unique_ptr<std::FILE, Closer> file(lock_->reading_stream());
  if (!file) {
    lock_->release();
    fail(MetadataChainStatus::ERROR_OPENING_FILE);
    return false;
  }
  const MetadataIoCallbacks io = file_callbacks(file.get());
  std::array<std::uint8_t, 4> start{};
  const std::size_t got = carrier != nullptr ? std::fread(start.data(), 1, start.size(), file.get()) : 0;
  if (carrier != nullptr && !io.seek(0, SEEK_SET)) {
    lock_->release();
    fail(MetadataChainStatus::SEEK_ERROR);
    return false;
  }
  if (carrier != nullptr && carrier->carries(std::span(start).first(got))) carrier_ = carrier;
  if (!(carrier_ != nullptr ? read_carried(io) : read_blocks(io))) {
    lock_->release();  // a chain that failed to read is never written
    return false;
  }
  return true;
}

bool MetadataChain::read_via_callbacks(const MetadataIoCallbacks& callbacks) {
  clear();
  origin_ = Origin::callbacks;
  if (!callbacks.read || !callbacks.seek || !callbacks.tell) {
    fail(MetadataChainStatus::INVALID_CALLBACKS);
    return false;
  }
  if (!callbacks.seek(0, SEEK_SET)) {
    fail(MetadataChainStatus::SEEK_ERROR);
    return false;
  }
  return read_blocks(callbacks);
}

bool MetadataChain::read_blocks(const MetadataIoCallbacks& io) {
  IoStatus status = find_first_block(io);
  if (status != IoStatus::OK) {
    fail(chain_status_of(status));
    return false;
  }
  const std::int64_t first = io.tell();
  if (first < 0) {
    fail(MetadataChainStatus::READ_ERROR);
    return false;
  }
  if (too_large(io)) {
    fail(MetadataChainStatus::METADATA_TOO_LARGE);
    return false;
  }
  if (!io.seek(first, SEEK_SET)) {
    fail(MetadataChainStatus::SEEK_ERROR);
    return false;
  }
  // Each block takes at least its header from the data, so the data bounds the loop.
  for (bool last = false; !last;) {
    BlockHeader header;
    std::unique_ptr<StreamMetadata> block;
    status = read_block_header(io, header);
    if (status == IoStatus::OK) status = read_block_contents(io, header, block);
    if (status != IoStatus::OK) {
      fail(chain_status_of(status));
      return false;
    }
    if (!allocating([&] { nodes_.push_back(std::move(block)); })) {
      fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
      return false;
    }
    last = header.is_last;
  }
  const std::int64_t end = io.tell();
  if (end < 0) {
    fail(MetadataChainStatus::READ_ERROR);
    return false;
  }
  first_offset_ = static_cast<std::uint64_t>(first);
  last_offset_ = static_cast<std::uint64_t>(end);
  initial_length_ = current_length();
  complete_ = true;
  return true;
}

bool MetadataChain::read_carried(const MetadataIoCallbacks& io) {
  std::vector<std::unique_ptr<StreamMetadata>> blocks;
  const MetadataChainStatus status = carrier_->read_blocks(io, blocks);
  if (status != MetadataChainStatus::OK) {
    fail(status);
    return false;
  }
  const bool taken = allocating([&] {
    for (auto& block : blocks) nodes_.push_back(std::move(block));
  });
  if (!taken) {
    fail(MetadataChainStatus::MEMORY_ALLOCATION_ERROR);
    return false;
  }
  // The blocks have no place in the file that a write could patch: first and last offsets stay 0.
  initial_length_ = current_length();
  complete_ = true;
  return true;
}

std::uint64_t MetadataChain::current_length() const {
  std::uint64_t length = 0;
  for (const auto& block : nodes_) length += std::uint64_t{kBlockHeaderLength} + block->length;
  return length;
}

void MetadataChain::fix_last_flags() {
  for (auto& block : nodes_) block->is_last = false;
  if (!nodes_.empty()) nodes_.back()->is_last = true;
}

}  // namespace velk
