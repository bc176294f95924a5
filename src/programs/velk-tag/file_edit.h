// One file through velk-tag: its metadata read and checked, edited in memory by the
// operations, and written back once, only when something changed. The file may hold its
// stream natively or in Ogg (an Ogg file is always written as a new file). A file that is not
// a VELK stream, or whose metadata is damaged, is refused before anything is written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tag/chain_blocks.h"
#include "tag/metadata_snapshot.h"
#include "tag/stream_scan.h"
#include "velk/format.h"
#include "velk/metadata_chain.h"

namespace velk::tag {

class FileEdit {
 public:
  // Reads the metadata of the file `name` (a link is followed to the file it names, which is
  // the one edited). False after printing why: it cannot be opened, is not a regular file, is
  // not a VELK stream, its metadata is damaged or is not a stream's (no STREAMINFO first, or
  // a second one).
  [[nodiscard]] bool open(const std::string& name);

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  const StreamInfo& stream_info() const { return stream_info_; }
  MetadataChain& chain() { return chain_; }
  BlockList blocks() { return blocks_of(chain_); }

  // The stream's frames, decoded on the first call unless a scan was given; null after
  // printing why.
  const StreamScan* scan();
  void set_scan(StreamScan scan) { scan_ = std::move(scan); }

  // PADDING was added on purpose: the write must not take it back as slack.
  void keep_padding() { keep_padding_ = true; }

  // Writes the blocks back if they differ from those read: in place when they take as many
  // bytes as before (with the last PADDING block as slack), otherwise, or always with
  // `whole_file`, by a new file put in the old one's place. False after printing why.
  [[nodiscard]] bool write(bool whole_file, bool keep_time);

 private:
  [[nodiscard]] bool unchanged();
  void report_read_failure(MetadataChainStatus status) const;
  void report_write_failure(MetadataChainStatus status, bool whole_file) const;

  std::string name_;  // as given, for messages
  std::string path_;  // the file itself
  MetadataChain chain_;
  StreamInfo stream_info_;
  MetadataSnapshot as_read_;
  std::optional<StreamScan> scan_;
  bool scan_failed_ = false;
  bool keep_padding_ = false;
};

}  // namespace velk::tag
