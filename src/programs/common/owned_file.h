// An open C stream that closes itself; standard input and output are never closed.
#pragma once

#include <cstdio>
#include <memory>

namespace velk::program {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr && file != stdin && file != stdout) std::fclose(file);
  }
};

using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace velk::program
