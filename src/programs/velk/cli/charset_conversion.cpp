/*
 * Turns text from the user's character set into UTF-8 through iconv, and checks UTF-8 by hand
 * where no conversion is wanted. The local conversion picks between the two: under an ASCII locale
 * the text is validated and copied, otherwise it goes through iconv with the locale's charset
 * name.
 */
#include "cli/charset_conversion.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "format/allocation.h"

namespace velk::cli {

namespace {

// Owns one iconv descriptor and closes it on destruction. Copying is deleted because two owners
// would close the same descriptor twice.
class Converter {
 public:
  explicit Converter(const char* from_charset) : handle_(iconv_open("UTF-8", from_charset)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view text, const char* from_charset) {
  Converter converter(from_charset);
  if (!converter.valid()) return std::nullopt;
  // Two levels of optional: the outer is empty when memory runs out, the inner when the text
  // cannot be converted. The value_or at the end folds both into none.
  const std::optional<std::optional<std::string>> converted = allocating_value([&]() -> std::optional<std::string> {
    std::string output;
    // iconv takes a pointer to non-const input, hence the copy.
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
      // Saved at once, since the append below may allocate and change errno.
      const int error = errno;
      output.append(buffer, static_cast<std::size_t>(out - buffer));
      if (result == static_cast<std::size_t>(-1)) {
        // E2BIG just means the 256-byte buffer is full. iconv has advanced in and in_left, so the
        // next round resumes there with an empty buffer.
        if (error != E2BIG) return std::nullopt;  // an invalid or incomplete sequence
        continue;
      }
      if (flushing) return output;
      flushing = true;
    }
  });
  return converted.value_or(std::nullopt);
}

bool local_charset_is_ascii() {
  const char* charset = nl_langinfo(CODESET);
  for (const char* ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (std::strcmp(charset, ascii) == 0) return true;
  }
  return false;
}

namespace {

struct SequenceForm {
  std::size_t length;      // bytes, the lead byte included
  std::uint32_t payload;   // the value bits of the lead byte
  std::uint32_t smallest;  // the smallest value that needs this length
};

// The form a lead byte begins; length 0 when it cannot begin a sequence.
SequenceForm sequence_form(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return {2, lead & 0x1Fu, 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, lead & 0x0Fu, 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, lead & 0x07u, 0x10000};
  return {0, 0, 0};
}

}  // namespace

bool valid_utf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    if (byte(i) < 0x80) {
      ++i;
      continue;
    }
    const SequenceForm form = sequence_form(byte(i));
    // The length test keeps the continuation loop below inside the text.
    if (form.length == 0 || text.size() - i < form.length) return false;
    std::uint32_t value = form.payload;
    for (std::size_t k = 1; k < form.length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 130, then 8364, which
      // is U+20AC.
      value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    // C0 80 decodes to 0, below the 0x80 that needs two bytes, so it is refused as overlong.
    if (value < form.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += form.length;
  }
  return true;
}

std::optional<std::string> local_to_utf8(std::string_view text) {
  if (local_charset_is_ascii()) {
    if (!valid_utf8(text)) return std::nullopt;
    return allocating_value([&] { return std::string(text); });
  }
  return convert_to_utf8(text, nl_langinfo(CODESET));
}

}  // namespace velk::cli
