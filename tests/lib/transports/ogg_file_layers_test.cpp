// The Ogg file layers: OggFileEncoder writing a file that OggFileDecoder reads back to exactly
// the input (signature checked, seeks exact, oggz-validate clean), progress as the audio pages
// reach the file, and the states each layer names when a file cannot be opened, written or
// sought in.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "transports/ogg_layer_support.h"
#include "velk/metadata.h"
#include "velk/ogg_file_decoder.h"
#include "velk/ogg_file_encoder.h"
#include "velk/ogg_seekable_stream_encoder.h"
#include "velk/threads.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;
using stream_encoder_test::preset;
using test::SignalKind;

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  const fs::path folder = fs::path(testing::TempDir()) / "velk_ogg_file_layers";
  fs::create_directories(folder);
  return folder / name;
}

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Progress {
  std::uint64_t bytes = 0, samples = 0;
  std::uint32_t frames = 0, estimate = 0;
  std::size_t calls = 0;
};

struct FileDecoding {
  OggFileDecoderState init_state = OggFileDecoderState::UNINITIALIZED;
  bool ok = false;
  bool signature_agrees = false;
  std::string state_string;
  std::string system_error;
  Channels samples;
  std::optional<StreamInfo> info;
  std::vector<StreamDecoderErrorStatus> errors;
  bool operator==(const FileDecoding&) const = default;
};

FileDecoding decode_file(const std::string& name, std::optional<std::uint64_t> seek_to = {}, unsigned threads = 1) {
  FileDecoding result;
  OggFileDecoder decoder;
  EXPECT_TRUE(decoder.set_md5_check(true));
  EXPECT_TRUE(decoder.set_threads(threads));
  EXPECT_TRUE(decoder.set_filename(name));
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    result.samples.resize(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c)
      result.samples[c].insert(result.samples[c].end(), channels[c], channels[c] + frame.header.blocksize);
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([&](const StreamMetadata& block) {
    if (const auto* info = std::get_if<StreamInfo>(&block.data)) result.info = *info;
  }));
  EXPECT_TRUE(decoder.set_error_callback([&](StreamDecoderErrorStatus status) { result.errors.push_back(status); }));
  result.init_state = decoder.init();
  if (result.init_state == OggFileDecoderState::OK) {
    result.ok = decoder.decode_metadata() && (!seek_to || decoder.seek_to_sample(*seek_to)) && decoder.decode_all();
  }
  result.state_string = decoder.get_state_string();
  result.signature_agrees = decoder.finish();
  result.system_error = decoder.get_system_error_string();
  return result;
}

TEST(OggFileLayers, StateNames) {
  EXPECT_EQ(OggFileEncoderStateString.size(), 8u);
  EXPECT_STREQ(name_of(OggFileEncoderStateString, OggFileEncoderState::FATAL_ERROR_WHILE_WRITING),
               "OggVELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING");
  EXPECT_STREQ(name_of(OggFileEncoderStateString, OggFileEncoderState::UNINITIALIZED),
               "OggVELK__FILE_ENCODER_UNINITIALIZED");
  // The decoder's order differs from the native one's.
  EXPECT_EQ(OggFileDecoderStateString.size(), 9u);
  EXPECT_STREQ(name_of(OggFileDecoderStateString, static_cast<OggFileDecoderState>(3)),
               "OggVELK__FILE_DECODER_SEEK_ERROR");
  EXPECT_STREQ(name_of(OggFileDecoderStateString, static_cast<OggFileDecoderState>(4)),
               "OggVELK__FILE_DECODER_SEEKABLE_STREAM_DECODER_ERROR");
  EXPECT_STREQ(name_of(OggFileDecoderStateString, static_cast<OggFileDecoderState>(5)),
               "OggVELK__FILE_DECODER_MEMORY_ALLOCATION_ERROR");
}

