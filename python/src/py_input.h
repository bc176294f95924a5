// A Python binary file object (BytesIO, an open file, a pipe) as the input callbacks of the
// seekable decoders. The callbacks run with the GIL released around them, so each takes it for
// the Python calls it makes. An exception raised by the object is kept and the callback fails;
// the reader raises it again once the decoder has returned.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velk::python {

class PyInput {
 public:
  // Called with the GIL held. A file object whose seekable() says so is sought in, from where
  // it stands now; any other is read forward only.
  explicit PyInput(pybind11::object file);
  ~PyInput();
  PyInput(const PyInput&) = delete;
  PyInput& operator=(const PyInput&) = delete;

  bool seekable() const { return seekable_; }
  // The first bytes, read ahead and delivered again by read(); fewer at a short input.
  std::span<const std::uint8_t> peek(std::size_t count);

  // The callbacks, each taking the GIL. Offsets count from where the object stood at the start.
  bool read(std::span<std::uint8_t> buffer, std::size_t& bytes);
  bool seek(std::uint64_t offset);
  std::uint64_t tell() const { return position_; }
  bool length(std::uint64_t& length) const;
  bool eof() const { return eof_ && ahead_.empty(); }

  // Raises the exception the object raised in a callback, if any (the GIL held).
  void raise_kept_error();

 private:
  bool call_failed(pybind11::error_already_set& error);

  pybind11::object file_;
  pybind11::object readinto_;  // none: the object has only read()
  bool seekable_ = false;
  std::uint64_t origin_ = 0;
  std::optional<std::uint64_t> length_;  // of a seekable object, taken at the start
  std::uint64_t position_ = 0;
  bool eof_ = false;
  std::vector<std::uint8_t> ahead_;  // peeked bytes not yet read
  std::size_t ahead_at_ = 0;
  std::optional<pybind11::error_already_set> error_;
};

}  // namespace velk::python
