// The metadata chain on streams in memory: reading, the padding rules of a write, the
// iterator's edits of the list, padding merges, and the checks that keep a chain from writing
// what it must not.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "metadata/padding_plan.h"
#include "metadata_test_support.h"
#include "velk/metadata_chain.h"

namespace velk {
namespace {

using testing::BlockShape;
using testing::Bytes;
using testing::MemoryFile;
using testing::operator+;
using testing::shapes_of;
using Status = MetadataChainStatus;

constexpr MetadataType kInfo = MetadataType::STREAMINFO;
constexpr MetadataType kPadding = MetadataType::PADDING;
constexpr MetadataType kComment = MetadataType::VORBIS_COMMENT;

// Follows the metadata in the streams here, so one comparison shows whether a write moved or
// damaged the audio.
const Bytes kAudio = testing::audio_bytes(5000);

bool read(MetadataChain& chain, MemoryFile& file) { return chain.read_via_callbacks(file.callbacks()); }

// Replaces the comments of the chain's VORBIS_COMMENT block with one comment of `size` bytes.
void set_comment_size(MetadataChain& chain, std::size_t size) {
  // The size counts the two bytes of "C=", so it must be at least 2, or size - 2 wraps around. In
  // the block the comment takes 4 bytes more, for its length field.
  MetadataIterator it;
  it.init(chain);
  while (it.get_block_type() != kComment) ASSERT_TRUE(it.next());
  StreamMetadata& block = *it.get_block();
  ASSERT_TRUE(comments_resize(block, 0));
  VorbisCommentEntry entry = testing::entry_of("C=" + std::string(size - 2, 'c'));
  ASSERT_TRUE(comments_append(block, entry, true));
}

// Writes the chain back the way it needs, in place or through a copy; the new stream.
Bytes write_back(MetadataChain& chain, MemoryFile& file, bool use_padding, bool& in_place) {
  // The choice has to be made with the same use_padding as the write, since each write call
  // refuses the job of the other with WRONG_WRITE_CALL.
  in_place = !chain.needs_full_rewrite(use_padding);
  if (in_place) {
    EXPECT_TRUE(chain.write_via_callbacks(use_padding, file.callbacks()));
    return file.bytes();
  }
  // The source is read through its callbacks and the new stream is collected here, so the caller
  // has to go on with the returned bytes and not with the file.
  Bytes copy;
  EXPECT_TRUE(chain.write_via_callbacks_with_temp(use_padding, file.callbacks(), testing::appender(copy)));
  return copy;
}

// The comment block of tagged_stream: 4 + 6 (vendor) + 4 + (4 + 8) + (4 + 7) bytes.
constexpr std::uint32_t kTaggedCommentLength = 37;

TEST(MetadataChain, ReadsEveryBlock) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  EXPECT_EQ(chain.status(), Status::OK);
  // Each shape is type, length and last flag; the lengths leave out the 4-byte block header.
  EXPECT_EQ(shapes_of(chain), (std::vector<BlockShape>{
                                  {kInfo, 34, false}, {kComment, kTaggedCommentLength, false}, {kPadding, 300, true}}));
  MetadataIterator it;
  it.init(chain);
  const auto& info = std::get<StreamInfo>(it.get_block()->data);
  EXPECT_EQ(info.sample_rate, 44100u);
  EXPECT_EQ(info.channels, 2u);
  EXPECT_EQ(info.bits_per_sample, 16u);
  EXPECT_EQ(info.total_samples, 123456u);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(testing::comment_texts(*it.get_block()), (std::vector<std::string>{"ARTIST=a", "TITLE=t"}));
  // Nothing changed: written in place, byte for byte as it was.
  const Bytes before = file.bytes();
  // With no change in length the padding rules make no difference, so both answers are the same.
  EXPECT_FALSE(chain.needs_full_rewrite(true));
  EXPECT_FALSE(chain.needs_full_rewrite(false));
  ASSERT_TRUE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(file.bytes(), before);
}

// The padding rules, each case with the blocks and the kind of write that results.
TEST(MetadataChain, PaddingRules) {
  struct Case {
    const char* what;
    std::uint32_t padding;     // the PADDING block last in the stream; 0: none
    std::size_t comment_size;  // the one comment the tags are replaced by
    // Used for the question, the write and the repeated question at the end of each case.
    bool use_padding;
    bool in_place;
    // Empty when no PADDING block may be left. In the rewriting cases the old padding keeps its
    // full length.
    std::vector<std::uint32_t> lengths;  // of the blocks after STREAMINFO and the tags
  };
  // Replacing the two comments (4 + 8 and 4 + 7 bytes) by one of 4 + n changes the length by
  // n - 19.
  const Case cases[] = {
      {"grown by 40 takes it from the padding", 300, 19 + 40, true, true, {260}},
      {"grown by the whole padding block removes it", 300, 19 + 304, true, true, {}},
      {"grown by all of its contents leaves it empty", 300, 19 + 300, true, true, {0}},
      {"grown by more than the padding rewrites the file", 300, 19 + 305, true, false, {300}},
      {"grown into all but 1 to 3 bytes of it rewrites too", 300, 19 + 302, true, false, {300}},
      {"grown without padding rules rewrites", 300, 19 + 40, false, false, {300}},
      {"shrunk gives the bytes to the padding", 300, 19 - 16, true, true, {316}},
      {"shrunk by 1 to 3 with no padding last rewrites", 0, 19 - 2, true, false, {}},
      {"shrunk by exactly 4 appends an empty PADDING block", 0, 19 - 4, true, true, {0}},
      {"shrunk by more appends a PADDING block", 0, 19 - 9, true, true, {5}},
      {"shrunk without padding rules rewrites", 300, 19 - 9, false, false, {300}},
      {"unchanged length with no padding stays in place", 0, 19, false, true, {}},
  };
  // A PADDING block of 300 offers 304 bytes with its header. Growth by 40 leaves 260; growth by
  // 300 leaves the bare header, length 0; growth by 304 uses up the header too. Growth by 302
  // would leave 2 bytes, too few for a header, and growth by 305 is one too many. With no padding
  // last, shrinking by 9 makes room for a new block of 9 - 4 = 5, while shrinking by 2 cannot hold
  // a header and needs a rewrite.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without padding the tag block has to carry the last flag itself, so that stream is put
    // together by hand.
    Bytes stream =
        c.padding > 0
            ? testing::tagged_stream(c.padding, kAudio)
            : testing::stream_of(
                  {testing::block_bytes(false, 0, testing::stream_info_contents()),
                   testing::block_bytes(true, 4, testing::vorbis_comment_contents("vendor", {"ARTIST=a", "TITLE=t"}))},
                  kAudio);
    MemoryFile file(stream);
    MetadataChain chain;
    ASSERT_TRUE(read(chain, file));
    set_comment_size(chain, c.comment_size);
    bool in_place = false;
    const Bytes written = write_back(chain, file, c.use_padding, in_place);
    EXPECT_EQ(in_place, c.in_place);
    if (in_place) {
      // In place means that the audio does not move, so the stream must keep its length.
      EXPECT_EQ(written.size(), stream.size());
    }
    EXPECT_EQ(testing::audio_part(written), kAudio);
    // The tag block holds 4 + 6 bytes of vendor string, 4 of comment count and 4 + comment_size of
    // comment. For a size of 19 that is 37, the length it had before. It is the last block just
    // when no padding follows.
    std::vector<BlockShape> expected = {
        {kInfo, 34, false}, {kComment, static_cast<std::uint32_t>(8 + 6 + 4 + c.comment_size), c.lengths.empty()}};
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
      expected.push_back({kPadding, c.lengths[i], i + 1 == c.lengths.size()});
    EXPECT_EQ(shapes_of(chain), expected);
    // What was written reads back as the chain holds it, and can be written again in place.
    MemoryFile again(written);
    MetadataChain reread;
    ASSERT_TRUE(read(reread, again));
    EXPECT_TRUE(testing::same_blocks(testing::clones_of(reread), testing::clones_of(chain)));
    EXPECT_FALSE(chain.needs_full_rewrite(c.use_padding));
  }
}

