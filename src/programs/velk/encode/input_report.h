// Where the PCM readers send their messages. Every message names the input by its base name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velk::encode {

// Receives each message with its level: 1 for errors and warnings, 0 for a message that is
// printed whatever the verbosity (the caller's levelled print decides).
using MessageSink = std::function<void(int level, std::string_view text)>;

// The text after the last "/" of the name or, when it has none, after its last "\".
std::string_view input_base_name(std::string_view path);

class InputReport {
 public:
  // Without a sink the messages go to standard error.
  InputReport(std::string_view input_name, MessageSink sink);

  const std::string& base_name() const { return base_name_; }

  // printf-style; the callers pass base_name() for the leading "%s".
  void print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The input holds less than its header announced: it is damaged and must stay.
  void note_input_short() { input_short_ = true; }
  bool input_short() const { return input_short_; }
  // The input holds sound data that was passed over (a second data chunk): it must stay.
  void note_input_unread() { input_unread_ = true; }
  bool input_unread() const { return input_unread_; }

 private:
  std::string base_name_;
  MessageSink sink_;
  bool input_short_ = false;
  bool input_unread_ = false;
};

}  // namespace velk::encode
