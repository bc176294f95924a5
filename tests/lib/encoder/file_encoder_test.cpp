// The file encoder: named files and standard output, progress reports, and the checks of every
// write, flush and close.
#include "velk/file_encoder.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "encoder/encoder_layer_support.h"

namespace velk::encoder_layer_test {
namespace {

namespace fs = std::filesystem;
using test::SignalKind;
using F = FileEncoderState;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;

// Takes the raw bytes up to the end of the file. A file that cannot be opened gives an empty
// result and no error here, so the failure shows in the comparison or decode that follows. Read
// only after finish, since stdio may still hold part of the output before that.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One progress report, with its fields in the order of the callback's arguments so that a braced
// list fills it. The defaulted equality lets a test compare a whole report at once.
struct Progress {
  std::uint64_t bytes, samples;
  std::uint32_t frames, total_frames_estimate;
  bool operator==(const Progress&) const = default;
};

// Points file descriptor 1 somewhere else while alive; standard output's buffer is flushed on
// the way in and out.
class StandardOutputRedirect {
 public:
  // Test output still in stdio's buffer has to leave before descriptor 1 moves. Otherwise it would
  // come out in the new target, ahead of the encoder's bytes, and spoil a byte comparison.
  explicit StandardOutputRedirect(int fd) {
    std::fflush(stdout);
    // dup2 closes what descriptor 1 referred to, so this duplicate is what keeps the real standard
    // output reachable for the destructor.
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
  }
  // Declare the encoder after the redirect, in the same scope: it is then destroyed first, while
  // descriptor 1 still points at the test's target.
  ~StandardOutputRedirect() {
    // Whatever a failed flush left in the buffer must not reach the real standard output.
    __fpurge(stdout);
    // The error flag of a stdio stream stays set until cleared, so a failed write here would
    // otherwise still be showing on stdout in later tests.
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StandardOutputRedirect(const StandardOutputRedirect&) = delete;
  StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;

 private:
  // Owned by this object from the constructor's dup to the destructor's close.
  int saved_ = -1;
};

// Gives each test a new temporary folder, so tests can use the same file names without meeting,
// even when several runs share the machine.
class FileEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velk-file-encoder-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable buffer and the copy into folder_ only
    // afterwards. If it fails, the assertion leaves SetUp with folder_ empty, the test body is
    // skipped, and TearDown finds nothing to remove.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not report a failed clean-up by throwing, so leftovers
    // in the folder cannot fail a test that passed.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
};

// The tables are indexed by the enumerator's value, so an enumerator added or moved without its
// string shows up here as a wrong name.
TEST(FileEncoderNames, TablesMatchTheEnumerators) {
  EXPECT_STREQ(FileEncoderStateString[unsigned(F::OK)], "VELK__FILE_ENCODER_OK");
  EXPECT_STREQ(FileEncoderStateString[unsigned(F::SEEKABLE_STREAM_ENCODER_ERROR)],
               "VELK__FILE_ENCODER_SEEKABLE_STREAM_ENCODER_ERROR");
  EXPECT_STREQ(FileEncoderStateString[unsigned(F::FATAL_ERROR_WHILE_WRITING)],
               "VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING");
  EXPECT_STREQ(FileEncoderStateString[unsigned(F::UNINITIALIZED)], "VELK__FILE_ENCODER_UNINITIALIZED");
  FileEncoder encoder;
  EXPECT_STREQ(encoder.get_state_string(), "VELK__FILE_ENCODER_UNINITIALIZED");
}

// ---- life cycle ----

TEST_F(FileEncoderTest, InitNeedsANameAndAFileItCanCreate) {
  // One encoder goes through three failed runs. After a failed init, finish returns false but
  // still ends the run, which is what lets the setters work again, and the reason stays readable
  // through the finish state.
  FileEncoder encoder;
  EXPECT_EQ(encoder.init(), F::NO_FILENAME);
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), F::NO_FILENAME);

  // Creating a file does not create its parent folder, so the missing one gives ENOENT.
  EXPECT_TRUE(encoder.set_filename((folder_ / "missing" / "out.velk").string()));
  EXPECT_EQ(encoder.init(), F::ERROR_OPENING_FILE);
  EXPECT_EQ(encoder.get_system_error(), ENOENT);
  EXPECT_FALSE(encoder.finish());
  // Both the state and the system error are read after finish here: they have to outlive the run
  // they describe.
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__FILE_ENCODER_ERROR_OPENING_FILE");
  EXPECT_STREQ(encoder.get_system_error_string(), "No such file or directory");
  // A folder cannot be written as a file.
  EXPECT_TRUE(encoder.set_filename(folder_.string()));
  EXPECT_EQ(encoder.init(), F::ERROR_OPENING_FILE);
  EXPECT_EQ(encoder.get_system_error(), EISDIR);
  EXPECT_FALSE(encoder.finish());
}

