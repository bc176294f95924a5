/*
 * Feeds a decoder from a Python file object, with a small store of peeked bytes in front of it.
 * The constructor settles whether the object can be sought in and notes where it stands. peek()
 * fills the store through read(), and read() drains it before asking the object for more. The
 * first Python exception is held in error_ and keeps read() and seek() from calling the object
 * until raise_kept_error() throws it.
 */
#include "py_input.h"

#include <algorithm>
#include <cstring>

namespace py = pybind11;

namespace velk::python {

PyInput::PyInput(py::object file) : file_(std::move(file)) {
  if (py::hasattr(file_, "readinto")) readinto_ = file_.attr("readinto");
  try {
    seekable_ = py::hasattr(file_, "seekable") && file_.attr("seekable")().cast<bool>();
    if (seekable_) {
      origin_ = file_.attr("tell")().cast<std::uint64_t>();
      // Going to the end measures the length, then the old place is restored: an object standing
      // at 100 of 1000 bytes has a length of 900.
      const auto end = file_.attr("seek")(0, 2).cast<std::uint64_t>();
      file_.attr("seek")(origin_);
      length_ = end >= origin_ ? end - origin_ : 0;
    }
  } catch (py::error_already_set&) {
    // A pipe wrapped in an object that claims to seek: read it forward only.
    seekable_ = false;
    length_.reset();
  }
}

PyInput::~PyInput() = default;

std::span<const std::uint8_t> PyInput::peek(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t have = 0;
  ahead_.clear();
  ahead_at_ = 0;
  while (have < count && !eof_) {
    std::size_t got = count - have;
    if (!read(std::span(bytes).subspan(have), got)) break;
    have += got;
  }
  bytes.resize(have);
  ahead_ = std::move(bytes);
  position_ -= have;  // read() delivers them again
  return ahead_;
}

bool PyInput::call_failed(py::error_already_set& error) {
  if (!error_) error_.emplace(std::move(error));
  return false;
}

bool PyInput::read(std::span<std::uint8_t> buffer, std::size_t& bytes) {
  const std::size_t wanted = std::min(bytes, buffer.size());
  bytes = 0;
  // Peeked bytes go out first, even with eof_ already set, and need no GIL. A call that drains
  // them may return short rather than go on to the object.
  if (ahead_at_ < ahead_.size()) {
    bytes = std::min(wanted, ahead_.size() - ahead_at_);
    std::memcpy(buffer.data(), ahead_.data() + ahead_at_, bytes);
    ahead_at_ += bytes;
    if (ahead_at_ == ahead_.size()) ahead_.clear(), ahead_at_ = 0;
    position_ += bytes;
    return true;
  }
  if (wanted == 0 || eof_) return true;
  py::gil_scoped_acquire gil;
  if (error_) return false;
  try {
    std::size_t got = 0;
    if (readinto_) {
      py::object view = py::memoryview::from_memory(buffer.data(), static_cast<py::ssize_t>(wanted), false);
      py::object result = readinto_(view);
      // The view points into the decoder's buffer; once released it cannot be used to write there
      // later, even if the object kept it.
      view.attr("release")();
      if (result.is_none()) return false;  // a non-blocking object with nothing ready
      got = result.cast<std::size_t>();
    } else {
      py::object result = file_.attr("read")(wanted);
      if (!py::isinstance<py::bytes>(result)) throw py::type_error("read() must return bytes");
      const std::string_view data = result.cast<py::bytes>();
      got = data.size();
      if (got > wanted) throw py::value_error("read() returned more bytes than asked for");
      std::memcpy(buffer.data(), data.data(), got);
    }
    if (got > wanted) throw py::value_error("readinto() reports more bytes than the buffer holds");
    if (got == 0) eof_ = true;
    bytes = got;
    position_ += got;
    return true;
  } catch (py::error_already_set& error) {
    return call_failed(error);
  } catch (const py::builtin_exception& error) {
    // pybind11's own exceptions, such as the type_error above, are not Python errors yet:
    // set_error() makes one and error_already_set picks it up, so both kinds are kept alike.
    error.set_error();
    py::error_already_set kept;
    return call_failed(kept);
  }
}

bool PyInput::seek(std::uint64_t offset) {
  if (!seekable_) return false;
  py::gil_scoped_acquire gil;
  if (error_) return false;
  try {
    file_.attr("seek")(origin_ + offset);
  } catch (py::error_already_set& error) {
    return call_failed(error);
  }
  // Peeked bytes and the end mark belong to the old place, so they are dropped, but only after the
  // object's seek has worked.
  ahead_.clear();
  ahead_at_ = 0;
  position_ = offset;
  eof_ = false;
  return true;
}

bool PyInput::length(std::uint64_t& length) const {
  if (!length_) return false;
  length = *length_;
  return true;
}

void PyInput::raise_kept_error() {
  if (!error_) return;
  py::error_already_set error = std::move(*error_);
  error_.reset();
  throw error;
}

}  // namespace velk::python
