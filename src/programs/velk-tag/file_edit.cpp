#include "tag/file_edit.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "common/interrupt_cleanup.h"
#include "common/stream_transport.h"
#include "tag/block_listing.h"
#include "velk/metadata.h"
#include "velk/ogg_metadata.h"

namespace velk::tag {

using program::file_message;
using program::MessageKind;

namespace {

const char* status_name(MetadataChainStatus status) { return name_of(MetadataChainStatusString, status); }

// The names a file has (its hard links); 0 if it cannot be told.
unsigned long link_count(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<unsigned long>(status.st_nlink) : 0;
}

}  // namespace

bool FileEdit::open(const std::string& name) {
  name_ = name;
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(name.c_str(), resolved.data()) == nullptr) {
    file_message(MessageKind::ERROR, name_, ": cannot open the file: %s\n", std::strerror(errno));
    return false;
  }
  path_ = resolved.data();
  struct stat status {};
  if (::stat(path_.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    file_message(MessageKind::ERROR, name_, ": is not a regular file\n");
    return false;
  }
  // From here to the end of the write the file is locked: another editor waits for this one.
  // A VELK stream in Ogg is read from its header packets, and every edit of it makes a new file.
  if (!chain_.read(path_, &ogg_metadata_carrier())) {
    report_read_failure(chain_.status());
    return false;
  }
  const BlockList blocks = blocks_of(chain_);
  if (const char* problem = metadata_shape_problem(blocks)) {
    file_message(MessageKind::ERROR, name_, ": cannot be edited: %s\n", problem);
    return false;
  }
  stream_info_ = std::get<StreamInfo>(blocks.front()->data);
  if (!as_read_.take(blocks)) {
    file_message(MessageKind::ERROR, name_, " allocating memory for its metadata\n");
    return false;
  }
  return true;
}

void FileEdit::report_read_failure(MetadataChainStatus status) const {
  switch (status) {
    case MetadataChainStatus::NOT_A_VELK_FILE:
      if (program::stream_transport_of(path_) == program::StreamTransport::OGG) {
        file_message(MessageKind::ERROR, name_, ": is an Ogg file that holds no VELK stream\n");
      } else {
        file_message(MessageKind::ERROR, name_, ": is not a VELK stream\n");
      }
      return;
    case MetadataChainStatus::BAD_METADATA:
      if (program::stream_transport_of(path_) == program::StreamTransport::OGG) {
        file_message(MessageKind::ERROR, name_,
                     ": its metadata is damaged: a header page is missing or damaged, or a block's length "
                     "disagrees with what the block or its packet holds\n");
      } else {
        file_message(MessageKind::ERROR, name_,
                     ": its metadata is damaged: a block's length disagrees with what the block holds or with "
                     "the file\n");
      }
      break;
    case MetadataChainStatus::READ_ERROR:
      file_message(MessageKind::ERROR, name_, ": its metadata cannot be read whole\n");
      break;
    case MetadataChainStatus::FILE_LOCKED:
      file_message(MessageKind::ERROR, name_,
                   ": another program is editing it (it held the file's lock for more than %u seconds); the "
                   "file is as it was\n",
                   kEditLockWaitSeconds);
      break;
    case MetadataChainStatus::METADATA_TOO_LARGE:
      file_message(MessageKind::ERROR, name_,
                   ": its metadata is larger than velk-tag reads: more than %llu MiB or %llu blocks in all, far "
                   "beyond what any real file's tags, seek table, cue sheet and pictures take\n",
                   static_cast<unsigned long long>(kMaxChainBytes >> 20),
                   static_cast<unsigned long long>(kMaxChainBlocks));
      break;
    default:
      file_message(MessageKind::ERROR, name_, " reading its metadata\n");
      break;
  }
  program::file_state_line(name_, status_name(status));
}

const StreamScan* FileEdit::scan() {
  if (!scan_ && !scan_failed_) {
    scan_ = scan_stream(path_, name_, stream_info_, nullptr);
    scan_failed_ = !scan_;
  }
  return scan_ ? &*scan_ : nullptr;
}

bool FileEdit::unchanged() { return as_read_.matches(blocks_of(chain_)); }

bool FileEdit::write(bool whole_file, bool keep_time) {
  if (unchanged()) return true;
  const bool use_padding = !keep_padding_;
  const bool rewrite = whole_file || chain_.needs_full_rewrite(use_padding);
  bool written = false;
  {
    // An interrupt waits until the file is whole again, edited or as it was.
    const program::InterruptsHeld held;
    written = whole_file ? chain_.write_whole_file(keep_time) : chain_.write(use_padding, keep_time);
  }
  if (!written) report_write_failure(chain_.status(), rewrite);
  return written;
}

void FileEdit::report_write_failure(MetadataChainStatus status, bool whole_file) const {
  switch (status) {
    case MetadataChainStatus::FILE_CHANGED:
      file_message(MessageKind::ERROR, name_, ": the file changed while it was being edited; nothing was written\n");
      break;
    case MetadataChainStatus::MULTIPLE_LINKS:
      file_message(MessageKind::ERROR, name_,
                   ": cannot be rewritten: it has %lu names (hard links), which a new file in its place would "
                   "split, and the edit does not fit in place; the file is as it was\n",
                   link_count(path_));
      break;
    case MetadataChainStatus::ATTRIBUTES_NOT_KEPT:
      file_message(MessageKind::ERROR, name_,
                   ": cannot be rewritten: a new file in its place cannot be given its owner, permissions or "
                   "extended attributes; the file is as it was\n");
      break;
    default: {
      const char* why = "";
      // An edit that fits the padding may still go through a new file (when it changes more
      // than a page), so the folder counts for every edit.
      if (status == MetadataChainStatus::ERROR_OPENING_FILE) {
        why = " (the file or its folder may not be writable)";
      } else if (status == MetadataChainStatus::WRITE_ERROR) {
        why = " (the disk may be full)";
      }
      // A whole-file rewrite replaces the file only once the new one is complete; in place, the
      // bytes that change go in one write call, so a failure that may have come after it (the
      // sync) leaves the metadata as it was or wholly as edited.
      const bool as_it_was = whole_file || status != MetadataChainStatus::WRITE_ERROR;
      file_message(MessageKind::ERROR, name_, " writing its metadata%s; %s\n", why,
                   as_it_was ? "the file is as it was" : "its metadata is either as it was or wholly as edited");
      break;
    }
  }
  program::file_state_line(name_, status_name(status));
}

}  // namespace velk::tag
