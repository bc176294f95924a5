// Chunks that recorders, editors and taggers put beside the sound data of WAVE and AIFF files.
// They say nothing about the samples, so the readers pass over them without a word; only a
// chunk that is in neither list is worth a warning.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace velk::encode {

inline constexpr std::array<const char*, 22> kKnownWaveChunks = {
    "LIST", "fact", "bext", "iXML", "cue ", "smpl", "inst", "PEAK", "JUNK", "junk", "PAD ",
    "FLLR", "axml", "acid", "cart", "umid", "levl", "id3 ", "ID3 ", "_PMX", "DISP", "plst",
};

inline constexpr std::array<const char*, 13> kKnownAiffChunks = {
    "NAME", "AUTH", "(c) ", "ANNO", "MARK", "INST", "COMT", "APPL", "MIDI", "AESD", "ID3 ", "chan", "FVER",
};

template <std::size_t N>
bool known_chunk(const std::array<std::uint8_t, 4>& id, const std::array<const char*, N>& table) {
  return std::any_of(table.begin(), table.end(),
                     [&](const char* known) { return std::memcmp(id.data(), known, 4) == 0; });
}

}  // namespace velk::encode