TEST(MetadataChain, WritesTwiceAfterAFullRewrite) {
  // The new comment of 200 bytes adds 200 - 19 = 181, and this padding offers just 10 + 4, so the
  // first write needs a copy.
  MemoryFile file(testing::tagged_stream(10, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  set_comment_size(chain, 200);
  bool in_place = true;
  MemoryFile rewritten(write_back(chain, file, true, in_place));
  ASSERT_FALSE(in_place);
  // The chain now describes the rewritten stream: a smaller tag fits in place there.
  set_comment_size(chain, 100);
  // Measured against the rewritten stream the tags shrink by 100, which the padding takes up.
  // Measured against the first stream they would still be 81 longer than before and need another
  // rewrite, so this shows that the write updated what the chain compares with.
  ASSERT_FALSE(chain.needs_full_rewrite(true));
  ASSERT_TRUE(chain.write_via_callbacks(true, rewritten.callbacks()));
  EXPECT_EQ(testing::audio_part(rewritten.bytes()), kAudio);
  MetadataChain reread;
  ASSERT_TRUE(read(reread, rewritten));
  EXPECT_TRUE(testing::same_blocks(testing::clones_of(reread), testing::clones_of(chain)));
}

TEST(MetadataChain, KeepsAnId3v2TagOnAFullRewrite) {
  // 10 bytes of header, whose size field says 20, and a body of 20.
  const Bytes tag = testing::text_bytes("ID3") + Bytes{3, 0, 0, 0, 0, 0, 20} + Bytes(20, 'i');
  MemoryFile file(tag + testing::tagged_stream(0, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  // Adds 481 bytes, more than the empty padding can give, so the stream is rewritten with the tag
  // in front.
  set_comment_size(chain, 500);
  bool in_place = true;
  const Bytes written = write_back(chain, file, true, in_place);
  ASSERT_FALSE(in_place);
  // 30 bytes of tag and then the 4 of the stream marker, which must follow directly.
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 34), tag + testing::text_bytes("vElK"));
  EXPECT_EQ(testing::audio_part(written), kAudio);
}

TEST(MetadataChain, WrongWriteCallsChangeNothing) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  const Bytes before = file.bytes();
  const auto shapes = shapes_of(chain);
  Bytes copy;
  // The unedited chain fits in place, so writing it through a copy is refused.
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, file.callbacks(), testing::appender(copy)));
  EXPECT_EQ(chain.status(), Status::WRONG_WRITE_CALL);
  // Now 981 bytes longer than the 304 that the padding offers could cover, so the write in place
  // becomes the wrong call.
  set_comment_size(chain, 1000);
  const auto grown = shapes_of(chain);
  EXPECT_FALSE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(chain.status(), Status::WRONG_WRITE_CALL);
  // The refused call must not have applied the padding rules to the chain either; the blocks are
  // as they were after the edit.
  EXPECT_EQ(shapes_of(chain), grown);
  EXPECT_EQ(file.bytes(), before);
  EXPECT_TRUE(copy.empty());
  // A chain read through callbacks is not written by name, nor the other way round.
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), Status::READ_WRITE_MISMATCH);
  // A chain that has read nothing is tied neither to a file name nor to callbacks, and reports the
  // mismatch as well.
  MetadataChain never_read;
  EXPECT_FALSE(never_read.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(never_read.status(), Status::READ_WRITE_MISMATCH);
  EXPECT_EQ(never_read.status(), Status::OK);  // status() resets it
}

