// The FileDecoder over named files, over standard input fed through a pipe, and over names that
// cannot be read.
#include "velk/file_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/seekable_stream_support.h"

namespace velk::seekable_test {
namespace {

// 34660 samples: thirty blocks of 1152 and a short last one of 100.
const StreamSpec kTabled = {"tabled", test::SignalKind::music, 2, 16, 1152, 30 * 1152 + 100, 2, true, false};
// Small enough to sit in a pipe's buffer whole.
const StreamSpec kSmallVerbatim = {"small verbatim", test::SignalKind::noise, 1, 16, 1152, 8 * 1152 + 5, 0, true, true};

// A FileDecoder whose callbacks record the frames.
struct FileHarness {
  FileDecoder decoder;
  std::vector<DeliveredFrame> frames;
  std::vector<StreamDecoderErrorStatus> errors;

  // The callbacks capture the address of this harness, so it must stay where it was built while
  // the decoder can call them.
  FileHarness() {
    EXPECT_TRUE(decoder.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
      DeliveredFrame delivered{frame.header.number, frame.header.blocksize, {}};
      for (const std::int32_t* channel : channels)
        delivered.samples.emplace_back(channel, channel + frame.header.blocksize);
      frames.push_back(std::move(delivered));
      return StreamDecoderWriteStatus::CONTINUE;
    }));
    EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
    EXPECT_TRUE(decoder.set_error_callback([this](StreamDecoderErrorStatus status) { errors.push_back(status); }));
  }

  // Joins all frames recorded so far; a test that seeks must clear them first to get only what
  // follows the target.
  Channels joined() const {
    Channels all;
    for (const DeliveredFrame& frame : frames) {
      all.resize(std::max(all.size(), frame.samples.size()));
      for (std::size_t c = 0; c < frame.samples.size(); ++c)
        all[c].insert(all[c].end(), frame.samples[c].begin(), frame.samples[c].end());
    }
    return all;
  }
};

// Standard input is the read end of a pipe holding `bytes` for as long as this lives.
class PipedStandardInput {
 public:
  explicit PipedStandardInput(const Bytes& bytes) {
    int ends[2];
    if (pipe(ends) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    // Nothing reads the pipe yet, so the bytes must fit into its buffer whole; a larger input
    // would block here for good.
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the last write end closed, the reader meets the end of file after the final byte
    // instead of waiting for more.
    close(ends[1]);
    // Keeps the real standard input reachable through a second descriptor while the pipe takes its
    // number.
    saved_ = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    // The stdin object outlives the swap of descriptors, so an end-of-file mark from earlier
    // reading would otherwise carry over to the pipe.
    std::clearerr(stdin);
  }
  ~PipedStandardInput() {
    if (saved_ < 0) return;
    // Also closes the read end of the pipe, as descriptor 0 was the last one to refer to it.
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }

 private:
  // Stays negative when no pipe could be made, which tells the destructor that there is nothing to
  // restore.
  int saved_ = -1;
};

TEST(FileDecoderNamedFile, DecodesChecksTheSignatureAndReachesEndOfFile) {
  for (const bool altered : {false, true}) {
    SCOPED_TRACE(altered ? "altered" : "intact");
    TestStream stream = make_stream(kSmallVerbatim);
    if (altered) alter_audio(stream, 3);
    const TempFile file(stream.bytes);
    FileHarness harness;
    EXPECT_TRUE(harness.decoder.set_filename(file.path()));
    EXPECT_TRUE(harness.decoder.set_md5_check(true));
    ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
    ASSERT_TRUE(harness.decoder.decode_metadata());
    ASSERT_TRUE(harness.decoder.decode_all());
    EXPECT_EQ(harness.joined() == stream.signal, !altered);
    // Holds for the altered stream too: its frames pass their own checks, and only the signature
    // over the whole audio gives it away.
    EXPECT_TRUE(harness.errors.empty());
    // Each layer notices the end on the call after the one that reached it.
    EXPECT_TRUE(harness.decoder.decode_next());
    EXPECT_EQ(harness.decoder.get_seekable_stream_decoder_state(), SeekableStreamDecoderState::END_OF_STREAM);
    EXPECT_TRUE(harness.decoder.decode_next());
    EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::END_OF_FILE);
    // The verdict on the signature arrives here, after every decoding call has succeeded on both
    // streams.
    EXPECT_EQ(harness.decoder.finish(), !altered);
    EXPECT_FALSE(harness.decoder.get_close_failed());
    // The request does not survive finish; a further run would have to set it again.
    EXPECT_FALSE(harness.decoder.get_md5_check());
  }
}

