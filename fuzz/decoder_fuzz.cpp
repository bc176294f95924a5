// Feeds arbitrary bytes to the StreamDecoder, twice: once with every metadata block delivered and
// every frame decoded, once in small reads, one unit at a time, with frames skipped, a flush
// and a resume after an unparseable frame. Every array the decoder hands out is read in full, so
// the sanitizers see any access outside it; a record that contradicts itself traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "velk/stream_decoder.h"

namespace {

// A trap stops the run at the failed check even in a build with NDEBUG set, where assert would
// vanish.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads every byte a block holds.
std::uint64_t touch(const velk::StreamMetadata& block) {
  // The total has no meaning of its own. It gives each read a use, and being unsigned it may wrap
  // without harm.
  std::uint64_t sum = block.length;
  const auto add = [&](std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) sum += b;
  };
  if (const auto* info = std::get_if<velk::StreamInfo>(&block.data)) {
    require(info->channels >= 1 && info->channels <= 8 && info->bits_per_sample >= 1 && info->bits_per_sample <= 32);
    add(info->md5sum);
  } else if (const auto* table = std::get_if<velk::SeekTable>(&block.data)) {
    // The division rounds down, so leftover bytes too few for a whole point are tolerated, while a
    // missing or extra point traps.
    require(table->points.size() == block.length / velk::kSeekPointLength);
    for (const auto& point : table->points) sum += point.sample_number + point.frame_samples;
  } else if (const auto* application = std::get_if<velk::Application>(&block.data)) {
    // The block's length counts four bytes more than the data: a length of 10 goes with 6 data
    // bytes.
    require(application->data.size() + 4 == block.length);
    add(application->data);
  } else if (const auto* comment = std::get_if<velk::VorbisComment>(&block.data)) {
    add(comment->vendor_string.entry);
    for (const auto& entry : comment->comments) add(entry.entry);
  } else if (const auto* sheet = std::get_if<velk::CueSheet>(&block.data)) {
    // A zero in the last place means code that reads the array as a C string stops inside it.
    require(sheet->media_catalog_number.back() == '\0');
    for (const auto& track : sheet->tracks) {
      require(track.isrc.back() == '\0');
      for (const auto& index : track.indices) sum += index.offset;
    }
  } else if (const auto* unknown = std::get_if<velk::UnknownBlock>(&block.data)) {
    require(unknown->data.size() == block.length);
    add(unknown->data);
  }
  return sum;
}

// Reads every sample and checks the frame record against itself.
std::uint64_t touch(const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
  const velk::FrameHeader& header = frame.header;
  require(header.blocksize >= 1 && header.blocksize <= 65536);
  require(channels.size() == header.channels && header.channels >= 1 && header.channels <= 8);
  std::uint64_t sum = 0;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // The cast makes a negative sample add as its value modulo 2^32, so -1 adds 4294967295 and no
    // signed sum can overflow.
    for (std::uint32_t i = 0; i < header.blocksize; ++i) sum += static_cast<std::uint32_t>(channels[c][i]);
    const velk::Subframe& subframe = frame.subframes[c];
    require(subframe.wasted_bits < 32);
    // Stays empty for a subframe type that none of the branches below handles, and the summing
    // loop then does nothing.
    std::span<const std::int32_t> residual;
    if (subframe.type == velk::SubframeType::VERBATIM) {
      residual = subframe.verbatim.data;
      require(residual.size() == header.blocksize);
    }
    if (subframe.type == velk::SubframeType::FIXED) {
      require(subframe.fixed.order <= 4);
      residual = subframe.fixed.residual;
      // The first `order` samples are not part of the residual: a block of 4096 with order 4 must
      // have 4092 values.
      require(residual.size() == header.blocksize - subframe.fixed.order);
    }
    if (subframe.type == velk::SubframeType::LPC) {
      require(subframe.lpc.order >= 1 && subframe.lpc.order <= 32);
      require(subframe.lpc.quantization_level >= 0 && subframe.lpc.qlp_coeff_precision <= 15);
      residual = subframe.lpc.residual;
      require(residual.size() == header.blocksize - subframe.lpc.order);
    }
    for (const std::int32_t r : residual) sum += static_cast<std::uint32_t>(r);
  }
  return sum;
}

