// velk._velk: the extension under the velk package. It holds the reader and the writer over the
// library; velk/__init__.py gives them their Python interface (dtypes, paths and file objects,
// the checks of the data written).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "failure.h"
#include "reader.h"
#include "writer.h"

namespace py = pybind11;

namespace velk::python {

namespace {

// An object the GIL no longer protects while it decodes or encodes: a second thread using it
// at the same time is refused instead of racing.
class InUse {
 public:
  // The flag is a plain bool: testing and setting it is sound because the bindings construct the
  // guard while they hold the GIL. When this throws, the destructor does not run, so a refused
  // call leaves the flag set for the call that owns it. The flag does not record who set it, so a
  // nested call on the same object is refused too.
  explicit InUse(bool& flag) : flag_(flag) {
    if (flag_) throw py::value_error("this velk object is in use by another thread");
    flag_ = true;
  }
  // Also runs when the guarded call throws, so a failed read or write does not leave the object
  // marked busy.
  ~InUse() { flag_ = false; }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  bool& flag_;
};

// Keeps the busy flag next to the object it guards, so both live exactly as long as the Python
// object that holds them.
template <typename T>
struct Held {
  template <typename... Args>
  explicit Held(Args&&... args) : object(std::forward<Args>(args)...) {}
  T object;
  bool busy = false;
};

using HeldReader = Held<Reader>;
using HeldWriter = Held<Writer>;

// The names are looked up as attributes of velk._errors, so a class renamed there must be renamed
// here. The switch has no default, which lets compiler warnings point out a kind added later
// without a case.
const char* exception_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::NOT_VELK:
      return "NotVelkError";
    case FailureKind::DAMAGED:
      return "DamagedDataError";
    case FailureKind::MD5_MISMATCH:
      return "Md5MismatchError";
    case FailureKind::GENERAL:
      break;
  }
  return "VelkError";
}

// Compares the identity of the dtype objects, not their equivalence. An int32 array in the other
// byte order has a different dtype object and is refused.
template <typename T>
bool holds(const py::array& array) {
  return array.dtype().is(py::dtype::of<T>());
}

// Checks the caller's array and reduces it to a raw pointer with the stream's format. The target
// is given no array length, so the frame count must be checked against the array here, before the
// read.
SampleTarget target_of(const Reader& reader, py::array& out, int kind, bool scaled, std::size_t frames) {
  const StreamFacts& facts = reader.facts();
  SampleTarget target;
  // The number from Python is not checked on its own: a value that names no kind matches none of
  // the four pairs below and is refused as a wrong dtype.
  target.kind = static_cast<SampleKind>(kind);
  target.scaled = scaled;
  target.bits = facts.bits_per_sample;
  target.channels = facts.channels;
  const bool dtype_fits = (target.kind == SampleKind::FLOAT64 && holds<double>(out)) ||
                          (target.kind == SampleKind::FLOAT32 && holds<float>(out)) ||
                          (target.kind == SampleKind::INT32 && holds<std::int32_t>(out)) ||
                          (target.kind == SampleKind::INT16 && holds<std::int16_t>(out));
  if (!dtype_fits) throw py::value_error("the array's dtype is not the one asked for");
  // With C order and no gaps, channel c of frame f is at index f * channels + c from the data
  // pointer.
  if (!(out.flags() & py::array::c_style) || !out.writeable()) {
    throw py::value_error("the array must be C-contiguous and writable");
  }
  // The dimension test comes first because shape(1) throws on a one-dimensional array. For 4096
  // frames of a stereo stream, shapes (4096, 2) and (5000, 2) pass, while (4095, 2) and (4096, 1)
  // are refused.
  if (out.ndim() != 2 || static_cast<unsigned>(out.shape(1)) != facts.channels ||
      static_cast<std::size_t>(out.shape(0)) < frames) {
    throw py::value_error("the array must have at least the frames asked for and one column a channel");
  }
  if (target.bits == 0 || target.bits > kMaxStreamBitsPerSample)
    throw py::value_error("the stream's width is out of range");
  // A bare pointer that keeps nothing alive: the array lasts through the read because read_into
  // holds its own reference in `out`.
  target.data = out.mutable_data();
  return target;
}

}  // namespace

