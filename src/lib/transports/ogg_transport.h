// The Ogg transport of the seekable and file encoder layers: the stream's pieces become packets
// in the pages of one logical stream (the mapping writer), and the header is mended by reading
// back the pages that hold the first packet and the SEEKTABLE packet, putting the final values
// in and writing them again with their checksums made right.
//
// A SEEKTABLE packet too large for one page could not be rewritten in place: it is written as
// placeholders from the start, so that no offset in it is ever wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/encode_transport.h"
#include "velk/ogg_seekable_stream_encoder.h"

namespace velk {

// How the Ogg face names the seekable layer's states.
extern const FaceStateMap<OggSeekableStreamEncoderState> kOggSeekableStates;

class OggMappingWriter;

class OggTransport final : public EncodeTransport {
 public:
  OggTransport();
  ~OggTransport() override;

  void set_serial_number(std::int32_t value) { serial_number_ = value; }
  std::int32_t get_serial_number() const { return serial_number_; }
  // Samples of the frames completed on the pages handed to the output (0 outside a run).
  std::uint64_t samples_on_pages() const;

  const char* missing_callback(const EncodeOutput& output) const override;
  std::optional<std::span<StreamMetadata* const>> arrange_metadata(std::span<StreamMetadata* const> blocks) override;
  SeekableCoreState start(const EncodeOutput& output, std::span<StreamMetadata* const> metadata,
                          std::size_t seek_points) override;
  bool rewrites(const EncodeOutput&) const override { return true; }
  bool fills_seek_table() const override { return seek_table_in_one_page_; }
  std::optional<std::span<const std::uint8_t>> seek_table_piece(std::span<const std::uint8_t> block) override;
  SeekableCoreState write(const EncodeOutput& output, std::span<const std::uint8_t> bytes, std::uint32_t samples,
                          std::uint32_t current_frame) override;
  SeekableCoreState end(const EncodeOutput& output) override;
  SeekableCoreState header_fault() const override { return SeekableCoreState::TRANSPORT_ERROR; }
  SeekableCoreState rewrite_stream_info(const EncodeOutput& output, const HeaderMarks& marks,
                                        const StreamInfo& info) override;
  SeekableCoreState rewrite_seek_points(const EncodeOutput& output, const HeaderMarks& marks,
                                        std::span<const SeekPoint> points) override;
  std::optional<Progress> progress(const Progress& before, std::uint32_t samples, std::uint32_t current_frame,
                                   std::uint32_t blocksize) const override;
  void end_run() override;
  void restore_default_settings() override { serial_number_ = 0; }

 private:
  struct PageBytes {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> body;
  };
  SeekableCoreState written(bool wrote) const;
  [[nodiscard]] SeekableCoreState read_page_at(const EncodeOutput& output, std::uint64_t offset, PageBytes& page);
  [[nodiscard]] SeekableCoreState write_page_at(const EncodeOutput& output, std::uint64_t offset, PageBytes& page);

  std::int32_t serial_number_ = 0;
  std::vector<StreamMetadata*> ordered_;  // the metadata as arranged last

  // The run: from start to end_run.
  std::unique_ptr<OggMappingWriter> writer_;
  StreamEncoder::WriteCallback write_page_;      // the writer's page-write callback
  bool client_write_failed_ = false;             // the client refused a page
  bool seek_table_in_one_page_ = false;          // its packet can be rewritten in place
  std::vector<std::uint8_t> placeholder_table_;  // the SEEKTABLE block written in its place
};

}  // namespace velk