TEST(FileDecoderNamedFile, SeeksAnywhereAndThenSkipsTheSignatureCheck) {
  TestStream stream = make_stream(kTabled);
  const TempFile file(stream.bytes);
  FileHarness harness;
  EXPECT_TRUE(harness.decoder.set_filename(file.path()));
  EXPECT_TRUE(harness.decoder.set_md5_check(true));
  ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
  ASSERT_TRUE(harness.decoder.decode_metadata());
  // Sample numbers start at zero, so the total is one past the last valid target.
  EXPECT_FALSE(harness.decoder.seek_to_sample(stream.samples()));
  EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::SEEK_ERROR);
  // Goes forward into block 17, back into the first block after the end was reached, then to the
  // very last sample.
  for (const std::uint64_t target : {std::uint64_t{20000}, std::uint64_t{5}, stream.samples() - 1}) {
    harness.frames.clear();
    ASSERT_TRUE(harness.decoder.seek_to_sample(target));
    // A successful seek clears the error left by the refused one.
    EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::OK);
    ASSERT_TRUE(harness.decoder.decode_all());
    // Output starts at the target itself, not at the start of its block: block 17 begins at 19584,
    // so for 20000 its first 416 samples are left out. The last target yields a single sample.
    EXPECT_EQ(harness.joined(), slice(stream.signal, target));
  }
  std::uint64_t position = 0;
  ASSERT_TRUE(harness.decoder.get_stream_position(position));
  EXPECT_EQ(position, stream.bytes.size());
  // The check was requested, but pieces decoded after seeks cannot add up to the signature of the
  // whole, so it must not count as a mismatch.
  EXPECT_TRUE(harness.decoder.finish());
}

// A seek that fails because the client refused the frame it landed on (here after the CRC
// error of that frame) is named by the layer that failed, as a failed decode is.
TEST(FileDecoderNamedFile, ASeekRefusedByTheClientNamesTheStreamDecoderState) {
  TestStream stream = make_stream(kTabled);
  // Only the last byte of frame 7 changes, so its header and coded samples stay intact and the
  // checksum alone disagrees.
  stream.bytes[stream.frame_offsets[7] + stream.frame_size(7) - 1] ^= 1;  // its CRC-16
  const TempFile file(stream.bytes);
  FileHarness harness;
  bool refuse = false;
  // Replaces the recording callback of the harness; frames that the seek passes before the damaged
  // one are accepted.
  EXPECT_TRUE(harness.decoder.set_write_callback([&refuse](const Frame&, std::span<const std::int32_t* const>) {
    return refuse ? StreamDecoderWriteStatus::ABORT : StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(harness.decoder.set_error_callback([&](StreamDecoderErrorStatus status) {
    harness.errors.push_back(status);
    // The error is reported before the frame it concerns is delivered, so the refusal already
    // applies to that same frame.
    refuse = true;
  }));
  EXPECT_TRUE(harness.decoder.set_filename(file.path()));
  ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
  // Sample 8074, ten samples into frame 7 counted from zero.
  EXPECT_FALSE(harness.decoder.seek_to_sample(7 * 1152 + 10));
  EXPECT_EQ(harness.errors, std::vector{StreamDecoderErrorStatus::FRAME_CRC_MISMATCH});
  EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::SEEKABLE_STREAM_DECODER_ERROR);
  // The file decoder's own state only points to the layer below; the string follows the chain down
  // to the stream decoder.
  EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__STREAM_DECODER_READ_FRAME");
  EXPECT_FALSE(harness.decoder.seek_to_sample(stream.samples()));  // no such sample: a seek error
  EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::SEEK_ERROR);
}

TEST(FileDecoderStandardInput, DecodesFromAPipeCannotSeekAndLeavesStandardInputOpen) {
  for (const bool altered : {false, true}) {
    SCOPED_TRACE(altered ? "altered" : "intact");
    TestStream stream = make_stream(kSmallVerbatim);
    if (altered) alter_audio(stream, 5);
    // Keeps the input below the 65536 bytes that a Linux pipe holds by default, as it is written
    // whole before anything reads it.
    ASSERT_LT(stream.bytes.size(), 60000u);
    const PipedStandardInput piped(stream.bytes);
    // Three bytes that form no stream: had this name stayed in force, the decoding below would
    // fail.
    const TempFile decoy(Bytes{1, 2, 3});
    FileHarness harness;
    EXPECT_TRUE(harness.decoder.set_filename(decoy.path()));
    EXPECT_TRUE(harness.decoder.set_filename("-"));  // drops the name: standard input
    EXPECT_TRUE(harness.decoder.set_md5_check(true));
    ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
    ASSERT_TRUE(harness.decoder.decode_metadata());
    // Refused even for the first sample, since a pipe cannot go back.
    EXPECT_FALSE(harness.decoder.seek_to_sample(0));
    EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::SEEK_ERROR);
    EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__FILE_DECODER_SEEK_ERROR");
    // The refused seek consumed no input, so decoding goes on from the first frame and still
    // yields the whole signal.
    ASSERT_TRUE(harness.decoder.decode_all());
    EXPECT_EQ(harness.joined() == stream.signal, !altered);
    EXPECT_EQ(harness.decoder.finish(), !altered);  // the failed seek did not end the check
    // The call gives -1 for a closed descriptor, so this shows that finish left standard input
    // open.
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  }
}

