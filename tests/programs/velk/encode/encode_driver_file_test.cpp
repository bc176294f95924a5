// The driver with named outputs: the file encoder's finished header, seek tables, and what is
// left on disk after each kind of failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "encode/encode_context.h"
#include "encode/encode_driver_support.h"
#include "encode/pcm_input_support.h"
#include "support/test_signal.h"
#include "support/test_wave.h"
#include "format/md5.h"

namespace velk::encode::test {
namespace {

namespace fs = std::filesystem;

// Builds the test input at a fixed 44100 Hz. The default seed makes repeated calls with the same
// arguments ask for the same signal, so a test can name its expected samples again.
Channels music(unsigned channels, unsigned bits, std::size_t samples, std::uint64_t seed = 3) {
  return velk::test::make_signal(velk::test::SignalKind::music, {44100, bits, channels}, samples, seed);
}

// The channel count in the header is taken from the signal itself, so header and sample data
// cannot disagree about it.
ByteVector wave_bytes(const Channels& signal, unsigned bits) {
  return *velk::test::wave_file({44100, bits, static_cast<unsigned>(signal.size())}, signal);
}

// Computes the expected signature from the input samples, apart from the encoder under test. The
// sample count comes from channel 0, so the signal needs at least one channel, and the others must
// be as long as the first.
Md5Digest md5_of(const Channels& signal, unsigned bits) {
  Md5Context context;
  md5_init(context);
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : signal) pointers.push_back(channel.data());
  EXPECT_TRUE(md5_accumulate(context, pointers, signal[0].size(), md5_bytes_per_sample(bits)));
  return md5_final(context);
}

// Encodes to a named file, where the driver can go back and complete what was unknown when the
// header was first written: signature, smallest frame size and seek points.
TEST(DriverFileOutput, HeaderIsCompletedAndSeekPointsFilled) {
  ScratchFolder folder;
  DriverSetup setup;
  setup.options.encoder.verify = true;
  // "3x" asks for three evenly spaced points over 25000 samples (0, 8333, 16666), "1000" for one
  // sample and "X" for a placeholder. The count below must equal the number of specs in this
  // string.
  setup.options.seekpoint_specs = "3x;1000;X;";
  setup.options.seekpoint_spec_count = 3;
  const Channels signal = music(2, 16, 25000);
  const std::string output = folder.file("a.velk");
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", wave_bytes(signal, 16)), output, setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  // Complete silence is expected here. The warnings about seek points and the signature belong to
  // standard output, which cannot be rewritten.
  EXPECT_EQ(run.messages, "");
  const Decoded decoded = decode_stream(read_file(output));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, signal);
  EXPECT_EQ(decoded.info->total_samples, 25000u);
  EXPECT_EQ(decoded.info->md5sum, md5_of(signal, 16));
  EXPECT_GT(decoded.info->min_framesize, 0u);
  ASSERT_EQ(block_types(decoded),
            (std::vector{MetadataType::SEEKTABLE, MetadataType::VORBIS_COMMENT, MetadataType::PADDING}));
  // Asked for: 0, 1000, 8333, 16666 and a placeholder. Each becomes the first sample of its
  // 4608-sample frame; 0 and 1000 share a frame, so one of them turns into a placeholder.
  const auto& points = std::get<SeekTable>(decoded.blocks[0].data).points;
  // Stops the test on a wrong count, since the lines below index up to points[2] and expected[]
  // holds five entries.
  ASSERT_EQ(points.size(), 5u);
  // 8333 lies in frame 1, which starts at 4608, and 16666 in frame 3, which starts at 3 * 4608 =
  // 13824. Both placeholders, the requested one and the one left by the duplicate, come after the
  // real points.
  const std::uint64_t expected[] = {0, 4608, 13824, kSeekPointPlaceholder, kSeekPointPlaceholder};
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].sample_number, expected[i]) << i;
  // The first frame has offset 0 although metadata blocks precede it in the file, so offsets count
  // from the start of the audio and not of the file.
  EXPECT_EQ(points[0].stream_offset, 0u);
  EXPECT_LT(points[0].stream_offset, points[1].stream_offset);
  EXPECT_LT(points[1].stream_offset, points[2].stream_offset);
  EXPECT_EQ(points[2].frame_samples, 4608u);
}

// The header's total is first taken from what the WAVE file declares or holds; the finished stream
// must state the number of samples really encoded.
TEST(DriverFileOutput, ShortInputGetsItsTrueTotal) {
  ScratchFolder folder;
  DriverSetup setup;
  const Channels signal = music(1, 24, 3000);
  ByteVector bytes = wave_bytes(signal, 24);
  // One mono 24-bit sample takes 3 bytes, so this removes the last 1000 samples while the data
  // chunk still declares 3000.
  bytes.resize(bytes.size() - 1000 * 3);
  const std::string output = folder.file("a.velk");
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", bytes), output, setup.options);
  ASSERT_EQ(run.result, 0) << run.messages;
  const Decoded decoded = decode_stream(read_file(output));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.info->total_samples, 2000u);
  EXPECT_EQ(decoded.samples, slice(signal, 0, 2000));
}