TEST_F(FileEncoderTest, ASeekableEncoderFailureIsNamedByTheLowestLayerThatFailed) {
  FileEncoder encoder;
  EXPECT_TRUE(encoder.set_filename((folder_ / "out.velk").string()));
  // The setter takes the number as it is. Only init judges it, in the stream encoder, the lowest
  // layer.
  EXPECT_TRUE(encoder.set_channels(9));
  EXPECT_EQ(encoder.init(), F::SEEKABLE_STREAM_ENCODER_ERROR);
  EXPECT_EQ(encoder.get_seekable_stream_encoder_state(), SeekableStreamEncoderState::STREAM_ENCODER_ERROR);
  // The string follows the error downwards: the file layer blames the seekable encoder, that one
  // blames the stream encoder, and the stream encoder's own state is the one named.
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS");
  EXPECT_FALSE(encoder.finish());
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS");
}

TEST_F(FileEncoderTest, SettersOnlyBeforeInitAndFinishRestoresEveryDefault) {
  FileEncoder encoder;
  EXPECT_TRUE(encoder.set_blocksize(4608));
  EXPECT_EQ(encoder.init(), F::NO_FILENAME);  // fails before the layers below are started
  (void)encoder.finish();                     // what it returns is not the point here
  // Back to the default of 1152, although init failed and the layers below never started.
  EXPECT_EQ(encoder.get_blocksize(), 1152u);

  int progress_calls = 0;
  EXPECT_TRUE(encoder.set_filename((folder_ / "a.velk").string()));
  EXPECT_TRUE(encoder.set_progress_callback(
      [&](std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t) { ++progress_calls; }));
  EXPECT_TRUE(encoder.set_blocksize(4608));
  ASSERT_EQ(encoder.init(), F::OK);
  // From a successful init until finish each of these setters returns false and changes nothing,
  // which the unchanged name below confirms.
  EXPECT_FALSE(encoder.set_filename("b.velk"));
  EXPECT_FALSE(encoder.set_blocksize(1152));
  EXPECT_FALSE(encoder.set_standard_output(true));
  EXPECT_EQ(encoder.get_filename(), (folder_ / "a.velk").string());
  EXPECT_TRUE(encoder.finish());
  EXPECT_FALSE(encoder.get_filename());
  EXPECT_EQ(encoder.get_blocksize(), 1152u);
  EXPECT_EQ(encoder.init(), F::NO_FILENAME);  // the name went with finish
  (void)encoder.finish();                     // what it returns is not the point here

  // The progress callback went too.
  EXPECT_TRUE(encoder.set_filename((folder_ / "c.velk").string()));
  ASSERT_EQ(encoder.init(), F::OK);
  EXPECT_TRUE(feed(encoder, make_signal(SignalKind::sine, 2, 16, 3000)));
  EXPECT_TRUE(encoder.finish());
  // The first run was fed no samples, so a call counted here could only come from the run on
  // c.velk, through a callback that outlived finish.
  EXPECT_EQ(progress_calls, 0);
}

// A run that fails before the layers below start leaves them as new: nothing of the run before
// (its offsets, its finish states, its metadata) shows through the getters.
TEST_F(FileEncoderTest, ARunThatFailsEarlyKeepsNothingOfTheRunBefore) {
  // The first run needs a seek table so that its offset is above zero; the zeros checked after the
  // second run would otherwise prove nothing.
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_spaced_points(*table, 3, 6000));
  StreamMetadata* blocks[] = {table.get()};
  FileEncoder encoder;
  EXPECT_TRUE(encoder.set_metadata(blocks));
  EXPECT_TRUE(encoder.set_filename((folder_ / "first.velk").string()));
  ASSERT_EQ(encoder.init(), F::OK);
  EXPECT_TRUE(feed(encoder, make_signal(SignalKind::sine, 2, 16, 6000)));
  ASSERT_TRUE(encoder.finish());
  EXPECT_GT(encoder.get_seektable_offset(), 0u);
  EXPECT_EQ(encoder.get_seekable_stream_encoder_finish_state(), SeekableStreamEncoderState::OK);

  // Finish dropped the metadata, so it is set again. The failing run then has blocks of its own to
  // let go of before get_metadata is checked.
  EXPECT_TRUE(encoder.set_metadata(blocks));
  EXPECT_EQ(encoder.init(), F::NO_FILENAME);
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), F::NO_FILENAME);
  // The successful run left OK here, as checked above. A run that never reached this layer must
  // show UNINITIALIZED, not that old result.
  EXPECT_EQ(encoder.get_seekable_stream_encoder_finish_state(), SeekableStreamEncoderState::UNINITIALIZED);
  EXPECT_EQ(encoder.get_stream_encoder_finish_state(), StreamEncoderState::UNINITIALIZED);
  EXPECT_EQ(encoder.get_streaminfo_offset(), 0u);
  EXPECT_EQ(encoder.get_seektable_offset(), 0u);
  EXPECT_EQ(encoder.get_audio_offset(), 0u);
  EXPECT_TRUE(encoder.get_metadata().empty());
}