// The read position over the fuzz bytes. The decoder's read callback keeps a reference to this
// object, so it is declared before the decoder and outlives it.
struct Input {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::size_t reads = 0;
  bool small_reads = false;

  velk::StreamDecoderReadStatus read(std::span<std::uint8_t> buffer, std::size_t& count) {
    // On entry `count` is the room in the buffer; on a CONTINUE return it is the number of bytes
    // delivered.
    require(count == buffer.size() && count > 0);
    if (position == bytes.size()) return velk::StreamDecoderReadStatus::END_OF_STREAM;
    static constexpr std::size_t kSmall[] = {1, 7, 64, 3, 2, 300};
    // Small reads cycle through the table, 1, 7, 64 and so on up to 300, then 1 again, so that
    // fields get split between calls at changing places.
    std::size_t chunk = small_reads ? kSmall[reads++ % std::size(kSmall)] : count;
    // With 300 chosen, room for 1000 and 50 bytes left, 50 are copied. All three values are above
    // zero here, so CONTINUE always delivers at least one byte.
    chunk = std::min({chunk, count, bytes.size() - position});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), chunk, buffer.begin());
    position += chunk;
    count = chunk;
    return velk::StreamDecoderReadStatus::CONTINUE;
  }
};

// Collects the sums from both runs and is never reset or checked.
std::uint64_t sink = 0;

// Sets the callbacks before decoder.init(); options such as respond_to_all() must be set by the
// caller beforehand.
bool init(velk::StreamDecoder& decoder, Input& input) {
  require(decoder.set_read_callback(
      [&input](std::span<std::uint8_t> buffer, std::size_t& count) { return input.read(buffer, count); }));
  require(decoder.set_write_callback([](const velk::Frame& frame, std::span<const std::int32_t* const> channels) {
    sink += touch(frame, channels);
    return velk::StreamDecoderWriteStatus::CONTINUE;
  }));
  require(decoder.set_metadata_callback([](const velk::StreamMetadata& block) { sink += touch(block); }));
  require(
      decoder.set_error_callback([](velk::StreamDecoderErrorStatus status) { sink += static_cast<unsigned>(status); }));
  return decoder.init() == velk::StreamDecoderState::SEARCH_FOR_METADATA;
}

// An unparseable stream does not count as ended, which leaves the caller free to try a resume.
bool ended(const velk::StreamDecoder& decoder) {
  const auto state = decoder.get_state();
  return state == velk::StreamDecoderState::END_OF_STREAM || state == velk::StreamDecoderState::ABORTED;
}

void decode_everything(std::span<const std::uint8_t> bytes) {
  Input input{bytes};
  velk::StreamDecoder decoder;
  require(decoder.respond_to_all());
  require(init(decoder, input));
  if (decoder.decode_metadata()) (void)decoder.decode_all();  // arbitrary bytes: failing is one outcome
  // At most four resumes are tried, which bounds the work on input that keeps failing.
  for (int resumes = 0; resumes < 4 && decoder.resume_after_unparseable(); ++resumes)
    (void)decoder.decode_all();  // arbitrary bytes: failing is one outcome
}

void decode_in_steps(std::span<const std::uint8_t> bytes) {
  Input input{bytes};
  input.small_reads = true;
  velk::StreamDecoder decoder;
  require(init(decoder, input));
  // Every step consumes input or ends the stream, so the input's size bounds the steps.
  for (std::size_t step = 0; step <= bytes.size() + 8 && !ended(decoder); ++step) {
    const auto state = decoder.get_state();
    const bool in_frames =
        state == velk::StreamDecoderState::SEARCH_FOR_FRAME_SYNC || state == velk::StreamDecoderState::READ_FRAME;
    // Within frames, steps 1, 4, 7 and so on skip a frame and the others decode one; outside
    // frames decode_next() always runs.
    bool ok = in_frames && step % 3 == 1 ? decoder.skip_next_frame() : decoder.decode_next();
    // The flush comes after step 5 has already decoded, and its result replaces that step's.
    if (step == 5) ok = decoder.flush();
    // A failed step ends the loop only when the decoder also refuses to resume.
    if (!ok && !decoder.resume_after_unparseable()) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Each run builds its own decoder and starts again from the first byte, so neither depends on
  // how the other ended.
  decode_everything(bytes);
  decode_in_steps(bytes);
  return 0;
}
