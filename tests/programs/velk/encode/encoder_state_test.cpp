// The failed state as a value resolves through the layers as the state names do: for failures
// at the start and at the finish, of the stream encoder and of the layers above it, native and
// Ogg, the value's name is the name the encoder gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/encoder_state.h"

namespace velk::encode {
namespace {

// Turns a state value into the name its own layer's table gives it. The visitor takes the state by
// value, so decltype(state) is the bare enum type that is_same_v can match. The number of the
// enumerator is the index, so each name table must keep the order of its enum. A new alternative
// in the variant needs its own line here, or the lambda would run off its end without returning a
// string.
std::string name_of(const EncoderStateValue& value) {
  return std::visit(
      [](auto state) -> std::string {
        using State = decltype(state);
        const auto index = static_cast<unsigned>(state);
        if constexpr (std::is_same_v<State, StreamEncoderState>) return StreamEncoderStateString[index];
        if constexpr (std::is_same_v<State, OggStreamEncoderState>) return OggStreamEncoderStateString[index];
        if constexpr (std::is_same_v<State, SeekableStreamEncoderState>) return SeekableStreamEncoderStateString[index];
        if constexpr (std::is_same_v<State, OggSeekableStreamEncoderState>)
          return OggSeekableStreamEncoderStateString[index];
        if constexpr (std::is_same_v<State, FileEncoderState>) return FileEncoderStateString[index];
        if constexpr (std::is_same_v<State, OggFileEncoderState>) return OggFileEncoderStateString[index];
      },
      value);
}

// Settings the stream encoder refuses at init, below every layer.
EncoderSettings refused_settings() {
  EncoderSettings settings;
  // The other settings keep their defaults, so this one value decides which state the tests below
  // expect.
  settings.max_lpc_order = 33;
  return settings;
}

// The caller must set callbacks or a filename first, so that the refusal comes from the settings
// and not from a layer's missing output. A failed ASSERT here leaves only this helper, and the
// calling test goes on with its next encoder.
template <typename Encoder>
void expect_refused_at_init(Encoder& encoder) {
  ASSERT_TRUE(encoder.set_settings(refused_settings()));
  // The operand of decltype is not evaluated, so init runs once and the type only picks the OK of
  // this layer's own enum.
  EXPECT_NE(encoder.init(), decltype(encoder.init())::OK);
  const EncoderStateValue value = state_of(encoder, false);
  // Variants are equal only when they hold the same alternative, so a layer's own general error
  // would not pass for the stream encoder's state.
  EXPECT_EQ(value, EncoderStateValue(StreamEncoderState::INVALID_MAX_LPC_ORDER));
  EXPECT_EQ(name_of(value), encoder.get_state_string());
}

// A second of silence, then the finish.
template <typename Encoder>
bool encode_and_finish(Encoder& encoder) {
  std::vector<std::int32_t> silence(44100, 0);
  const std::array<const std::int32_t*, 2> channels{silence.data(), silence.data()};
  const bool encoded = encoder.encode_channels(channels, static_cast<std::uint32_t>(silence.size()));
  // Finish runs even when encoding has failed. Calling it inside the && below would skip it then,
  // and no finish state would be there to check.
  const bool finished = encoder.finish();
  return encoded && finished;
}

TEST(EncoderState, ARefusedSettingIsTheStreamEncodersStateThroughEveryLayer) {
  StreamEncoder stream;
  ASSERT_TRUE(stream.set_write_callback(
      [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) { return StreamEncoderWriteStatus::OK; }));
  ASSERT_TRUE(stream.set_metadata_callback([](const StreamMetadata&) {}));
  expect_refused_at_init(stream);
  OggStreamEncoder ogg_stream;
  ASSERT_TRUE(ogg_stream.set_write_callback(
      [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) { return StreamEncoderWriteStatus::OK; }));
  ASSERT_TRUE(ogg_stream.set_metadata_callback([](const StreamMetadata&) {}));
  expect_refused_at_init(ogg_stream);
  FileEncoder file;
  // This path opens without trouble, so the file layer has no failure of its own to report.
  ASSERT_TRUE(file.set_filename("/dev/null"));
  expect_refused_at_init(file);
  OggFileEncoder ogg_file;
  ASSERT_TRUE(ogg_file.set_filename("/dev/null"));
  expect_refused_at_init(ogg_file);
}

TEST(EncoderState, ALayersOwnFailureIsThatLayersState) {
  FileEncoder file;
  ASSERT_TRUE(file.set_filename("/nonexistent-folder/a.velk"));
  EXPECT_EQ(file.init(), FileEncoderState::ERROR_OPENING_FILE);
  EXPECT_EQ(state_of(file, false), EncoderStateValue(FileEncoderState::ERROR_OPENING_FILE));
  EXPECT_EQ(name_of(state_of(file, false)), file.get_state_string());

  OggFileEncoder ogg_file;
  ASSERT_TRUE(ogg_file.set_filename("/nonexistent-folder/a.ogg"));
  EXPECT_EQ(ogg_file.init(), OggFileEncoderState::ERROR_OPENING_FILE);
  EXPECT_EQ(state_of(ogg_file, false), EncoderStateValue(OggFileEncoderState::ERROR_OPENING_FILE));

  OggStreamEncoder ogg_stream;  // no callbacks
  // Init fails in the Ogg stream layer itself, so the expected alternative is its own enum and not
  // StreamEncoderState.
  EXPECT_EQ(ogg_stream.init(), OggStreamEncoderState::INVALID_CALLBACK);
  EXPECT_EQ(state_of(ogg_stream, false), EncoderStateValue(OggStreamEncoderState::INVALID_CALLBACK));
  EXPECT_EQ(name_of(state_of(ogg_stream, false)), ogg_stream.get_state_string());
}

TEST(EncoderState, AFinishThatCannotWriteIsTheFinishState) {
  FileEncoder file;
  // The device opens like a normal file but refuses written data as if the disk were full, so init
  // can succeed and the failure shows up later.
  ASSERT_TRUE(file.set_filename("/dev/full"));
  ASSERT_EQ(file.init(), FileEncoderState::OK);
  EXPECT_FALSE(encode_and_finish(file));
  // Passing true asks for the finish state, which pairs with get_finish_state_string; false pairs
  // with get_state_string.
  const EncoderStateValue value = state_of(file, true);
  EXPECT_EQ(name_of(value), file.get_finish_state_string());
  EXPECT_NE(value, EncoderStateValue(FileEncoderState::OK));

  OggFileEncoder ogg_file;
  ASSERT_TRUE(ogg_file.set_filename("/dev/full"));
  ASSERT_EQ(ogg_file.init(), OggFileEncoderState::OK);
  EXPECT_FALSE(encode_and_finish(ogg_file));
  EXPECT_EQ(name_of(state_of(ogg_file, true)), ogg_file.get_finish_state_string());
  EXPECT_NE(state_of(ogg_file, true), EncoderStateValue(OggFileEncoderState::OK));

  StreamEncoder stream;
  // The header goes out; the first frame does not.
  ASSERT_TRUE(stream.set_write_callback([](std::span<const std::uint8_t>, std::uint32_t samples, std::uint32_t) {
    // The header arrives with a sample count of 0 and a frame with a larger one, so init succeeds
    // and the failure waits for audio.
    return samples == 0 ? StreamEncoderWriteStatus::OK : StreamEncoderWriteStatus::FATAL_ERROR;
  }));
  ASSERT_TRUE(stream.set_metadata_callback([](const StreamMetadata&) {}));
  ASSERT_EQ(stream.init(), StreamEncoderState::OK);
  EXPECT_FALSE(encode_and_finish(stream));
  EXPECT_EQ(state_of(stream, true), EncoderStateValue(StreamEncoderState::FATAL_ERROR_WHILE_WRITING));
  EXPECT_EQ(name_of(state_of(stream, true)), stream.get_finish_state_string());
}

}  // namespace
}  // namespace velk::encode
