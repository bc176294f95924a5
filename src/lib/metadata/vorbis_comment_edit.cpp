// Editing VORBIS_COMMENT blocks: the vendor string and the NAME=value comments.
#include <algorithm>
#include <new>

#include "metadata/block_contents.h"
#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk {

using namespace metadata_detail;

namespace {

// Each caller tests the result for null and takes that as a refusal, or as nothing found, before
// touching the comments.
VorbisComment* comments_of(StreamMetadata& block) {
  return contents_as<VorbisComment>(block, MetadataType::VORBIS_COMMENT);
}
const VorbisComment* comments_of(const StreamMetadata& block) {
  return contents_as<VorbisComment>(block, MetadataType::VORBIS_COMMENT);
}

// Every edit ends here, as the block length depends on the size of the vendor string and of each
// comment.
void update_length(StreamMetadata& block, const VorbisComment& comments) {
  block.length = length_field(vorbis_comment_length(comments));
}

bool legal_entry(const VorbisCommentEntry& entry) { return legal_comment_entry(entry.entry); }

// The entry a destination receives: a copy, or the caller's bytes taken over. It can run
// out of memory only while copying, before anything has changed.
VorbisCommentEntry take_entry(VorbisCommentEntry& entry, bool copy) { return copy ? entry : std::move(entry); }

// Offset of the first "=" within the entry, or npos.
std::size_t equals_position(const VorbisCommentEntry& entry) { return entry.view().find('='); }

// Only the letters A to Z change, whatever the locale; other bytes, such as those of UTF-8
// sequences, are compared as they are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool comments_set_vendor(StreamMetadata& block, VorbisCommentEntry& entry, bool copy) {
  VorbisComment* comments = comments_of(block);
  // The vendor string has no name part, so it is checked by the rule for values. The check comes
  // before the entry is taken, so a refused entry stays with the caller.
  if (comments == nullptr || !legal_comment_value(entry.entry)) return false;
  if (!allocating([&] { comments->vendor_string = take_entry(entry, copy); })) {
    return false;
  }
  update_length(block, *comments);
  return true;
}

// Shrinking drops comments from the end; growing adds default-made entries there, to be filled
// with comments_set.
bool comments_resize(StreamMetadata& block, std::uint32_t num_comments) {
  VorbisComment* comments = comments_of(block);
  if (comments == nullptr) return false;
  if (!allocating([&] {
        if (num_comments == 0) {
          release(comments->comments);
        } else {
          comments->comments.resize(num_comments);
        }
      })) {
    return false;
  }
  update_length(block, *comments);
  return true;
}

bool comments_set(StreamMetadata& block, std::uint32_t index, VorbisCommentEntry& entry, bool copy) {
  VorbisComment* comments = comments_of(block);
  // Here the index must name an existing comment, whereas comments_insert also accepts the one
  // just past the end.
  if (comments == nullptr || index >= comments->comments.size() || !legal_entry(entry)) return false;
  if (!allocating([&] { comments->comments[index] = take_entry(entry, copy); })) {
    return false;
  }
  update_length(block, *comments);
  return true;
}

bool comments_insert(StreamMetadata& block, std::uint32_t index, VorbisCommentEntry& entry, bool copy) {
  VorbisComment* comments = comments_of(block);
  if (comments == nullptr || index > comments->comments.size() || comments->comments.size() >= UINT32_MAX ||
      !legal_entry(entry)) {
    return false;
  }
  if (!allocating([&] {
        // Without copy, a blank entry is inserted first to make the room. If that runs out of
        // memory, the caller's entry has not been touched.
        VorbisCommentEntry stored = copy ? entry : VorbisCommentEntry{};
        comments->comments.insert(comments->comments.begin() + index, std::move(stored));
      })) {
    return false;
  }
  // Taken over only once the insertion can no longer fail.
  if (!copy) comments->comments[index] = std::move(entry);
  update_length(block, *comments);
  return true;
}

bool comments_append(StreamMetadata& block, VorbisCommentEntry& entry, bool copy) {
  const VorbisComment* comments = comments_of(block);
  // Tested here because the size is needed for the index; the entry and the limit on comments are
  // checked by comments_insert.
  if (comments == nullptr) return false;
  return comments_insert(block, static_cast<std::uint32_t>(comments->comments.size()), entry, copy);
}

