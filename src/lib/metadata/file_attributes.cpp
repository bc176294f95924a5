// Copying a file's owner, extended attributes and permission bits to its replacement.
#include "metadata/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "format/allocation.h"

namespace velk::metadata_detail {

namespace {

// The kernel's bounds on a name list and on one value.
constexpr std::size_t kLargestNameList = 65536;
constexpr std::size_t kLargestValue = 65536;
constexpr int kListTries = 4;

// The attributes that say who may do what with the file, or that are the user's own.
bool must_arrive(std::string_view name) {
  return name.starts_with("user.") || name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// A file system that kept the attribute on the old file keeps it on the new one beside it, so
// only a refusal to this caller (not ENOTSUP) lets an attribute stay behind.
bool not_permitted(int error) { return error == EPERM || error == EACCES; }

// The source's attribute names, NUL-separated; empty when it has none, or when its file
// system keeps none. False on a failure to read them.
bool attribute_names(int source, std::vector<char>& names) {
  for (int tries = 0; tries < kListTries; ++tries) {
    const ssize_t size = ::flistxattr(source, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    if (static_cast<std::size_t>(size) > kLargestNameList) return false;
    if (!allocating([&] { names.resize(static_cast<std::size_t>(size)); })) return false;
    const ssize_t got = ::flistxattr(source, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
  return false;
}

bool copy_attribute(int source, int target, const char* name, std::vector<char>& value) {
  if (!allocating([&] { value.resize(kLargestValue); })) return false;
  const ssize_t size = ::fgetxattr(source, name, value.data(), value.size());
  if (size < 0) return errno == ENODATA;  // removed meanwhile
  if (::fsetxattr(target, name, value.data(), static_cast<std::size_t>(size), 0) == 0) return true;
  return !must_arrive(name) && not_permitted(errno);
}

bool copy_extended_attributes(int source, int target) {
  std::vector<char> names;
  if (!attribute_names(source, names)) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t length = std::string_view(name, names.size() - at).find('\0');
    if (length == std::string_view::npos) return false;
    if (!copy_attribute(source, target, name, value)) return false;
    at += length + 1;
  }
  return true;
}

}  // namespace

IoStatus copy_file_attributes(int source, int target, const struct stat& original) {
  const bool kept = ::fchown(target, original.st_uid, original.st_gid) == 0 &&
                    copy_extended_attributes(source, target) && ::fchmod(target, original.st_mode & 07777) == 0;
  return kept ? IoStatus::OK : IoStatus::ATTRIBUTES_NOT_KEPT;
}

}  // namespace velk::metadata_detail