TEST(OggFileLayers, AFileWrittenReadsBackExactly) {
  constexpr std::size_t kSamples = 50000;
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_spaced_points(*table, 5, kSamples));
  StreamMetadata* blocks[] = {table.get()};
  const fs::path path = scratch("round_trip.ogg");

  OggFileEncoder encoder;
  configure(encoder, for_format(preset(5), 2, 16));
  EXPECT_TRUE(encoder.set_expected_total_samples(kSamples));
  EXPECT_TRUE(encoder.set_serial_number(4242));
  EXPECT_TRUE(encoder.set_metadata(blocks));
  ASSERT_TRUE(encoder.set_filename(path.string()));
  Progress progress;
  EXPECT_TRUE(encoder.set_progress_callback(
      [&](std::uint64_t bytes, std::uint64_t samples, std::uint32_t frames, std::uint32_t estimate) {
        EXPECT_GT(samples, progress.samples);  // only pages that complete frames are told
        progress = {bytes, samples, frames, estimate, progress.calls + 1};
      }));
  ASSERT_EQ(encoder.init(), OggFileEncoderState::OK);
  EXPECT_EQ(progress.calls, 0u);  // the header pages complete no frame
  EXPECT_FALSE(encoder.set_serial_number(1));
  EXPECT_TRUE(feed(encoder, signal, {4096, false}));
  ASSERT_TRUE(encoder.finish()) << encoder.get_finish_state_string();
  EXPECT_FALSE(encoder.get_filename().has_value());

  const Bytes bytes = file_bytes(path);
  EXPECT_GT(progress.calls, 1u);
  EXPECT_EQ(progress.samples, kSamples);
  EXPECT_EQ(progress.frames, (kSamples + 4607) / 4608);
  EXPECT_EQ(progress.estimate, (kSamples + 4607) / 4608);
  EXPECT_EQ(progress.bytes, bytes.size());  // the rewrite at the end changes no length

  const auto pages = parse_pages(bytes);
  ASSERT_TRUE(pages.has_value());
  for (const Page& page : *pages) {
    EXPECT_TRUE(page.checksum_ok);
    EXPECT_EQ(page.serial_number, 4242u);
  }
  const FileDecoding decoded = decode_file(path.string());
  ASSERT_TRUE(decoded.ok) << decoded.state_string;
  EXPECT_TRUE(decoded.signature_agrees);
  EXPECT_TRUE(decoded.samples == signal);
  ASSERT_TRUE(decoded.info.has_value());
  EXPECT_EQ(decoded.info->md5sum, md5_of(signal, 16));
  EXPECT_EQ(decoded.info->total_samples, kSamples);

  const FileDecoding from_middle = decode_file(path.string(), 31111);
  ASSERT_TRUE(from_middle.ok) << from_middle.state_string;
  ASSERT_EQ(from_middle.samples.size(), 2u);
  EXPECT_TRUE(std::equal(from_middle.samples[1].begin(), from_middle.samples[1].end(), signal[1].begin() + 31111,
                         signal[1].end()));
  EXPECT_EQ(from_middle.samples[1].size(), kSamples - 31111);

  EXPECT_EQ(std::system(("oggz-validate '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
  fs::remove(path);
}

// The Ogg encoder layers read thread counts by the rule of every coder (0 automatic, more than
// kMaxThreads refused), and the automatic count writes the file one thread writes.
TEST(OggFileLayers, ThreadsFollowTheOneRule) {
  OggSeekableStreamEncoder seekable;
  EXPECT_FALSE(seekable.set_threads(kMaxThreads + 1));
  EXPECT_TRUE(seekable.set_threads(0));
  EXPECT_EQ(seekable.get_threads(), 0u);

  constexpr std::size_t kSamples = 60000;
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  auto encode = [&](unsigned threads) {
    const fs::path path = scratch("threads-" + std::to_string(threads) + ".ogg");
    OggFileEncoder encoder;
    configure(encoder, for_format(preset(5), 2, 16));
    EXPECT_TRUE(encoder.set_serial_number(7));
    EXPECT_FALSE(encoder.set_threads(kMaxThreads + 1));
    EXPECT_TRUE(encoder.set_threads(threads));
    EXPECT_EQ(encoder.get_threads(), threads);
    EXPECT_TRUE(encoder.set_filename(path.string()));
    EXPECT_EQ(encoder.init(), OggFileEncoderState::OK);
    EXPECT_TRUE(feed(encoder, signal, {4096, false}));
    EXPECT_TRUE(encoder.finish()) << encoder.get_finish_state_string();
    EXPECT_EQ(encoder.get_threads(), 1u);  // finish restores the default
    const Bytes bytes = file_bytes(path);
    fs::remove(path);
    return bytes;
  };
  const Bytes one = encode(1);
  EXPECT_EQ(encode(0), one);
  EXPECT_EQ(encode(kMaxThreads), one);
}

// With more than one thread (the signature on a thread of its own) the decoder gives what one
// thread gives, for an intact file, a damaged one (checksums that fail, a signature that does
// not match) and a seek.
TEST(ThreadedOggFileDecoder, GivesWhatOneThreadGives) {
  constexpr std::size_t kSamples = 400000;
  const Channels signal = make_signal(SignalKind::music, 2, 16, kSamples);
  const fs::path path = scratch("threaded.ogg");
  OggFileEncoder encoder;
  configure(encoder, for_format(preset(5), 2, 16));
  EXPECT_TRUE(encoder.set_expected_total_samples(kSamples));
  ASSERT_TRUE(encoder.set_filename(path.string()));
  ASSERT_EQ(encoder.init(), OggFileEncoderState::OK);
  EXPECT_TRUE(feed(encoder, signal, {4096, false}));
  ASSERT_TRUE(encoder.finish()) << encoder.get_finish_state_string();
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    if (damaged) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
      file.put('\x5a');
    }
    for (const std::optional<std::uint64_t> seek_to :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{123457}}) {
      const FileDecoding one = decode_file(path.string(), seek_to);
      EXPECT_EQ(one.signature_agrees, !damaged || seek_to.has_value());
      EXPECT_EQ(one.errors.empty(), !damaged);
      if (!damaged && !seek_to) {
        EXPECT_EQ(one.samples, signal);
      }
      // 0: as many as the CPUs allow; 3 and more: frames decoded ahead where they can be.
      for (const unsigned threads : {0u, 2u, 3u, 7u})
        EXPECT_EQ(decode_file(path.string(), seek_to, threads), one) << threads;
    }
  }
  fs::remove(path);
}

