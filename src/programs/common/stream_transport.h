// Which transport a stream to be decoded is in, told by its first bytes: an Ogg page starts
// with "OggS", a native stream with its marker. The name says nothing reliable: a file may be
// renamed, and standard input has none.
#pragma once

#include <string>

namespace velk::program {

enum class StreamTransport : unsigned { NATIVE, OGG, UNKNOWN };

// Looks at the first bytes of the file `name` ("-": standard input, whose first byte is read
// and pushed back, so the decoder still reads it). UNKNOWN when neither form starts the input,
// it cannot be read, or it is no regular file (a FIFO would lose the bytes read); the caller
// then keeps to its other rules, and the decoder reports.
StreamTransport stream_transport_of(const std::string& name);

}  // namespace velk::program