// Reading needs tell, writing in place needs seek, and writing a copy needs eof and a function
// that takes the output. A missing one is reported as INVALID_CALLBACKS, before it could be
// called.
TEST(MetadataChain, MissingCallbacks) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  MetadataIoCallbacks callbacks = file.callbacks();
  callbacks.tell = nullptr;
  EXPECT_FALSE(chain.read_via_callbacks(callbacks));
  EXPECT_EQ(chain.status(), Status::INVALID_CALLBACKS);
  ASSERT_TRUE(read(chain, file));
  // Fetched again, since the copy above lost its tell; now seek is the one that is missing.
  callbacks = file.callbacks();
  callbacks.seek = nullptr;
  EXPECT_FALSE(chain.write_via_callbacks(true, callbacks));
  EXPECT_EQ(chain.status(), Status::INVALID_CALLBACKS);
  // Makes the copy the right kind of write, so that the missing callback is the one thing wrong
  // with the next two calls.
  set_comment_size(chain, 1000);
  callbacks = file.callbacks();
  callbacks.eof = nullptr;
  Bytes copy;
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, callbacks, testing::appender(copy)));
  EXPECT_EQ(chain.status(), Status::INVALID_CALLBACKS);
  // The source's callbacks are complete here; the empty output function is what gets refused.
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, file.callbacks(), nullptr));
  EXPECT_EQ(chain.status(), Status::INVALID_CALLBACKS);
}