// ---- named files ----

TEST_F(FileEncoderTest, TheFinishedFileDecodesWithTrueTotalsAndSeekPointsAndProgressFollowsEveryFrame) {
  EncoderConfig config;
  config.blocksize = 1152;
  config.verify = true;
  // The estimate equals the true length: 20000 samples in blocks of 1152 make 17 full frames and
  // one of 416, the 18 expected in each progress report.
  config.total_samples_estimate = 20000;
  const Channels signal = make_signal(SignalKind::music, 2, 16, 20000, 3);
  // Apart from 0, the targets lie inside frames, not at their starts: sample 4000 is in the frame
  // that starts at 3456, and 19999 is the last sample. The encoder fills in the table it is given,
  // so the untouched original is kept for the reference encodings.
  const StreamMetadata original = seek_table_template({0, 4000, 9000, 15000, 19999, kSeekPointPlaceholder});
  StreamMetadata table = original, padding = *block_new(MetadataType::PADDING);
  padding.length = 512;
  StreamMetadata* blocks[] = {&table, &padding};

  const fs::path path = folder_ / "out.velk";
  FileEncoder encoder;
  configure(encoder, config);
  EXPECT_TRUE(encoder.set_metadata(blocks));
  EXPECT_TRUE(encoder.set_filename(path.string()));
  std::vector<Progress> progress;
  EXPECT_TRUE(encoder.set_progress_callback(
      [&](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames, std::uint32_t estimate) {
        progress.push_back({bytes, samples, frames, estimate});
      }));
  ASSERT_EQ(encoder.init(), F::OK);
  // Pieces of 4096 do not line up with blocks of 1152, so one call can complete several frames and
  // leave part of another waiting.
  ASSERT_TRUE(feed(encoder, signal, 4096));
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), F::OK);

  const Bytes file = read_file(path);
  // The same bytes as the seekable encoder writes into memory.
  StreamMetadata memory_table = original;
  // Declared outside the block so that the bytes outlive the encoder that writes them.
  MemoryOutput memory;
  {
    SeekableStreamEncoder seekable;
    configure(seekable, config);
    // A table of its own, so that the points filled in by the two encoders can be compared
    // afterwards.
    StreamMetadata* memory_blocks[] = {&memory_table, &padding};
    EXPECT_TRUE(seekable.set_metadata(memory_blocks));
    memory.attach(seekable);
    ASSERT_EQ(seekable.init(), SeekableStreamEncoderState::OK);
    ASSERT_TRUE(feed(seekable, signal));
    ASSERT_TRUE(seekable.finish());
  }
  EXPECT_EQ(file, memory.bytes);
  EXPECT_EQ(table.data, memory_table.data);

  const auto decoded = stream_encoder_test::decode(file, 2);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, signal);
  EXPECT_EQ(decoded.info->total_samples, 20000u);
  EXPECT_EQ(decoded.info->md5sum, md5_of(signal, 16));
  const PlainEncoding plain = plain_encoding(signal, config, {original, padding});
  EXPECT_EQ(decoded.info->min_framesize, *std::min_element(plain.frame_sizes.begin(), plain.frame_sizes.end()));
  EXPECT_EQ(decoded.info->max_framesize, *std::max_element(plain.frame_sizes.begin(), plain.frame_sizes.end()));
  expect_points_name_their_frames(points_of(table), file, plain, signal, config.blocksize);

  // One report per frame, never for the metadata or the rewrite; the last one counts the
  // whole file.
  const std::size_t frames = plain.frame_sizes.size();
  ASSERT_EQ(progress.size(), frames);
  // The count starts at the audio offset: the header and metadata bytes belong to the total,
  // though they cause no report of their own.
  std::uint64_t bytes = plain.audio_offset, samples = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    bytes += plain.frame_sizes[f];
    samples += plain.frame_samples[f];
    EXPECT_EQ(progress[f], (Progress{bytes, samples, static_cast<std::uint32_t>(f + 1), 18})) << "frame " << f;
  }
  // The rewrite in finish replaces bytes in place, so the file is no longer than the last report
  // said.
  EXPECT_EQ(progress.back().bytes, file.size());
}