TEST(FileDecoderFailures, AMissingFileFailsInitAndFinishRestoresTheDefaults) {
  FileHarness harness;
  EXPECT_TRUE(harness.decoder.set_filename("/nonexistent/velk/input.velk"));
  EXPECT_TRUE(harness.decoder.set_md5_check(true));
  EXPECT_TRUE(harness.decoder.respond_to_all());
  EXPECT_EQ(harness.decoder.init(), FileDecoderState::ERROR_OPENING_FILE);
  EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__FILE_DECODER_ERROR_OPENING_FILE");
  EXPECT_EQ(harness.decoder.get_system_error(), ENOENT);
  EXPECT_STREQ(harness.decoder.get_system_error_string(), "No such file or directory");
  // Settings are locked once init has run, even if it failed; finish unlocks them.
  EXPECT_FALSE(harness.decoder.set_md5_check(false));
  EXPECT_TRUE(harness.decoder.finish());
  EXPECT_EQ(harness.decoder.get_system_error(), ENOENT);  // still there to be reported
  EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::UNINITIALIZED);
  EXPECT_FALSE(harness.decoder.get_md5_check());
  // No name and no callbacks any more.
  EXPECT_EQ(harness.decoder.init(), FileDecoderState::INVALID_CALLBACK);
  // The new init dropped the old reason, and it stopped at the missing callbacks before any system
  // call could give another.
  EXPECT_EQ(harness.decoder.get_system_error(), 0);
  EXPECT_STREQ(harness.decoder.get_system_error_string(), "");
  EXPECT_TRUE(harness.decoder.finish());
}

TEST(FileDecoderFailures, AReadThatFailsKeepsTheSystemsReason) {
  // A folder opens for reading, and every read of it fails.
  FileHarness harness;
  EXPECT_TRUE(harness.decoder.set_filename("/"));
  // Opening a folder read-only succeeds, so the failure first shows when the metadata is read.
  ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
  EXPECT_FALSE(harness.decoder.decode_metadata());
  EXPECT_EQ(harness.decoder.get_system_error(), EISDIR);
  EXPECT_STREQ(harness.decoder.get_system_error_string(), "Is a directory");
  EXPECT_TRUE(harness.decoder.finish());
}

TEST(FileDecoderFailures, TheLastNameSetIsTheOneOpened) {
  const TestStream stream = make_stream(kSmallVerbatim);
  const TempFile file(stream.bytes);
  FileHarness harness;
  EXPECT_TRUE(harness.decoder.set_filename("/nonexistent/velk/input.velk"));
  EXPECT_TRUE(harness.decoder.set_filename(file.path()));
  ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
  // Refused while a file is open, and the decoding below still works on the file opened by init.
  EXPECT_FALSE(harness.decoder.set_filename("other"));
  // Reads the metadata by itself when decode_metadata was not called before.
  ASSERT_TRUE(harness.decoder.decode_all());
  EXPECT_EQ(harness.joined(), stream.signal);
  EXPECT_TRUE(harness.decoder.finish());
}

TEST(FileDecoderFailures, AReadErrorIsCaughtAndNamedThroughTheLayers) {
  FileHarness harness;
  EXPECT_TRUE(harness.decoder.set_filename(::testing::TempDir()));  // a folder: it opens, but reading fails
  ASSERT_EQ(harness.decoder.init(), FileDecoderState::OK);
  EXPECT_FALSE(harness.decoder.decode_metadata());
  EXPECT_EQ(harness.decoder.get_state(), FileDecoderState::SEEKABLE_STREAM_DECODER_ERROR);
  // The read error is held by the middle layer; the file decoder only says that the layer below it
  // failed, and its string names the actual cause.
  EXPECT_EQ(harness.decoder.get_seekable_stream_decoder_state(), SeekableStreamDecoderState::READ_ERROR);
  EXPECT_STREQ(harness.decoder.get_state_string(), "VELK__SEEKABLE_STREAM_DECODER_READ_ERROR");
  // A failed read does not make finish fail; it had no signature to check here.
  EXPECT_TRUE(harness.decoder.finish());
}

}  // namespace
}  // namespace velk::seekable_test
