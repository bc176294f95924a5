// The chunks of the original file kept in the stream: gathered from their blocks, checked
// against the stream, and written around the samples when the output is of the original's
// container and takes the whole stream; otherwise the output gets its plain header.
#include "decode/decode_context.h"
#include "format/allocation.h"
#include "common/console.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

void DecodeContext::on_foreign_chunks_piece(const StreamMetadata& block) {
  if (!request_.options.keep_foreign_metadata || !foreign_pieces_fault_.empty()) return;
  const std::vector<std::uint8_t>& data = std::get<Application>(block.data).data;
  // No encoder stores more; a stream that says otherwise is not held whole in memory.
  foreign_bytes_ += data.size();
  if (foreign_bytes_ > kMaxForeignStoreBytes + kForeignStoreHeaderBytes +
                           std::uint64_t{kForeignPieceHeaderBytes} * (foreign_pieces_.size() + 1)) {
    foreign_pieces_fault_ = "they hold more than the " + std::to_string(kMaxForeignStoreBytes) + " bytes kept at most";
  } else if (!allocating([&] { foreign_pieces_.push_back(data); })) {
    foreign_pieces_fault_ = "there is not memory enough to hold them";
  }
  if (!foreign_pieces_fault_.empty()) foreign_pieces_ = {};
}

bool DecodeContext::prepare_foreign_chunks() {
  if ((foreign_pieces_.empty() && foreign_pieces_fault_.empty()) || analysis_mode_) return true;
  const char* base = base_name_.c_str();
  ForeignCheck check;
  if (!foreign_pieces_fault_.empty()) {
    check.damage = foreign_pieces_fault_;
  } else {
    check = check_foreign_chunks(foreign_pieces_, {format_.channels, format_.bits_per_sample, stream_total_});
  }
  foreign_pieces_ = {};
  if (!check.chunks) {
    file_message(MessageKind::ERROR, base,
                 ": the stored foreign chunks are damaged: %s; --no-keep-foreign-metadata decodes the audio with a "
                 "plain header\n",
                 check.damage.c_str());
    return false;
  }
  if (test_mode_) return true;
  const ContainerLayout& layout = check.layout;
  const char* original = container_form_name(layout.form);
  const Container own = is_wave_form(layout.form) ? Container::WAVE : Container::AIFF;
  if (format_.container != own) {
    if (format_.container == Container::RAW) {
      file_message(MessageKind::WARNING, base, ": the stored chunks of the %s original are not written to raw output\n",
                   original);
    } else {
      file_message(MessageKind::WARNING, base,
                   ": the stored chunks of the %s original are not written to %s output; writing a plain header\n",
                   original, container_name(format_.container));
    }
    return true;
  }
  if (excerpt_) {
    file_message(MessageKind::WARNING, base,
                 ": the stored foreign chunks describe the whole file, not an excerpt; writing a plain header\n");
    return true;
  }
  // The samples as the original holds them (AIFF-C may keep them little-endian).
  format_.big_endian = !layout.little_endian;
  format_.unsigned_samples = layout.unsigned_samples;
  foreign_restore_ = std::move(check.chunks);
  return true;
}

bool DecodeContext::write_foreign_end() {
  if (write_output(foreign_restore_->after) || broken_pipe_) return true;
  report_decoder_failure("ERROR writing the chunks after the samples");
  return false;
}

}  // namespace velk::decode