// The rule of velk/threads.h, as every coder reads it: 0 is automatic, more than kMaxThreads
// refused, and the setting is kept only until init.
TEST(ThreadedOggFileDecoder, TheThreadRule) {
  OggFileDecoder decoder;
  EXPECT_EQ(decoder.get_threads(), 1u);
  EXPECT_FALSE(decoder.set_threads(kMaxThreads + 1));
  EXPECT_EQ(decoder.get_threads(), 1u);
  EXPECT_TRUE(decoder.set_threads(0));
  EXPECT_EQ(decoder.get_threads(), 0u);
  EXPECT_TRUE(decoder.set_threads(kMaxThreads));
  EXPECT_EQ(decoder.get_threads(), kMaxThreads);
  EXPECT_TRUE(decoder.finish());  // nothing to finish: the settings stay
  EXPECT_EQ(decoder.get_threads(), kMaxThreads);
}

TEST(OggFileLayers, AFileThatCannotBeOpenedOrWritten) {
  OggFileEncoder encoder;
  EXPECT_EQ(encoder.init(), OggFileEncoderState::NO_FILENAME);
  EXPECT_FALSE(encoder.finish());
  EXPECT_STREQ(encoder.get_finish_state_string(), "OggVELK__FILE_ENCODER_NO_FILENAME");
  ASSERT_TRUE(encoder.set_filename((scratch("no_such_folder") / "x.ogg").string()));
  EXPECT_EQ(encoder.init(), OggFileEncoderState::ERROR_OPENING_FILE);
  EXPECT_STREQ(encoder.get_system_error_string(), "No such file or directory");
  EXPECT_FALSE(encoder.finish());

  // A full disk shows when the header rewrite makes the buffered pages go out, or at the close.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(encoder.set_filename("/dev/full"));
  ASSERT_EQ(encoder.init(), OggFileEncoderState::OK);
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 3000);
  EXPECT_TRUE(feed(encoder, signal, {0, false}));
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), OggFileEncoderState::FATAL_ERROR_WHILE_WRITING);
  EXPECT_STREQ(encoder.get_finish_state_string(), "OggVELK__FILE_ENCODER_FATAL_ERROR_WHILE_WRITING");
  EXPECT_EQ(encoder.get_system_error(), ENOSPC);
}

TEST(OggFileLayers, DecoderStatesForWhatCannotBeRead) {
  OggFileDecoder decoder;
  EXPECT_EQ(decoder.init(), OggFileDecoderState::INVALID_CALLBACK);
  EXPECT_STREQ(decoder.get_missing_callback(), "write callback");
  EXPECT_TRUE(decoder.finish());

  const FileDecoding missing = decode_file(scratch("missing.ogg").string());
  EXPECT_EQ(missing.init_state, OggFileDecoderState::ERROR_OPENING_FILE);
  EXPECT_EQ(missing.state_string, "OggVELK__FILE_DECODER_ERROR_OPENING_FILE");
  EXPECT_EQ(missing.system_error, "No such file or directory");
  EXPECT_EQ(decode_file("/").system_error, "Is a directory");  // opens, and every read fails

  // A first packet of another mapping version stops the stream decoder with a read error,
  // named through every layer.
  const OggEncoding encoding = ogg_encode(make_signal(SignalKind::music, 1, 16, 2000), for_format(preset(1), 1, 16));
  Bytes stream = encoding.stream();
  auto pages = parse_pages(stream).value();
  stream[pages[0].offset + 27 + 1 + 5] = 2;
  reseal(stream, pages[0]);
  const fs::path path = scratch("version_2.ogg");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  const FileDecoding version = decode_file(path.string());
  EXPECT_EQ(version.init_state, OggFileDecoderState::OK);
  EXPECT_FALSE(version.ok);
  EXPECT_EQ(version.state_string, "OggVELK__STREAM_DECODER_READ_ERROR");
  fs::remove(path);

  // Standard input cannot be sought in; nothing is read to find that out.
  OggFileDecoder from_stdin;
  EXPECT_TRUE(from_stdin.set_filename("some name"));
  EXPECT_TRUE(from_stdin.set_filename("-"));  // the second name wins: standard input
  EXPECT_TRUE(from_stdin.set_write_callback(
      [](const Frame&, std::span<const std::int32_t* const>) { return StreamDecoderWriteStatus::CONTINUE; }));
  EXPECT_TRUE(from_stdin.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(from_stdin.set_error_callback([](StreamDecoderErrorStatus) {}));
  ASSERT_EQ(from_stdin.init(), OggFileDecoderState::OK);
  EXPECT_FALSE(from_stdin.seek_to_sample(0));
  EXPECT_STREQ(from_stdin.get_state_string(), "OggVELK__FILE_DECODER_SEEK_ERROR");
  EXPECT_TRUE(from_stdin.finish());
}

}  // namespace
}  // namespace velk::ogg_test