// Covers three moments of failure: at encoder initialization, after the sound data has been read,
// and at the end of raw input. In each, the run must return 1, name the cause, remove the output
// and keep the input.
TEST(DriverFileOutput, FailuresLeaveNoPartialOutput) {
  ScratchFolder folder;
  const std::string wave = folder.write("a.wav", wave_bytes(music(2, 16, 9000), 16));
  // 101 mono 8-bit samples make a data chunk of odd length, which RIFF follows with one pad byte.
  ByteVector odd_data = wave_bytes(music(1, 8, 101), 8);
  odd_data.pop_back();  // the pad byte after the odd data chunk is missing
  const std::string unpadded = folder.write("odd.wav", odd_data);
  struct Case {
    const char* name;
    std::string input;
    Entry entry;
    unsigned blocksize;
    const char* message;
  };
  // The third input has 40001 bytes. At 4 bytes per stereo 16-bit sample that is 10000 whole
  // samples and one byte over, so the failure comes at the end of the input, after plenty of valid
  // audio.
  for (const Case& c : {Case{"not streamable", wave, Entry::wave, 1000, "state = VELK__STREAM_ENCODER_NOT_STREAMABLE"},
                        Case{"pad byte", unpadded, Entry::wave, 4608, "ERROR during read of data pad byte"},
                        Case{"partial sample", folder.write("a.raw", ByteVector(40001, 7)), Entry::raw, 4608,
                             "ERROR: got partial sample"}}) {
    DriverSetup setup;
    setup.options.encoder.blocksize = c.blocksize;
    // Set for each case, though it is the raw entry point that has no header to take the format
    // from.
    setup.raw_format(2, 16, 44100, false, false);
    const std::string output = folder.file("out.velk");
    // The -1 passes the input size as unknown, in place of the real size that run_driver would
    // look up.
    const DriverRun run = run_driver(c.entry, c.input, output, setup.options, "", std::int64_t{-1});
    EXPECT_EQ(run.result, 1) << c.name;
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << c.name << "\n" << run.messages;
    // The loop reuses one output name, so this check also shows that the next case starts without
    // a leftover file.
    EXPECT_FALSE(fs::exists(output)) << c.name;
    EXPECT_TRUE(fs::exists(c.input)) << c.name;
  }
}

// The output may be opened, and so emptied, only once the input's header has been read. A broken
// header must therefore cost the user nothing that was already there.
TEST(DriverFileOutput, AnInputFailingBeforeItsSoundDataLeavesAnExistingOutputAlone) {
  ScratchFolder folder;
  const std::string output = folder.write("a.velk", ByteVector{1, 2, 3});
  ByteVector truncated = wave_bytes(music(2, 16, 10), 16);
  // The RIFF header takes 12 bytes and the sub-chunk's own header 8, so 10 bytes of its body
  // remain. The 12 bytes of lookahead in run_driver are still complete.
  truncated.resize(30);  // inside the "fmt " sub-chunk
  DriverSetup setup;
  const DriverRun run = run_driver(Entry::wave, folder.write("a.wav", truncated), output, setup.options);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.messages, "a.wav: ERROR: unexpected EOF\n");
  // Compares the content, because an output that was opened and truncated would still exist.
  EXPECT_EQ(read_file(output), (ByteVector{1, 2, 3}));
}

TEST(DriverFileOutput, AMissingOutputFolderIsReportedWithThePathAndTheReason) {
  ScratchFolder folder;
  DriverSetup setup;
  // file() just joins names, so the folder "missing" is not created here.
  const std::string output = folder.file("missing/a.velk");
  const DriverRun run =
      run_driver(Entry::wave, folder.write("a.wav", wave_bytes(music(2, 16, 10), 16)), output, setup.options);
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(
      run.messages.find("a.wav: ERROR initializing encoder\n       state = VELK__FILE_ENCODER_ERROR_OPENING_FILE\n"
                        "\na.wav: ERROR: can't open output file " +
                        output + ": No such file or directory\n"),
      std::string::npos)
      << run.messages;
  // The driver must report the missing folder, not create it.
  EXPECT_FALSE(fs::exists(folder.file("missing")));
}

// ---- Closing, with an encoder that fails where told to ------------------------------------------

class ScriptedTarget final : public EncodeTarget {
 public:
  // The first two flags are set by a test to script the outcome; the others record which calls the
  // closing code made.
  bool finish_result = true;
  bool mismatch = false;
  bool abandoned = false;
  bool finished = false;