TEST_F(FileEncoderTest, TheFrameEstimateRoundsTheTotalEstimateUpToWholeBlocks) {
  struct Case {
    std::uint64_t estimate;
    unsigned blocksize;
    std::uint32_t expected;
  };
  // An estimate of 0 stays 0, and 4097 samples in blocks of 4096 need a second frame. The last
  // case is far too low for the 4096 samples fed, yet each report must repeat it unchanged.
  for (const Case c : {Case{0, 4096, 0}, Case{4096, 4096, 1}, Case{4097, 4096, 2}, Case{1, 192, 1}}) {
    FileEncoder encoder;
    EXPECT_TRUE(encoder.set_filename((folder_ / "estimate.velk").string()));
    EXPECT_TRUE(encoder.set_blocksize(c.blocksize));
    EXPECT_TRUE(encoder.set_expected_total_samples(c.estimate));
    std::vector<std::uint32_t> estimates;
    EXPECT_TRUE(encoder.set_progress_callback(
        [&](std::uint64_t, std::uint64_t, std::uint32_t, std::uint32_t estimate) { estimates.push_back(estimate); }));
    ASSERT_EQ(encoder.init(), F::OK);
    ASSERT_TRUE(feed(encoder, make_signal(SignalKind::sine, 2, 16, 4096)));
    EXPECT_TRUE(encoder.finish());
    // Without a report the loop below would check nothing and pass.
    EXPECT_FALSE(estimates.empty());
    for (const std::uint32_t estimate : estimates) EXPECT_EQ(estimate, c.expected) << c.estimate;
  }
}

TEST_F(FileEncoderTest, TheNameDashIsAFileCalledDash) {
  const Channels signal = make_signal(SignalKind::sine, 1, 16, 2000);
  {
    // Remembers the current folder before it changes and goes back on every way out, including a
    // failed assertion. TearDown must not remove the folder the process is working in.
    struct WorkingFolder {
      fs::path previous = fs::current_path();
      ~WorkingFolder() { fs::current_path(previous); }
    } inside;
    fs::current_path(folder_);
    FileEncoder encoder;
    EXPECT_TRUE(encoder.set_channels(1));
    // A dash gets no special meaning as a name; standard output is chosen through
    // set_standard_output alone.
    EXPECT_TRUE(encoder.set_filename("-"));
    ASSERT_EQ(encoder.init(), F::OK);
    ASSERT_TRUE(feed(encoder, signal));
    EXPECT_TRUE(encoder.finish());
  }
  const auto decoded = stream_encoder_test::decode(read_file(folder_ / "-"), 1);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, signal);
  EXPECT_EQ(decoded.info->total_samples, 2000u);
}

// ---- a device that refuses every byte ----

bool have_full_device() { return ::access("/dev/full", W_OK) == 0; }

TEST(FileEncoderFullDevice, AWriteThatFailsWhileEncodingFailsTheEncodeAndFinish) {
  if (!have_full_device()) GTEST_SKIP() << "no /dev/full";
  FileEncoder encoder;
  EXPECT_TRUE(encoder.set_filename("/dev/full"));
  ASSERT_EQ(encoder.init(), F::OK);  // stdio holds the header back so far
  // Noise hardly compresses, so this much of it overflows stdio's buffer and the device's refusal
  // arrives while samples are still being fed.
  EXPECT_FALSE(feed(encoder, make_signal(SignalKind::noise, 2, 16, 44100), 4096));
  EXPECT_EQ(encoder.get_state(), F::FATAL_ERROR_WHILE_WRITING);
  EXPECT_STREQ(encoder.get_state_string(), "VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING");
  // Each layer reports the one failed write under its own name, and finish below must keep those
  // names and the system error.
  EXPECT_EQ(encoder.get_seekable_stream_encoder_state(), SeekableStreamEncoderState::WRITE_ERROR);
  EXPECT_EQ(encoder.get_stream_encoder_state(), StreamEncoderState::FATAL_ERROR_WHILE_WRITING);
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), F::FATAL_ERROR_WHILE_WRITING);
  EXPECT_EQ(encoder.get_seekable_stream_encoder_finish_state(), SeekableStreamEncoderState::WRITE_ERROR);
  EXPECT_EQ(encoder.get_system_error(), ENOSPC);
}

