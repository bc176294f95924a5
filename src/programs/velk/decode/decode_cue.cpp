// --cue: the stream's CUESHEET block turns the range of index points into the skip and until
// points, which then cut the stream as --skip and --until do.
#include "common/console.h"
#include "decode/decode_context.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

void DecodeContext::on_cue_sheet(const CueSheet& cue_sheet) {
  if (!request_.options.cue_spec || stop_requested_) return;
  cue_sheet_seen_ = true;
  const char* base = base_name_.c_str();
  if (samples_expected_ == 0) {
    file_message(MessageKind::ERROR, base, " can't use --cue when VELK metadata has total sample count of 0\n");
    stop_requested_ = true;
    return;
  }
  program::cue_range_to_positions(*request_.options.cue_spec, cue_sheet, stream_total_, skip_, until_);
  // A missing cue point gives the nearest one, so a range can come out empty or reversed; and
  // a sheet whose points lie past the stream's end asks for samples that are not there.
  const auto skip = static_cast<std::uint64_t>(skip_.samples);
  const auto until = static_cast<std::uint64_t>(until_.samples);
  const auto samples = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
  if (skip >= stream_total_) {
    file_message(MessageKind::ERROR, base,
                 ", --cue start point (sample %llu) is not before the end of the stream (%llu samples)\n",
                 samples(skip), samples(stream_total_));
    stop_requested_ = true;
    return;
  }
  if (until <= skip) {
    file_message(MessageKind::ERROR, base,
                 ", --cue end point (sample %llu) is not after the start point (sample %llu)\n", samples(until),
                 samples(skip));
    stop_requested_ = true;
    return;
  }
  if (until > stream_total_) {
    file_message(MessageKind::ERROR, base,
                 ", --cue end point (sample %llu) is after the end of the stream (%llu samples)\n", samples(until),
                 samples(stream_total_));
    stop_requested_ = true;
    return;
  }
  samples_expected_ = until - skip;
  excerpt_ = skip > 0 || until < stream_total_;
}

}  // namespace velk::decode