TEST(MetadataChain, FailedReadIsNeverWritten) {
  // The second block runs past the end: the chain holds only STREAMINFO, and must not write it
  // over a stream that had more.
  Bytes stream = testing::stream_of(
      {testing::block_bytes(false, 0, testing::stream_info_contents()), testing::block_bytes(true, 4, Bytes(10), 5000)},
      {});
  // The header of the second block announces 5000 bytes and 10 follow.
  MemoryFile file(stream);
  MetadataChain chain;
  EXPECT_FALSE(read(chain, file));
  EXPECT_EQ(chain.status(), Status::BAD_METADATA);
  EXPECT_FALSE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(chain.status(), Status::ILLEGAL_INPUT);
  Bytes copy;
  // The other kind of write, with the padding rules off, has to be refused too and must not
  // produce a single byte.
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(false, file.callbacks(), testing::appender(copy)));
  EXPECT_EQ(file.bytes(), stream);
  EXPECT_TRUE(copy.empty());
}

TEST(MetadataChain, ReadErrorsAndOtherStreams) {
  const struct {
    const char* what;
    Bytes bytes;
    // Number of bytes after which reading fails; unset for a stream that reads without failing.
    // After 2 the 4-byte marker is incomplete; after 30 the marker and a block header are through
    // and the 34 bytes of STREAMINFO are not.
    std::optional<std::size_t> fail_reads_after;
    // A stream that simply ends gives NOT_A_VELK_FILE or BAD_METADATA, depending on how far it
    // got; READ_ERROR is kept for reads that fail.
    Status status;
  } cases[] = {
      {"empty", {}, std::nullopt, Status::NOT_A_VELK_FILE},
      {"a WAVE file", testing::text_bytes("RIFF\x24\0\0\0WAVEfmt "), std::nullopt, Status::NOT_A_VELK_FILE},
      {"a failing read in the marker", testing::tagged_stream(8, kAudio), 2, Status::READ_ERROR},
      {"a failing read in a block", testing::tagged_stream(8, kAudio), 30, Status::READ_ERROR},
      {"no last block", testing::stream_of({testing::block_bytes(false, 0, testing::stream_info_contents())}, {}),
       std::nullopt, Status::BAD_METADATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(c.bytes);
    if (c.fail_reads_after) file.fail_reads_after(*c.fail_reads_after);
    MetadataChain chain;
    EXPECT_FALSE(read(chain, file));
    EXPECT_EQ(chain.status(), c.status);
  }
}

// STREAMINFO, then PADDING blocks of these lengths, the last one last, and a little audio.
Bytes padded_stream(const std::vector<std::uint32_t>& lengths) {
  // STREAMINFO is written as not being last, so the list of lengths needs at least one entry for
  // the stream to have a last block.
  Bytes bytes = testing::text_bytes("vElK") + testing::block_bytes(false, 0, testing::stream_info_contents());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Just the header, with its length field set from the last argument; the contents follow as
    // zeros when the vector grows by that length.
    const Bytes header = testing::block_bytes(i + 1 == lengths.size(), 1, {}, lengths[i]);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.resize(bytes.size() + lengths[i]);
  }
  return bytes + kAudio;
}

