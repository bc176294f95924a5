/*
 * Converts text to UTF-8 through iconv, collecting the output in 256-byte pieces, and gives no
 * value on any failure, so a caller never sees a partial text.
 */
#include "cli/charset_conversion.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <new>

namespace velk::cli {

namespace {

class Converter {
 public:
  explicit Converter(const char* from_charset) : handle_(iconv_open("UTF-8", from_charset)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  // iconv_open reports failure as (iconv_t)-1, not null, and such a handle must not be closed.
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view text, const char* from_charset) {
  Converter converter(from_charset);
  if (!converter.valid()) return std::nullopt;
  try {
    std::string output;
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string input(text);
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[256];
    // The final call with no input flushes any shift state the source character set keeps.
    for (bool flushing = false;;) {
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      const std::size_t result = flushing ? iconv(converter.handle(), nullptr, nullptr, &out, &out_left)
                                          : iconv(converter.handle(), &in, &in_left, &out, &out_left);
      // Saved at once, because the append below may allocate and change errno.
      const int error = errno;
      output.append(buffer, static_cast<std::size_t>(out - buffer));
      if (result == static_cast<std::size_t>(-1)) {
        if (error != E2BIG) return std::nullopt;  // an invalid or incomplete sequence
        // E2BIG only means that the buffer is full: iconv has advanced in and in_left, so the next
        // round continues from there.
        continue;
      }
      if (flushing) return output;
      flushing = true;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::string> local_to_utf8(std::string_view text) { return convert_to_utf8(text, nl_langinfo(CODESET)); }

}  // namespace velk::cli
