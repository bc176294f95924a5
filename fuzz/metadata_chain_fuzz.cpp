// Reads arbitrary bytes as a file through the metadata chain. When they read, velk-tag's
// listings are made of the blocks (its text listings, and its JSON, which must parse back with
// one entry a block), then the chain is edited as the last byte says (padding merged or moved,
// blocks deleted, inserted and replaced, tags grown or shrunk), written back through callbacks
// (in place, or into a copy when the whole file must be rewritten) and read again: the copy
// must read, hold exactly the blocks written, list as well, and end with the same audio bytes
// as the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tag/block_listing.h"
#include "tag/json_listing.h"
#include "velk/metadata.h"
#include "velk/metadata_chain.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// A stream in memory behind the chain's callbacks.
struct MemoryStream {
  Bytes bytes;
  std::size_t position = 0;
  bool at_end = false;

  velk::MetadataIoCallbacks callbacks() {
    velk::MetadataIoCallbacks io;
    io.read = [this](std::span<std::uint8_t> buffer) -> std::int64_t {
      const std::size_t count = position < bytes.size() ? std::min(buffer.size(), bytes.size() - position) : 0;
      if (count == 0) at_end = true;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
      position += count;
      return static_cast<std::int64_t>(count);
    };
    io.write = [this](std::span<const std::uint8_t> data) {
      if (position + data.size() > bytes.size()) bytes.resize(position + data.size());
      std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position));
      position += data.size();
      return true;
    };
    io.seek = [this](std::int64_t offset, int origin) {
      const std::int64_t base = origin == SEEK_SET   ? 0
                                : origin == SEEK_CUR ? static_cast<std::int64_t>(position)
                                                     : static_cast<std::int64_t>(bytes.size());
      if (base + offset < 0) return false;
      position = static_cast<std::size_t>(base + offset);
      at_end = false;
      return true;
    };
    io.tell = [this] { return static_cast<std::int64_t>(position); };
    io.eof = [this] { return at_end; };
    return io;
  }
};

// Where the audio begins, walked apart from the chain: an ID3v2 tag, the marker, the headers.
std::size_t audio_offset(const Bytes& bytes) {
  std::size_t at = 0;
  if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | bytes[i];
    at = 10 + size;
  }
  require(bytes.size() >= at + 4);
  at += 4;
  for (bool last = false; !last;) {
    require(bytes.size() >= at + 4);
    last = (bytes[at] & 0x80) != 0;
    at += 4 + (std::size_t{bytes[at + 1]} << 16 | std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
  }
  require(at <= bytes.size());
  return at;
}

std::vector<std::unique_ptr<velk::StreamMetadata>> blocks_of(velk::MetadataChain& chain) {
  std::vector<std::unique_ptr<velk::StreamMetadata>> blocks;
  velk::MetadataIterator it;
  it.init(chain);
  require(it.get_block() != nullptr);
  do {
    blocks.push_back(velk::block_clone(*it.get_block()));
    require(blocks.back() != nullptr);
  } while (it.next());
  // Only the last block says it is the last.
  for (std::size_t i = 0; i < blocks.size(); ++i) require(blocks[i]->is_last == (i + 1 == blocks.size()));
  return blocks;
}

// What a listing writes, as text.
template <typename Listing>
std::string written(Listing listing) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  require(out != nullptr);
  listing(out);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

// The plain listings reach a terminal: no control character but their own line ends.
bool no_controls(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
  }
  return true;
}

// velk-tag's listing path over whatever the chain holds.
void list(velk::MetadataChain& chain) {
  const velk::tag::BlockList blocks = velk::tag::blocks_of(chain);
  require(!blocks.empty());
  (void)velk::tag::metadata_shape_problem(blocks);
  require(no_controls(written([&](std::FILE* out) { velk::tag::list_tags(out, blocks, "file:"); })));
  const std::string text = written([&](std::FILE* out) { velk::tag::list_blocks(out, blocks); });
  require(!text.empty() && no_controls(text));
  const std::string json = written([&](std::FILE* out) { velk::tag::list_json(out, "file", blocks); });
  require(!json.empty() && json.back() == '\n' && json.find('\n') == json.size() - 1);
  const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  require(!document.is_discarded() && document.at("blocks").size() == blocks.size());
}