TEST(MetadataChain, RefusesMoreMetadataThanItReads) {
  // Every block counts with its header: STREAMINFO takes 38 bytes, a full PADDING block 2^24 + 3.
  constexpr std::uint32_t kFull = kMaxMetadataLength;
  // What is left for the fourth PADDING block: 2^26 - 38 - 3 * (2^24 + 3) - 4 = 16777165, the last
  // 4 being its own header. One byte more still fits a 24-bit length field, so the second case can
  // be refused for the total alone.
  constexpr auto kRest = static_cast<std::uint32_t>(kMaxChainBytes - 38 - 3 * (4 + std::uint64_t{kFull}) - 4);
  // These blocks take 4 bytes each, so the two cases with many blocks stay far below the limit in
  // bytes and test the count by itself.
  const std::vector<std::uint32_t> empty(kMaxChainBlocks - 1, 0);  // with STREAMINFO, the most blocks
  // One PADDING block more, which with STREAMINFO makes 65537.
  std::vector<std::uint32_t> one_more = empty;
  one_more.push_back(0);
  const struct {
    const char* what;
    std::vector<std::uint32_t> lengths;
    bool read;
  } cases[] = {
      {"64 MiB", {kFull, kFull, kFull, kRest}, true},
      {"a byte more", {kFull, kFull, kFull, kRest + 1}, false},
      {"65536 blocks", empty, true},
      {"65537 blocks", one_more, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(padded_stream(c.lengths));
    MetadataChain chain;
    EXPECT_EQ(read(chain, file), c.read);
    EXPECT_EQ(chain.status(), c.read ? Status::OK : Status::METADATA_TOO_LARGE);
    // Refused from the headers alone: no block is held.
    if (!c.read) {
      // An empty list also means that the STREAMINFO at the front, harmless in itself, was not
      // kept.
      EXPECT_TRUE(shapes_of(chain).empty());
    }
  }
}

TEST(MetadataChain, WriteFailuresThroughCallbacks) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  // The unedited chain is written in place, and the stream stops taking bytes in the middle of it.
  file.fail_writes_after(10);
  EXPECT_FALSE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(chain.status(), Status::WRITE_ERROR);

  MemoryFile source(testing::tagged_stream(0, kAudio));
  // The same chain is used again after its failed write; the new read replaces its blocks and its
  // source.
  ASSERT_TRUE(read(chain, source));
  set_comment_size(chain, 1000);
  // Marker and metadata take 4 + 38 + 41 + 4 = 87 bytes, so the failure comes 13 bytes into the
  // audio, while it is being copied.
  source.fail_reads_after(100);  // in the audio
  Bytes copy;
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, source.callbacks(), testing::appender(copy)));
  EXPECT_EQ(chain.status(), Status::READ_ERROR);
  // A read that returns nothing before the end is an error too.
  MemoryFile stalled(testing::tagged_stream(0, kAudio));
  ASSERT_TRUE(read(chain, stalled));
  set_comment_size(chain, 1000);
  MetadataIoCallbacks callbacks = stalled.callbacks();
  // At the real end the read returns nothing while eof still says no. The copy has to give up
  // there; waiting for eof would go on forever.
  callbacks.eof = [] { return false; };
  copy.clear();
  EXPECT_FALSE(chain.write_via_callbacks_with_temp(true, callbacks, testing::appender(copy)));
  EXPECT_EQ(chain.status(), Status::READ_ERROR);
}

TEST(MetadataChain, RefusesBlocksEditedOutOfShape) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  const Bytes before = file.bytes();
  MetadataIterator it;
  it.init(chain);
  ASSERT_TRUE(it.next());
  // A comment added behind the block's back: the length no longer says what it holds.
  std::get<VorbisComment>(it.get_block()->data).comments.push_back(testing::entry_of("X=y"));
  // The answer goes by the length field, which the direct edit did not change. The mismatch is
  // found when the chain is to be written.
  EXPECT_FALSE(chain.needs_full_rewrite(false));
  EXPECT_FALSE(chain.write_via_callbacks(false, file.callbacks()));
  EXPECT_EQ(chain.status(), Status::ILLEGAL_INPUT);
  // Puts the contents back in line with the length, so the next refusal comes from the last flag
  // alone.
  std::get<VorbisComment>(it.get_block()->data).comments.pop_back();
  it.get_block()->is_last = true;  // two last blocks
  EXPECT_FALSE(chain.write_via_callbacks(false, file.callbacks()));
  EXPECT_EQ(chain.status(), Status::ILLEGAL_INPUT);
  EXPECT_EQ(file.bytes(), before);
  it.get_block()->is_last = false;
  // Once the flag is right again the same chain can be written: a refusal does not spoil it.
  EXPECT_TRUE(chain.write_via_callbacks(false, file.callbacks()));
}

// ---- the iterator ----

std::unique_ptr<StreamMetadata> padding_of(std::uint32_t length) {
  // Setting the length is enough, as padding has no contents that must agree with it.
  auto block = block_new(kPadding);
  block->length = length;
  return block;
}

std::unique_ptr<StreamMetadata> application_of(std::uint32_t data_length) {
  // The finished block is 4 bytes longer than its data, for the id.
  auto block = block_new(MetadataType::APPLICATION);
  Bytes data(data_length, 'd');
  EXPECT_TRUE(application_set_data(*block, data, true));
  return block;
}