  bool start(const EncoderSettings&, const SpreadSeekPoints&, std::span<StreamMetadata* const>, FrameWritten) override {
    return true;
  }
  // With a mismatch scripted, encoding and writing pending frames fail as well, in keeping with
  // verify_mismatch_found().
  bool encode(std::span<const std::int32_t* const>, std::uint32_t) override { return !mismatch; }
  bool write_pending_frames() override { return !mismatch; }
  bool finish() override {
    finished = true;
    return finish_result;
  }
  void abandon() override { abandoned = true; }
  // The text and failed_state() switch on the same flag, so the printed state and the state the
  // driver branches on stay in step.
  const char* state_string() const override {
    return mismatch ? "VELK__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA"
                    : "VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING";
  }
  EncoderStateValue failed_state() const override {
    if (mismatch) return StreamEncoderState::VERIFY_MISMATCH_IN_AUDIO_DATA;
    return FileEncoderState::FATAL_ERROR_WHILE_WRITING;
  }
  bool verify_mismatch_found() const override { return mismatch; }
  const VerifyMismatch& verify_mismatch() const override { return record; }
  std::uint64_t bytes_written() const override { return 0; }
  std::uint64_t samples_written() const override { return 0; }
  // Records the request and touches no file, so tests check the flag and not the disk.
  void discard_output() override { discarded = true; }
  bool keep_output() override {
    kept = true;
    return true;
  }

  bool discarded = false;
  bool kept = false;
  // The values appear in this order in the expected message: absolute sample, frame, channel,
  // sample within the frame, expected value, value got.
  VerifyMismatch record{1252, 1, 0, 100, 300, 44};
};

// Puts an encode context in the state it has once encoding is under way, so that the closing
// functions can be tested without input or a real encoder.
struct Closing {
  ScratchFolder folder;
  EncodeContext context;
  // Not owning: context.encoder holds the object. Tests read the flags through this pointer after
  // closing, so it depends on the context still holding the target then.
  ScriptedTarget* target = nullptr;

  Closing() {
    context.base_name = "a.wav";
    context.output_path = folder.write("a.velk", ByteVector{1});
    auto owned = std::make_unique<ScriptedTarget>();
    // The address has to be taken before the move below, which leaves `owned` empty.
    target = owned.get();
    context.encoder = std::move(owned);
    // Set by hand because the tests go straight to closing without calling start().
    context.encoder_started = true;
  }
  // Runs the successful or the failed closing path and hands back what it wrote to standard error.
  // Verbosity is 1 during the call and 2 after it.
  int close(bool ok, std::string& messages) {
    program::set_verbosity(1);
    ::testing::internal::CaptureStderr();
    const int result = ok ? close_encode_ok(context) : close_encode_failed(context);
    messages = ::testing::internal::GetCapturedStderr();
    program::set_verbosity(2);
    return result;
  }
};

// Encoding went well up to the end, but finish() returns false. Closing must turn that into a
// failed result and discard the output, since the file may be incomplete.
TEST(DriverClosing, AFinishThatFailsFailsTheFileAndRemovesTheOutput) {
  Closing closing;
  closing.target->finish_result = false;
  std::string messages;
  EXPECT_EQ(closing.close(true, messages), 1);
  EXPECT_EQ(messages,
            "\na.wav: ERROR finishing encoding\n       state = VELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING\n"
            "\nAn error occurred while writing; the most common cause is that the disk is full.\n");
  EXPECT_TRUE(closing.target->discarded);
  EXPECT_FALSE(closing.target->kept);
}

// A mismatch is treated unlike other failures: the encoder is finished and the file kept, with a
// notice that it is not to be relied on.
TEST(DriverClosing, AVerifyMismatchKeepsTheOutputAndSaysNotToTrustIt) {
  // True takes the successful closing path, where the mismatch shows up in finish(); false takes
  // the failed path, as when encode() had already reported it. Both must end the same way.
  for (const bool found_at_finish : {true, false}) {
    Closing closing;
    closing.target->mismatch = true;
    closing.target->finish_result = false;
    std::string messages;
    EXPECT_EQ(closing.close(found_at_finish, messages), 1);
    EXPECT_TRUE(closing.target->finished);  // closed, not abandoned
    EXPECT_FALSE(closing.target->abandoned);
    EXPECT_TRUE(closing.target->kept);
    EXPECT_FALSE(closing.target->discarded);
    // rfind with position 0 can match only at the start, so this checks a prefix. The end is
    // compared separately below, which leaves the text between them free.
    EXPECT_EQ(messages.rfind("a.wav: ERROR: mismatch in decoded data, verify FAILED!\n"
                             "       Absolute sample=1252, frame=1, channel=0, sample=100, expected 300, got 44\n",
                             0),
              0u)
        << messages;
    const std::string last = "Verify FAILED!  Do not trust " + closing.context.output_path + "\n";
    EXPECT_EQ(messages.substr(messages.size() - last.size()), last);
  }
}

// A failure without a mismatch has nothing worth finishing: finish() must not be called, the
// output is discarded and closing adds no message of its own.
TEST(DriverClosing, OtherFailuresAbandonTheEncoderAndRemoveTheOutput) {
  Closing closing;
  std::string messages;
  EXPECT_EQ(closing.close(false, messages), 1);
  EXPECT_TRUE(closing.target->discarded);
  EXPECT_FALSE(closing.target->finished);
  EXPECT_FALSE(closing.target->kept);
  EXPECT_EQ(messages, "");
}

}  // namespace
}  // namespace velk::encode::test
