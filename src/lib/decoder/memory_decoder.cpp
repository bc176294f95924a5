/*
 * Decodes a whole stream held in memory in one call and gathers its samples, metadata, errors and
 * final state in one record. The decoder's callbacks share that record, the read position and an
 * out-of-memory flag by reference, so the decoder must not outlive the call. Metadata is decoded
 * first, then the frames. If the stream ran to its end, the samples are hashed and compared with
 * the MD5 digest from STREAMINFO.
 */
#include "velk/memory_decoder.h"

#include <algorithm>

#include "format/allocation.h"
#include "format/md5.h"

namespace velk {

namespace {

// No answer, as opposed to false, means there was nothing to compare: no STREAMINFO, a digest of
// all zeros, or samples the hash could not take in.
std::optional<bool> signature_check(const DecodedStream& decoded) {
  if (!decoded.stream_info) return std::nullopt;
  const Md5Digest& stored = decoded.stream_info->md5sum;
  if (std::all_of(stored.begin(), stored.end(), [](std::uint8_t byte) { return byte == 0; })) return std::nullopt;
  Md5Context context;
  md5_init(context);
  std::vector<const std::int32_t*> channels;
  for (const auto& channel : decoded.samples) channels.push_back(channel.data());
  const std::size_t samples = decoded.samples.empty() ? 0 : decoded.samples[0].size();
  if (!md5_accumulate(context, channels, samples, md5_bytes_per_sample(decoded.stream_info->bits_per_sample)))
    return std::nullopt;
  return md5_final(context) == stored;
}

}  // namespace

DecodedStream decode_from_memory(std::span<const std::uint8_t> stream,
                                 const std::function<void(const Frame&)>& on_frame) {
  DecodedStream decoded;
  StreamDecoder decoder;
  std::size_t position = 0;
  bool out_of_memory = false;
  const bool configured = decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& bytes) {
    // Never more than is left, so the subtraction cannot wrap. A 10000-byte stream read through an
    // 8192-byte buffer gives 8192, 1808 and then 0, which reports the end.
    bytes = std::min(buffer.size(), stream.size() - position);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(position), bytes, buffer.begin());
    position += bytes;
    return bytes == 0 ? StreamDecoderReadStatus::END_OF_STREAM : StreamDecoderReadStatus::CONTINUE;
  }) && decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    if (on_frame) on_frame(frame);
    const bool kept = allocating([&] {
      if (decoded.samples.size() < channels.size()) decoded.samples.resize(channels.size());
      for (std::size_t c = 0; c < channels.size(); ++c)
        decoded.samples[c].insert(decoded.samples[c].end(), channels[c], channels[c] + frame.header.blocksize);
    });
    out_of_memory = out_of_memory || !kept;
    return kept ? StreamDecoderWriteStatus::CONTINUE : StreamDecoderWriteStatus::ABORT;
  }) && decoder.set_metadata_callback([&](const StreamMetadata& block) {
    if (block.type == MetadataType::STREAMINFO) {
      // STREAMINFO goes to its own field and not into blocks.
      decoded.stream_info = std::get<StreamInfo>(block.data);
    } else if (!allocating([&] { decoded.blocks.push_back(block); })) {
      out_of_memory = true;
    }
  }) && decoder.set_error_callback([&](StreamDecoderErrorStatus status) {
    if (!allocating([&] { decoded.errors.push_back(status); })) out_of_memory = true;
  }) && decoder.respond_to_all();
  if (!configured || decoder.init() != StreamDecoderState::SEARCH_FOR_METADATA) {
    decoded.state = decoder.get_state();
    return decoded;
  }
  const bool ran = decoder.decode_metadata() && decoder.decode_all();
  // The flag goes first because an aborting callback leaves the decoder in a state that would not
  // name memory as the cause.
  decoded.state = out_of_memory ? StreamDecoderState::MEMORY_ALLOCATION_ERROR : decoder.get_state();
  decoded.completed = ran && !out_of_memory && decoded.state == StreamDecoderState::END_OF_STREAM;
  // A check that runs out of memory gives no answer rather than a wrong one.
  if (decoded.completed) (void)allocating([&] { decoded.signature_matches = signature_check(decoded); });
  return decoded;
}

}  // namespace velk