TEST(FileEncoderFullDevice, ARefusalThatShowsOnlyAtTheEndFailsFinish) {
  if (!have_full_device()) GTEST_SKIP() << "no /dev/full";
  FileEncoder encoder;
  EXPECT_TRUE(encoder.set_filename("/dev/full"));
  ASSERT_EQ(encoder.init(), F::OK);
  // 1000 samples are less than the default block of 1152, so the only frame is coded in finish,
  // and the state before it is still OK.
  EXPECT_TRUE(feed(encoder, make_signal(SignalKind::silence, 2, 16, 1000)));  // fits stdio's buffer
  EXPECT_EQ(encoder.get_state(), F::OK);
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), F::FATAL_ERROR_WHILE_WRITING);
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING");
  EXPECT_STREQ(encoder.get_system_error_string(), "No space left on device");
  // The next run starts with no reason.
  EXPECT_TRUE(encoder.set_filename("/dev/null"));
  // /dev/null accepts every byte, so an error seen here could only be the ENOSPC left from the run
  // before.
  ASSERT_EQ(encoder.init(), F::OK);
  EXPECT_EQ(encoder.get_system_error(), 0);
  EXPECT_TRUE(encoder.finish());
}

TEST(FileEncoderFullDevice, StandardOutputOnAFullDeviceFailsFinish) {
  if (!have_full_device()) GTEST_SKIP() << "no /dev/full";
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Both start at the values a failure must change, so the checks below cannot pass unless finish
  // reported one.
  bool finished = true;
  FileEncoderState state = F::OK;
  {
    StandardOutputRedirect redirect(full);
    FileEncoder encoder;
    EXPECT_TRUE(encoder.set_standard_output(true));
    // A plain condition, not an assertion, so that the test always reaches the close of the device
    // and the checks made once standard output is back.
    if (encoder.init() == F::OK) feed(encoder, make_signal(SignalKind::silence, 2, 16, 1000));
    finished = encoder.finish();
    state = encoder.get_finish_state();
  }
  ::close(full);
  EXPECT_FALSE(finished);
  EXPECT_EQ(state, F::FATAL_ERROR_WHILE_WRITING);
}

// ---- standard output ----

TEST(FileEncoderStandardOutput, WritesADecodableStreamForwardOnlyIntoAPipe) {
  EncoderConfig config;
  // A pipe cannot be rewritten, so the estimate stays in the header as the total. It equals the
  // true length, which lets the decoded total be checked.
  config.total_samples_estimate = 8000;
  const Channels signal = make_signal(SignalKind::sine, 2, 16, 8000);
  const StreamMetadata original = seek_table_template({kSeekPointPlaceholder, kSeekPointPlaceholder});
  StreamMetadata table = original;
  StreamMetadata* blocks[] = {&table};

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  bool finished = false;
  std::vector<Progress> progress;
  {
    // Descriptor 1 becomes a second write end, and the only one once the original is closed. With
    // another left open, the read loop below would wait for ever instead of seeing the end.
    StandardOutputRedirect redirect(pipe_ends[1]);
    ::close(pipe_ends[1]);  // the pipe ends when standard output goes back
    FileEncoder encoder;
    configure(encoder, config);
    EXPECT_TRUE(encoder.set_metadata(blocks));
    EXPECT_TRUE(encoder.set_standard_output(true));
    EXPECT_TRUE(encoder.set_progress_callback(
        [&](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames, std::uint32_t estimate) {
          progress.push_back({bytes, samples, frames, estimate});
        }));
    // Reading starts only after this, on the same thread, so a stream larger than the pipe can
    // hold would block the encoder here.
    if (encoder.init() == F::OK && feed(encoder, signal, 1000)) finished = encoder.finish();
  }
  Bytes written;  // small enough for the pipe's buffer
  std::uint8_t buffer[4096];
  // read returns 0 once the pipe is empty and has no write end left, and -1 on an error; both end
  // the loop.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    written.insert(written.end(), buffer, buffer + got);
  ::close(pipe_ends[0]);

  EXPECT_TRUE(finished);
  // Nothing rewritten: the plain stream as written forward, with the estimate for a total.
  const PlainEncoding plain = plain_encoding(signal, config, {original});
  EXPECT_EQ(written, plain.stream);
  const auto decoded = stream_encoder_test::decode(written, 2);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, signal);
  EXPECT_EQ(decoded.info->total_samples, 8000u);
  ASSERT_EQ(progress.size(), plain.frame_sizes.size());
  // The estimate matches the true length, so the estimated number of frames equals the number of
  // reports.
  EXPECT_EQ(progress.back(), (Progress{written.size(), 8000, static_cast<std::uint32_t>(progress.size()),
                                       static_cast<std::uint32_t>(progress.size())}));
}

}  // namespace
}  // namespace velk::encoder_layer_test