TEST(MetadataIterator, WalksAndEditsTheList) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  MetadataIterator it;
  it.init(chain);
  EXPECT_EQ(it.get_block_type(), kInfo);
  // Stepping off either end returns false and leaves the iterator on its block; the insertion
  // below relies on that after next() has failed.
  EXPECT_FALSE(it.prev());
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.get_block_type(), kPadding);
  EXPECT_FALSE(it.next());

  // After the last block: the new one is last.
  auto application = application_of(6);
  // Kept because the chain takes the block over and empties the caller's pointer; it shows that
  // the iterator stands on this very block and not on a copy.
  StreamMetadata* raw = application.get();
  ASSERT_TRUE(it.insert_block_after(application));
  EXPECT_EQ(application, nullptr);
  EXPECT_EQ(it.get_block(), raw);
  EXPECT_EQ(shapes_of(chain), (std::vector<BlockShape>{{kInfo, 34, false},
                                                       {kComment, kTaggedCommentLength, false},
                                                       {kPadding, 300, false},
                                                       {MetadataType::APPLICATION, 10, true}}));
  // Before the current one, which it becomes.
  auto padding = padding_of(7);
  // The list ends 300, 7, APPLICATION, with the iterator on the 7. Inserting before a block leaves
  // the last flag where it was.
  ASSERT_TRUE(it.insert_block_before(padding));
  EXPECT_EQ(it.get_block_type(), kPadding);
  EXPECT_EQ(it.get_block()->length, 7u);
  // Replaced: the new block takes its place.
  auto replacement = padding_of(9);
  // Exchanges the 7 for a 9 without moving anything else in the list.
  ASSERT_TRUE(it.set_block(replacement));
  EXPECT_EQ(it.get_block()->length, 9u);
  // Deleting the last block makes the one before it last; the iterator moves back.
  ASSERT_TRUE(it.next());
  // APPLICATION was the last block. With it gone, the padding of 9 becomes last and the iterator
  // falls back onto it.
  ASSERT_TRUE(it.delete_block(false));
  EXPECT_EQ(it.get_block()->length, 9u);
  EXPECT_EQ(
      shapes_of(chain),
      (std::vector<BlockShape>{
          {kInfo, 34, false}, {kComment, kTaggedCommentLength, false}, {kPadding, 300, false}, {kPadding, 9, true}}));
  // Deleting with padding keeps the length.
  ASSERT_TRUE(it.prev());
  ASSERT_TRUE(it.prev());
  // From the 9 two steps back lead to the tags. Their place is taken by padding of 37 bytes, and
  // here too the iterator goes to the block before, STREAMINFO.
  ASSERT_TRUE(it.delete_block(true));
  EXPECT_EQ(it.get_block_type(), kInfo);
  EXPECT_EQ(
      shapes_of(chain),
      (std::vector<BlockShape>{
          {kInfo, 34, false}, {kPadding, kTaggedCommentLength, false}, {kPadding, 300, false}, {kPadding, 9, true}}));
}

