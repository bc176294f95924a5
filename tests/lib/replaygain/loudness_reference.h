// The independent loudness reference: runs data/loudness_reference.py into a scratch folder and
// loads the titles it made (their 16-bit samples) with the gains and peaks it computed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velk::testing {

// One "title" row of expected.tsv together with the samples of its .raw file. Gain and peak stay
// doubles as the script printed them, so a test that compares them with float results has to
// convert or allow a tolerance.
struct ReferenceTitle {
  std::string name;
  std::uint32_t sample_rate = 0;
  unsigned channels = 0;
  std::vector<std::vector<std::int32_t>> samples;  // per channel
  double gain = 0.0;
  double peak = 0.0;
};

struct ReferenceAlbum {
  std::string name;
  double gain = 0.0;
  double peak = 0.0;
  std::vector<std::string> titles;
};

// Titles are keyed by name because an album row lists its members by name only. A caller must look
// at error before using the rest, since rows read before or after a bad one are kept.
struct LoudnessReference {
  std::map<std::string, ReferenceTitle> titles;
  std::vector<ReferenceAlbum> albums;
  std::string error;  // empty when the script ran and its output was read
};

// The file holds the samples interleaved, one per channel in turn, and they are split into one
// vector per channel. The stream is tested once, after the loop: a file that is missing or too
// short leaves the stream failed for all later reads, and the result is then emptied.
inline std::vector<std::vector<std::int32_t>> read_raw16(const std::filesystem::path& path, unsigned channels,
                                                         std::size_t samples) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::int32_t>> result(channels, std::vector<std::int32_t>(samples));
  for (std::size_t s = 0; s < samples; ++s) {
    for (unsigned c = 0; c < channels; ++c) {
      unsigned char bytes[2] = {0, 0};
      in.read(reinterpret_cast<char*>(bytes), 2);
      // Low byte first. Going through the 16-bit types restores the sign: bytes 00 80 give 0x8000,
      // which becomes -32768 and not 32768.
      result[c][s] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    }
  }
  if (!in) result.clear();
  return result;
}

inline LoudnessReference run_loudness_reference() {
  LoudnessReference reference;
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("velk-loudness-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string command =
      std::string("/usr/bin/python3 '") + VELK_TEST_DATA_DIR + "/loudness_reference.py' '" + dir.string() + "'";
  if (std::system(command.c_str()) != 0) {
    reference.error = "the reference script failed: " + command;
    return reference;
  }
  std::ifstream table(dir / "expected.tsv");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "title") {
      ReferenceTitle title;
      std::size_t samples = 0;
      // Fields are split at white space, so a title's name must not contain any.
      fields >> title.name >> title.sample_rate >> title.channels >> samples >> title.gain >> title.peak;
      title.samples = read_raw16(dir / (title.name + ".raw"), title.channels, samples);
      // A title of zero samples passes, as it still has one empty vector per channel. Only a
      // failed read or a channel count of zero leaves the outer vector empty.
      if (!fields || title.samples.empty()) reference.error = "unreadable title " + title.name;
      reference.titles[title.name] = std::move(title);
    } else if (kind == "album") {
      ReferenceAlbum album;
      std::string members;
      fields >> album.name >> album.gain >> album.peak >> members;
      // The member list has no spaces and so arrives as one field: "a,b" becomes the titles a and
      // b.
      std::istringstream names(members);
      for (std::string name; std::getline(names, name, ',');) album.titles.push_back(name);
      if (!fields) reference.error = "unreadable album " + album.name;
      reference.albums.push_back(std::move(album));
    }
  }
  fs::remove_all(dir);
  // A missing expected.tsv ends up here, because the loop above then reads no line. An earlier,
  // more exact error is not overwritten.
  if (reference.titles.empty() && reference.error.empty()) reference.error = "the reference made no titles";
  return reference;
}

}  // namespace velk::testing