void edit(velk::MetadataChain& chain, std::uint8_t ops, std::uint8_t amount) {
  if (ops & 0x02) chain.merge_adjacent_padding();
  velk::MetadataIterator it;
  it.init(chain);
  if ((ops & 0x04) && it.next()) (void)it.delete_block((ops & 0x08) != 0);
  it.init(chain);
  if (ops & 0x10) {
    auto padding = velk::block_new(velk::MetadataType::PADDING);
    padding->length = amount;
    (void)((ops & 0x01) ? it.insert_block_after(padding) : (it.next() && it.insert_block_before(padding)));
  }
  if (ops & 0x20) {
    it.init(chain);
    while (it.get_block_type() != velk::MetadataType::VORBIS_COMMENT && it.next()) {
    }
    if (velk::StreamMetadata* tags = it.get_block(); tags && tags->type == velk::MetadataType::VORBIS_COMMENT) {
      if (ops & 0x01) {
        velk::VorbisCommentEntry entry;
        entry.entry.assign(std::size_t{amount} + 2, 'x');
        entry.entry[0] = 'X';
        entry.entry[1] = '=';
        (void)velk::comments_append(*tags, entry, false);
      } else if (!std::get<velk::VorbisComment>(tags->data).comments.empty()) {
        (void)velk::comments_delete(*tags, 0);
      }
    }
  }
  if (ops & 0x40) {
    it.init(chain);
    while (it.next()) {
    }
    if (auto clone = velk::block_clone(*it.get_block()); clone && clone->type != velk::MetadataType::STREAMINFO) {
      (void)it.set_block(clone);
    }
  }
  if (ops & 0x80) chain.move_padding_to_end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryStream input{Bytes(data, data + size)};
  velk::MetadataChain chain;
  if (!chain.read_via_callbacks(input.callbacks())) {
    const auto status = chain.status();
    require(status != velk::MetadataChainStatus::OK && status != velk::MetadataChainStatus::INTERNAL_ERROR);
    // What failed to read is never written.
    require(!chain.write_via_callbacks(false, input.callbacks()));
    return 0;
  }
  list(chain);
  const Bytes audio(input.bytes.begin() + static_cast<std::ptrdiff_t>(audio_offset(input.bytes)), input.bytes.end());
  const std::uint8_t ops = size > 0 ? data[size - 1] : 0;
  const std::uint8_t amount = size > 1 ? data[size - 2] : 0;
  edit(chain, ops, amount);

  const bool use_padding = (ops & 0x01) != 0;
  Bytes written;
  if (chain.needs_full_rewrite(use_padding)) {
    MemoryStream copy;
    require(chain.write_via_callbacks_with_temp(use_padding, input.callbacks(), copy.callbacks().write));
    written = std::move(copy.bytes);
  } else {
    require(chain.write_via_callbacks(use_padding, input.callbacks()));
    require(input.bytes.size() == size);
    written = input.bytes;
  }
  require(!chain.needs_full_rewrite(use_padding));

  MemoryStream again{written};
  velk::MetadataChain reread;
  require(reread.read_via_callbacks(again.callbacks()));
  list(reread);
  const auto expected = blocks_of(chain);
  const auto found = blocks_of(reread);
  require(expected.size() == found.size());
  for (std::size_t i = 0; i < expected.size(); ++i) require(velk::block_equal(*expected[i], *found[i]));
  const std::size_t offset = audio_offset(written);
  require(Bytes(written.begin() + static_cast<std::ptrdiff_t>(offset), written.end()) == audio);
  return 0;
}