// Puts the entry in place of the first comment of that name, or appends it when there is none.
// With the comments TITLE=a, ARTIST=b, title=c and the new entry TITLE=d, `all` leaves TITLE=d,
// ARTIST=b; without it title=c stays as well.
bool comments_replace(StreamMetadata& block, VorbisCommentEntry& entry, bool all, bool copy) {
  VorbisComment* comments = comments_of(block);
  if (comments == nullptr || !legal_entry(entry)) return false;
  const std::size_t equals = equals_position(entry);
  // Without "=" there is no name to look for.
  if (equals == std::string_view::npos) return false;
  // The name is a view into the entry, so the search has to be done before the entry can be moved
  // away. The number in `equals` stays valid for the stored comment, which has the same bytes.
  const std::int64_t first = comments_find(block, 0, entry.view().substr(0, equals));
  if (first < 0) return comments_append(block, entry, copy);
  const auto index = static_cast<std::uint32_t>(first);
  if (!comments_set(block, index, entry, copy)) return false;
  if (all) {
    auto& list = comments->comments;
    // The name is read from the comment just stored, which the removal below never moves.
    const std::string_view name = list[index].view().substr(0, equals);
    // Starting after the stored comment keeps it from matching itself. Those before it need no
    // look, since comments_find returned the first match.
    const auto later = std::remove_if(list.begin() + index + 1, list.end(),
                                      [name](const VorbisCommentEntry& c) { return comment_name_matches(c, name); });
    list.erase(later, list.end());
    // comments_set already updated the length, but for a list that still held the removed
    // comments.
    update_length(block, *comments);
  }
  return true;
}

bool comments_delete(StreamMetadata& block, std::uint32_t index) {
  VorbisComment* comments = comments_of(block);
  if (comments == nullptr || index >= comments->comments.size()) return false;
  // Later comments move down by one, so an index kept from before the call may now mean another
  // comment.
  comments->comments.erase(comments->comments.begin() + index);
  if (comments->comments.empty()) release(comments->comments);
  update_length(block, *comments);
  return true;
}

bool comment_name_matches(const VorbisCommentEntry& entry, std::string_view name) {
  const std::size_t equals = equals_position(entry);
  // The lengths must agree: "Title=x" matches TITLE, but "TITLES=x" does not, its "=" being at 6
  // instead of 5. This also lets std::equal go without an end for the name.
  if (equals == std::string_view::npos || equals != name.size()) return false;
  const std::string_view field = entry.view().substr(0, equals);
  return std::equal(field.begin(), field.end(), name.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

// To find the next match, pass the last result plus one; an offset past the end gives -1. A block
// of another type gives -1 too, just like a name that is not there.
std::int64_t comments_find(const StreamMetadata& block, std::uint32_t offset, std::string_view name) {
  const VorbisComment* comments = comments_of(block);
  if (comments == nullptr) return -1;
  for (std::size_t i = offset; i < comments->comments.size(); ++i) {
    if (comment_name_matches(comments->comments[i], name)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

int comments_remove_first(StreamMetadata& block, std::string_view name) {
  const std::int64_t index = comments_find(block, 0, name);
  // A block of another type also ends here with 0, while comments_remove_all returns -1 for it.
  if (index < 0) return 0;
  return comments_delete(block, static_cast<std::uint32_t>(index)) ? 1 : -1;
}

// The name must not be a view into a comment of this block, because the deletions move and destroy
// comments while it is still being compared.
std::int64_t comments_remove_all(StreamMetadata& block, std::string_view name) {
  VorbisComment* comments = comments_of(block);
  if (comments == nullptr) return -1;
  std::int64_t removed = 0;
  // Going backwards, a deletion shifts only comments already looked at. The test comes before the
  // decrement, so three comments are visited as 2, 1, 0 and an empty list not at all.
  for (std::size_t i = comments->comments.size(); i-- > 0;) {
    if (!comment_name_matches(comments->comments[i], name)) continue;
    if (!comments_delete(block, static_cast<std::uint32_t>(i))) return -1;
    ++removed;
  }
  return removed;
}

bool comment_from_name_value(VorbisCommentEntry& entry, std::string_view name, std::string_view value) {
  // Name and value are both checked before anything is built, so a refusal leaves the entry as it
  // was.
  if (name.find('\0') != std::string_view::npos || !legal_comment_name(name)) return false;
  const std::span<const std::uint8_t> value_bytes(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
  if (value.find('\0') != std::string_view::npos || !legal_comment_value(value_bytes)) return false;
  if (!allocating([&] {
        // The bytes are put together apart from the entry and moved in at the end. A failed
        // allocation therefore changes nothing, and name or value may even be views into the old
        // entry.
        std::vector<std::uint8_t> bytes;
        bytes.reserve(name.size() + 1 + value.size());
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back('=');
        bytes.insert(bytes.end(), value.begin(), value.end());
        entry.entry = std::move(bytes);
      })) {
    return false;
  }
  return true;
}

// Splits at the first "=", so "TITLE=a=b" gives TITLE and "a=b", and "TITLE=" gives an empty
// value.
bool comment_to_name_value(const VorbisCommentEntry& entry, std::string& name, std::string& value) {
  if (!legal_entry(entry)) return false;
  const std::size_t equals = equals_position(entry);
  if (equals == std::string_view::npos) return false;
  if (!allocating([&] {
        // Both strings are made before either output is assigned, so running out of memory cannot
        // leave a new name beside an old value.
        std::string new_name(entry.view().substr(0, equals));
        std::string new_value(entry.view().substr(equals + 1));
        name = std::move(new_name);
        value = std::move(new_value);
      })) {
    return false;
  }
  return true;
}

}  // namespace velk
