#include "common/stream_transport.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "velk/format.h"

namespace velk::program {

namespace {

constexpr std::array<char, 4> kOggPageMark = {'O', 'g', 'g', 'S'};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

StreamTransport transport_of_bytes(const char* bytes, std::size_t count) {
  if (count == 4 && std::memcmp(bytes, kOggPageMark.data(), 4) == 0) return StreamTransport::OGG;
  if (count == 4 && std::memcmp(bytes, kStreamMarker.data(), 4) == 0) return StreamTransport::NATIVE;
  return StreamTransport::UNKNOWN;
}

}  // namespace

StreamTransport stream_transport_of(const std::string& name) {
  if (name == "-") {
    // Only one byte can be pushed back for certain; the first byte of the two forms differs.
    const int first = std::getc(stdin);
    if (first == EOF) {
      std::clearerr(stdin);
      return StreamTransport::UNKNOWN;
    }
    (void)std::ungetc(first, stdin);  // always room for one byte after a read
    if (first == kOggPageMark[0]) return StreamTransport::OGG;
    if (first == static_cast<unsigned char>(kStreamMarker[0])) return StreamTransport::NATIVE;
    return StreamTransport::UNKNOWN;
  }
  // The bytes of a FIFO or a device, once read here, would be gone for the decoder.
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return StreamTransport::UNKNOWN;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) return StreamTransport::UNKNOWN;
  std::array<char, 4> bytes{};
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
  return transport_of_bytes(bytes.data(), count);
}

}  // namespace velk::program
