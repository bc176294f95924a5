// An output file that exists under its own name only once it is complete. A regular file is
// written under a fresh temporary name in the same folder and renamed to its final name at
// the end, so that a failed or interrupted run never leaves a partial file that looks real,
// and an existing file given with -f is replaced only by a finished one. Without leave to
// replace, the final name is taken only while it is free: a file another program created
// there meanwhile stays. A device or a pipe named as the output is written directly, and never
// removed.
#pragma once

#include <optional>
#include <string>

namespace velk::program {

// What commit() does with a file found under the final name.
enum class Existing : bool { KEEP, REPLACE };

class OutputFile {
 public:
  // Creates the temporary file (exclusively, so nothing that exists is ever written through)
  // or, for a device or pipe, only decides to write it directly. Nothing when the temporary
  // file cannot be created; errno tells why.
  static std::optional<OutputFile> create(const std::string& final_name, Existing existing = Existing::REPLACE);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless committed

  // The name to open and write: the temporary file, or the final name when written directly.
  const std::string& path() const { return path_; }
  const std::string& final_name() const { return final_name_; }
  bool written_directly() const { return path_ == final_name_; }

  // Moves the finished file to its final name. False, with errno, when the rename fails (EEXIST
  // for a name taken that is to be kept); the temporary file is then removed.
  [[nodiscard]] bool commit();
  // Removes the temporary file; a direct output is left alone.
  void discard();

 private:
  OutputFile(std::string final_name, std::string path, Existing existing);

  std::string final_name_;
  std::string path_;
  Existing existing_ = Existing::REPLACE;
  bool pending_ = false;  // a temporary file of ours exists
};

// "ERROR: output file NAME already exists, use -f to override" at level 1.
void report_output_exists(const std::string& name);

}  // namespace velk::program
