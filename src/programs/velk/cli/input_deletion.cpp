/*
 * Settles each input as its file finishes: it is unlinked, kept with a message, or held in
 * waiting_ until a later output has taken its last samples. file_done first settles the inputs
 * already waiting, then judges the new one, and run_done reports those left over as kept. Files
 * must therefore be reported in the order they were handled. There is no locking here; handle_file
 * holds the run's mutex around file_done.
 */
#include "cli/input_deletion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "format/allocation.h"
#include "common/console.h"

namespace velk::cli {

using program::file_message;
using program::MessageKind;

namespace {

// Removes the input, unless its name now leads to another file than the one read.
void delete_input(const DoneInput& input) {
  const std::string_view base = program::base_name_of(input.name);
  const std::optional<program::FileIdentity> now = program::identity_of(input.name);
  // An input whose identity was not recorded, or whose name can no longer be looked up, is kept as
  // well.
  if (!input.read || !now || *now != *input.read) {
    file_message(MessageKind::INFO, base, ": input file kept: the name no longer leads to the file that was read\n");
    return;
  }
  if (::unlink(input.name.c_str()) != 0) {
    file_message(MessageKind::WARNING, base, ": can't delete the input file: %s\n", std::strerror(errno));
  }
}

// After an excerpt: "encoded" or "decoded" only part.
void note_input_kept(const std::string& input_name, const char* done) {
  file_message(MessageKind::INFO, program::base_name_of(input_name), ": input file kept: only part of it was %s\n",
               done);
}

void note_input_unread(const std::string& input_name) {
  file_message(MessageKind::INFO, program::base_name_of(input_name), ": input file kept: not all of it was read\n");
}

}  // namespace

void InputDeletions::release_waiting() {
  for (const DoneInput& waiting : waiting_) delete_input(waiting);
  waiting_.clear();
}

void InputDeletions::keep_waiting(std::string_view reason) {
  // The reason is a view that need not end in a null, so its length is passed along.
  for (const DoneInput& waiting : waiting_) {
    file_message(MessageKind::INFO, program::base_name_of(waiting.name), ": input file kept: %.*s\n",
                 static_cast<int>(reason.size()), reason.data());
  }
  waiting_.clear();
}

void InputDeletions::file_done(const DoneInput& input) {
  if (!wanted_) return;
  // A failed file keeps its own input too, because this branch returns before any deletion.
  if (!input.succeeded) {
    // Its output, which was to hold their last samples, is not there.
    std::string reason;
    (void)allocating([&] {  // the line goes without the name then
      reason = "its last samples were carried to " + std::string(program::base_name_of(input.name)) + ", which failed";
    });
    keep_waiting(reason);
    return;
  }
  // If A waits and B could not take A's samples either, A stays waiting and B may join it; both go
  // once C succeeds.
  if (!input.carry_in_kept) release_waiting();
  if (input.name == "-") return;
  if (input.excerpt) {
    note_input_kept(input.name, input.done);
    return;
  }
  if (input.not_all_read) {
    note_input_unread(input.name);
    return;
  }
  // Kept without a message.
  if (!input.deletable) return;
  if (!input.carries_on) {
    delete_input(input);
  } else if (!allocating([&] { waiting_.push_back(input); })) {
    file_message(MessageKind::INFO, program::base_name_of(input.name), ": input file kept: out of memory\n");
  }
}

// With deletion not wanted nothing ever waits, so this prints nothing.
void InputDeletions::run_done() { keep_waiting("its last samples were carried to no output"); }

}  // namespace velk::cli