TEST(MetadataIterator, RefusesWhatWouldBreakTheChain) {
  MemoryFile file(testing::tagged_stream(300, kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  const auto shapes = shapes_of(chain);
  MetadataIterator it;
  // An iterator that was not given a chain has no block, reports a type of its own for that and
  // does not move.
  EXPECT_EQ(it.get_block(), nullptr);
  EXPECT_EQ(it.get_block_type(), MetadataIterator::kNoBlock);
  EXPECT_FALSE(it.next());
  it.init(chain);
  // The first block stays where it is.
  EXPECT_FALSE(it.delete_block(false));
  EXPECT_FALSE(it.delete_block(true));
  auto padding = padding_of(1);
  EXPECT_FALSE(it.insert_block_before(padding));
  // STREAMINFO must stay first, so it can be neither deleted, replaced nor pushed back by an
  // insertion.
  EXPECT_FALSE(it.set_block(padding));
  EXPECT_NE(padding, nullptr);  // still the caller's
  // No second STREAMINFO, no empty pointer, no type 127.
  ASSERT_TRUE(it.next());
  auto info = block_new(kInfo);
  EXPECT_FALSE(it.insert_block_after(info));
  EXPECT_FALSE(it.insert_block_before(info));
  EXPECT_FALSE(it.set_block(info));
  std::unique_ptr<StreamMetadata> none;
  EXPECT_FALSE(it.insert_block_after(none));
  // The block that was handed back is used once more, now with a type that block_new refuses as
  // well.
  padding->type = static_cast<MetadataType>(127);
  EXPECT_FALSE(it.insert_block_after(padding));
  EXPECT_EQ(shapes_of(chain), shapes);
}

TEST(MetadataIterator, GoesStaleWhenTheChainDropsBlocks) {
  MemoryFile file(
      testing::stream_of({testing::block_bytes(false, 0, testing::stream_info_contents()),
                          testing::block_bytes(false, 1, Bytes(10)), testing::block_bytes(true, 1, Bytes(20))},
                         kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  MetadataIterator it, other;
  it.init(chain);
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.next());
  // Stands on STREAMINFO, which outlives the merge. It goes stale all the same: dropping a block
  // invalidates the iterators of the chain, not just those on the block that went.
  other.init(chain);
  chain.merge_adjacent_padding();  // the block `it` stands on is gone
  EXPECT_EQ(it.get_block(), nullptr);
  // A stale iterator does not move or insert; it behaves like one that was never given a chain, so
  // it does not touch a block that is gone.
  EXPECT_FALSE(it.prev());
  auto padding = padding_of(1);
  EXPECT_FALSE(it.insert_block_after(padding));
  EXPECT_EQ(other.get_block(), nullptr);
  // init() is the way to make a stale iterator usable again.
  it.init(chain);
  EXPECT_EQ(it.get_block_type(), kInfo);
  // A block removed through one iterator makes the others stale, not the one that removed it.
  other.init(chain);
  ASSERT_TRUE(it.next());
  // Removes the one PADDING block left after the merge. The iterator that does it stays valid and
  // moves to the block before.
  ASSERT_TRUE(it.delete_block(false));
  EXPECT_EQ(it.get_block_type(), kInfo);
  EXPECT_EQ(other.get_block(), nullptr);
  // A new read too.
  ASSERT_TRUE(read(chain, file));
  // Reading again replaces the blocks, even though the stream is the same one.
  EXPECT_EQ(it.get_block(), nullptr);
}

// ---- padding merges ----

TEST(MetadataChain, MovePaddingToEnd) {
  // 4 + 1 bytes of vendor string and 4 of comment count, 9 in all.
  const Bytes comments = testing::vorbis_comment_contents("v", {});
  MemoryFile file(testing::stream_of(
      {testing::block_bytes(false, 0, testing::stream_info_contents()), testing::block_bytes(false, 1, Bytes(10)),
       testing::block_bytes(false, 4, comments), testing::block_bytes(true, 1, Bytes(20))},
      kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  // The first padding gives up its 10 bytes and its header, which the last one gains: 20 + 10 + 4
  // = 34. Counting headers, the metadata stays the same size.
  chain.move_padding_to_end();
  EXPECT_EQ(shapes_of(chain),
            (std::vector<BlockShape>{{kInfo, 34, false}, {kComment, 9, false}, {kPadding, 34, true}}));
  // Same length as before: written in place.
  EXPECT_FALSE(chain.needs_full_rewrite(false));
  ASSERT_TRUE(chain.write_via_callbacks(false, file.callbacks()));
  MetadataChain reread;
  ASSERT_TRUE(read(reread, file));
  EXPECT_EQ(shapes_of(reread), shapes_of(chain));
}

TEST(MetadataChain, MergeAdjacentPadding) {
  MemoryFile file(
      testing::stream_of({testing::block_bytes(false, 0, testing::stream_info_contents()),
                          testing::block_bytes(false, 1, Bytes(1)), testing::block_bytes(false, 1, Bytes(2)),
                          testing::block_bytes(false, 4, testing::vorbis_comment_contents("v", {})),
                          testing::block_bytes(false, 1, Bytes(3)), testing::block_bytes(true, 1, Bytes(0))},
                         kAudio));
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  // Each run becomes one block that also gains the header of the block it swallowed: 1 + 2 + 4 = 7
  // and 3 + 0 + 4 = 7. The tags between the two runs keep them apart, since nothing is moved here.
  chain.merge_adjacent_padding();
  EXPECT_EQ(
      shapes_of(chain),
      (std::vector<BlockShape>{{kInfo, 34, false}, {kPadding, 7, false}, {kComment, 9, false}, {kPadding, 7, true}}));
}

// ---- the 24-bit length field ----

TEST(PaddingPieces, NoneLongerThanTheLengthField) {
  constexpr std::uint64_t kMax = kMaxMetadataLength;
  const struct {
    // Room to fill, block headers included, so the smallest amount that can be filled is 4.
    std::uint64_t bytes;
    // Contents of each piece without its header. The last case fills two whole blocks of kMax + 4
    // and turns the remaining 100 bytes into one of 96.
    std::vector<std::uint32_t> lengths;
  } cases[] = {
      {4, {0}},
      {kMax + 4, {kMaxMetadataLength}},
      {kMax + 5, {kMaxMetadataLength - 3, 0}},  // a rest of 1 would be no block: 4 are kept back
      {kMax + 8, {kMaxMetadataLength, 0}},
      {2 * (kMax + 4) + 100, {kMaxMetadataLength, kMaxMetadataLength, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto lengths = metadata_detail::padding_pieces(c.bytes);
    EXPECT_EQ(lengths, c.lengths);
    // The pieces with their headers must fill the room to the byte; a gap or an excess would shift
    // the audio behind them.
    std::uint64_t total = 0;
    for (const std::uint32_t length : lengths) total += 4 + std::uint64_t{length};
    EXPECT_EQ(total, c.bytes);
  }
}

TEST(MetadataChain, PaddingNeverOutgrowsItsLengthField) {
  // A large block before nearly full padding: deleting it would grow the padding past 2^24 - 1.
  constexpr std::uint32_t kLarge = 1000000;
  constexpr std::uint32_t kPaddingLength = kMaxMetadataLength - 100;
  // The block that will be deleted has the unfamiliar type 9, whose bytes are read and held like
  // those of other blocks.
  MemoryFile file(testing::stream_of(
      {testing::block_bytes(false, 0, testing::stream_info_contents()),
       testing::block_bytes(false, 9, Bytes(kLarge, 'u')), testing::block_bytes(true, 1, Bytes(kPaddingLength))},
      kAudio));
  const std::size_t size = file.bytes().size();
  MetadataChain chain;
  ASSERT_TRUE(read(chain, file));
  MetadataIterator it;
  it.init(chain);
  ASSERT_TRUE(it.next());
  // Frees 1000004 bytes with the header, while the padding can grow by just 100 before its length
  // field is full.
  ASSERT_TRUE(it.delete_block(false));
  ASSERT_FALSE(chain.needs_full_rewrite(true));
  ASSERT_TRUE(chain.write_via_callbacks(true, file.callbacks()));
  EXPECT_EQ(file.bytes().size(), size);
  // The room is split in two: one block of the greatest length and a second with the rest, 1000000
  // - 100 = 999900 bytes. The two headers are paid for by those of the deleted block and the old
  // padding.
  EXPECT_EQ(shapes_of(chain),
            (std::vector<BlockShape>{{kInfo, 34, false},
                                     {kPadding, kMaxMetadataLength, false},
                                     {kPadding, kPaddingLength + 4 + kLarge - kMaxMetadataLength - 4, true}}));
  // Read back from the stream, to show that both length fields were written without wrapping
  // around.
  MetadataChain reread;
  ASSERT_TRUE(read(reread, file));
  EXPECT_EQ(shapes_of(reread), shapes_of(chain));
  EXPECT_EQ(testing::audio_part(file.bytes()), kAudio);

  // Two such blocks do not merge into one.
  reread.merge_adjacent_padding();
  // Their sum does not fit one length field, so the merge leaves the pair alone.
  EXPECT_EQ(shapes_of(reread), shapes_of(chain));
}

TEST(MetadataChain, StatusNames) {
  // Goes through the whole table, so an entry without the common prefix fails. rfind() with
  // position 0 can match at the very start and nowhere else.
  for (std::size_t i = 0; i < MetadataChainStatusString.size(); ++i) {
    EXPECT_EQ(std::string(MetadataChainStatusString[i]).rfind("VELK__METADATA_CHAIN_STATUS_", 0), 0u);
  }
  // Looks names up by status value at several places of the table, which would show an entry that
  // is missing or out of order before them.
  EXPECT_STREQ(name_of(MetadataChainStatusString, Status::WRONG_WRITE_CALL),
               "VELK__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL");
  EXPECT_STREQ(name_of(MetadataChainStatusString, Status::UNLINK_ERROR), "VELK__METADATA_CHAIN_STATUS_UNLINK_ERROR");
  EXPECT_STREQ(name_of(MetadataChainStatusString, Status::OK), "VELK__METADATA_CHAIN_STATUS_OK");
}

}  // namespace
}  // namespace velk
