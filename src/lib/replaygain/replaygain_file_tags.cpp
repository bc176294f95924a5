// The ReplayGain tags of a finished file: its metadata read into a chain, the tags replaced in
// its VORBIS_COMMENT block, and the chain written back.
#include <sys/stat.h>

#include <memory>

#include "velk/metadata.h"
#include "velk/metadata_chain.h"
#include "velk/ogg_metadata.h"
#include "velk/replaygain.h"

namespace velk {

namespace {

constexpr const char* kMemoryError = "memory allocation error";

const char* status_name(MetadataChain& chain) { return name_of(MetadataChainStatusString, chain.status()); }

// The first VORBIS_COMMENT block of the chain, or a new one after its last block. Null after a
// failure, with its text in `error`.
StreamMetadata* comments_of(MetadataChain& chain, const char*& error) {
  MetadataIterator it;
  it.init(chain);
  do {
    if (it.get_block_type() == MetadataType::VORBIS_COMMENT) return it.get_block();
  } while (it.next());
  std::unique_ptr<StreamMetadata> block = block_new(MetadataType::VORBIS_COMMENT);
  if (block == nullptr) {
    error = kMemoryError;
    return nullptr;
  }
  if (!it.insert_block_after(block)) {  // the iterator stands on the last block
    error = status_name(chain);
    return nullptr;
  }
  return it.get_block();
}

// The mode of a file its owner may not write, given back after the write whatever came of it.
class OwnerWriteGrant {
 public:
  explicit OwnerWriteGrant(const std::string& filename) : filename_(filename) {
    struct stat status {};
    if (::stat(filename.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IWUSR) != 0) return;
    mode_ = status.st_mode & 07777;
    granted_ = ::chmod(filename.c_str(), mode_ | S_IWUSR) == 0;
  }
  ~OwnerWriteGrant() {
    if (granted_) (void)::chmod(filename_.c_str(), mode_);  // nothing more to do if it fails
  }
  OwnerWriteGrant(const OwnerWriteGrant&) = delete;
  OwnerWriteGrant& operator=(const OwnerWriteGrant&) = delete;

 private:
  const std::string& filename_;
  mode_t mode_ = 0;
  bool granted_ = false;
};

// store(block) replaces the tags in the block: null, or the error text.
template <typename StoreTags>
const char* store_in_file(const std::string& filename, bool preserve_file_stats, StoreTags store) {
  MetadataChain chain;
  // Before the read, which locks the file and notes its status times for the check before the
  // write; the mode comes back while the chain still holds the lock.
  const OwnerWriteGrant grant(filename);
  if (!chain.read(filename, &ogg_metadata_carrier())) return status_name(chain);
  const char* error = nullptr;
  StreamMetadata* block = comments_of(chain, error);
  if (block == nullptr) return error;
  if ((error = store(*block)) != nullptr) return error;

  chain.move_padding_to_end();
  if (!chain.write(true, preserve_file_stats)) return status_name(chain);
  return nullptr;
}

}  // namespace

const char* replaygain_store_title_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats) {
  return store_in_file(filename, preserve_file_stats,
                       [=](StreamMetadata& block) { return replaygain_store_title(block, gain, peak); });
}

const char* replaygain_store_album_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats) {
  return store_in_file(filename, preserve_file_stats,
                       [=](StreamMetadata& block) { return replaygain_store_album(block, gain, peak); });
}

const char* replaygain_store_all_in_file(const std::string& filename, float title_gain, float title_peak,
                                         float album_gain, float album_peak, bool preserve_file_stats) {
  return store_in_file(filename, preserve_file_stats, [=](StreamMetadata& block) {
    return replaygain_store_all(block, title_gain, title_peak, album_gain, album_peak);
  });
}

}  // namespace velk
