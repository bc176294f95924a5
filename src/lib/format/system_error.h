// The system's reason for a failed file operation, as the file layers keep it for their
// messages.
#pragma once

#include <cerrno>
#include <cstring>

namespace velk {

// Keeps the first reason of a run: errno right after the call that failed (0 when the system
// gave none).
inline void note_system_error(int& kept) {
  if (kept == 0) kept = errno;
}

// The text of a kept reason, "" for none.
inline const char* system_error_text(int error) { return error == 0 ? "" : std::strerror(error); }

}  // namespace velk