PYBIND11_MODULE(_velk, m) {
  m.doc() = "The codec under the velk package; use the functions of velk itself.";

  // Handles Failure alone; anything else, such as py::value_error, leaves the rethrow and goes on
  // to the other translators of pybind11.
  py::register_exception_translator([](std::exception_ptr pointer) {
    try {
      if (pointer) std::rethrow_exception(pointer);
    } catch (const Failure& failure) {
      // Imported when a failure is translated, not when the extension loads, so loading it does
      // not depend on velk._errors. The class is called with the message and the state name, and
      // must accept both by position.
      py::object type = py::module_::import("velk._errors").attr(exception_name(failure.kind()));
      py::object error = type(failure.what(), failure.state());
      PyErr_SetObject(type.ptr(), error.ptr());
    }
  });

  py::class_<HeldReader>(m, "Reader")
      .def(py::init([](const std::string& path, bool ogg, bool md5_check, unsigned threads) {
             return std::make_unique<HeldReader>(path, ogg, md5_check, threads);
           }),
           py::arg("path"), py::arg("ogg"), py::arg("check_md5"), py::arg("threads"))
      .def_static(
          "from_object",
          [](py::object file, bool md5_check) { return std::make_unique<HeldReader>(std::move(file), md5_check); },
          py::arg("file"), py::arg("check_md5"))
      .def_property_readonly("sample_rate", [](const HeldReader& r) { return r.object.facts().sample_rate; })
      .def_property_readonly("channels", [](const HeldReader& r) { return r.object.facts().channels; })
      .def_property_readonly("bits_per_sample", [](const HeldReader& r) { return r.object.facts().bits_per_sample; })
      .def_property_readonly("frames", [](const HeldReader& r) { return r.object.facts().frames; })
      .def_property_readonly("md5",
                             [](const HeldReader& r) {
                               const auto& md5 = r.object.facts().md5;
                               // The length is passed explicitly because a digest may contain zero
                               // bytes, which would otherwise end the string early.
                               return py::bytes(reinterpret_cast<const char*>(md5.data()), md5.size());
                             })
      .def_property_readonly("vendor", [](const HeldReader& r) { return py::bytes(r.object.facts().vendor); })
      .def_property_readonly("comments",
                             [](const HeldReader& r) {
                               // Built by hand because the automatic conversion of a string vector
                               // decodes each entry as UTF-8 and raises on invalid text. As bytes,
                               // the entries reach Python unchanged.
                               py::list comments;
                               for (const std::string& comment : r.object.facts().comments)
                                 comments.append(py::bytes(comment));
                               return comments;
                             })
      .def_property_readonly("cue_sheet", [](const HeldReader& r) { return r.object.facts().cue_sheet; })
      .def_property_readonly("applications", [](const HeldReader& r) { return r.object.facts().applications; })
      .def_property_readonly("pictures", [](const HeldReader& r) { return r.object.facts().pictures; })
      .def_property_readonly("ogg", [](const HeldReader& r) { return r.object.facts().ogg; })
      .def_property_readonly("seekable", [](const HeldReader& r) { return r.object.seekable(); })
      .def("tell", [](const HeldReader& r) { return r.object.tell(); })
      .def(
          "read_into",
          [](HeldReader& r, py::array out, int kind, bool scaled, std::size_t frames) {
            // Constructed first and so destroyed last: the object stays marked through the array
            // checks and the whole read.
            InUse in_use(r.busy);
            const SampleTarget target = target_of(r.object, out, kind, scaled, frames);
            return r.object.read(target, frames);
          },
          py::arg("out"), py::arg("kind"), py::arg("scaled"), py::arg("frames"))
      .def(
          "skip",
          [](HeldReader& r, std::size_t frames) {
            InUse in_use(r.busy);
            return r.object.read(SampleTarget{}, frames);  // decoded, checked and dropped: no copy
          },
          py::arg("frames"))
      .def(
          "seek",
          [](HeldReader& r, std::uint64_t frame) {
            InUse in_use(r.busy);
            r.object.seek(frame);
          },
          py::arg("frame"))
      .def("close", [](HeldReader& r) {
        // Closing takes the guard as well, so a close during a read on another thread raises
        // ValueError instead of ending the reader under it.
        InUse in_use(r.busy);
        r.object.close();
      });

  py::class_<HeldWriter>(m, "Writer")
      .def(py::init([](const std::string& path, unsigned channels, unsigned sample_rate, unsigned bits, unsigned level,
                       unsigned extra, bool verify, bool ogg, std::int32_t serial_number, unsigned threads,
                       std::uint64_t total_frames, std::vector<std::string> comments) {
             // The values go in by position and must follow the member order of WriterSettings.
             // Several neighbours are unsigned, so swapping two of them would still compile.
             WriterSettings settings{
                 channels,     sample_rate,        bits, level, extra, verify, ogg, serial_number, threads,
                 total_frames, std::move(comments)};
             return std::make_unique<HeldWriter>(path, settings);
           }),
           py::arg("path"), py::arg("channels"), py::arg("sample_rate"), py::arg("bits"), py::arg("level"),
           py::arg("extra"), py::arg("verify"), py::arg("ogg"), py::arg("serial_number"), py::arg("threads"),
           py::arg("total_frames"), py::arg("comments"))
      .def(
          "write",
          [](HeldWriter& w, const py::array_t<std::int32_t>& data) {
            InUse in_use(w.busy);
            // Before this runs, pybind11 has converted an array of another dtype to a temporary
            // int32 one, so only layout and shape are tested here. Two dimensions are needed for
            // shape(1) below.
            if (!(data.flags() & py::array::c_style) || data.ndim() != 2) {
              throw py::value_error("the samples must be a C-contiguous int32 array of rows of frames");
            }
            const auto frames = static_cast<std::size_t>(data.shape(0));
            // Rows are frames, so the contiguous data is already interleaved: a (1000, 2) array
            // gives a span of 2000 samples and a frame count of 1000.
            w.object.write(std::span(data.data(), frames * static_cast<std::size_t>(data.shape(1))), frames);
          },
          py::arg("data"))
      .def(
          "write_wave",
          [](HeldWriter& w, const std::string& path, std::uint64_t offset, std::uint64_t frames,
             unsigned container_bits, unsigned bits) {
            InUse in_use(w.busy);
            // The channel count comes from the writer, not from Python, so the layout cannot
            // disagree with the stream being written.
            const WaveLayout layout{offset, frames, w.object.channels(), container_bits, bits};
            return w.object.write_wave(path, layout);
          },
          py::arg("path"), py::arg("offset"), py::arg("frames"), py::arg("container_bits"), py::arg("bits"))
      .def_property_readonly("frames_written", [](const HeldWriter& w) { return w.object.frames_written(); })
      .def("close", [](HeldWriter& w) {
        InUse in_use(w.busy);
        w.object.close();
      });
}

}  // namespace velk::python
