// The files the interactive session reads and writes itself: a script for
// .load, a script for .save, and the history kept across sessions.
#pragma once

#include <sys/types.h>

#include <string>

namespace zvr::repl {

// The whole text of a regular file (anything else, a FIFO or a device, is
// refused without blocking). False with `error` set on failure.
bool LoadText(const std::string& path, std::string& text, std::string& error);

// Replaces `path` with a new file holding `text`: written beside it under
// another name and renamed over it, so a failure leaves the old file whole
// and a link at `path` is replaced, never written through. The new file
// gets `mode` less `umask`. False with `error` set on failure.
bool SaveText(const std::string& path, const std::string& text, mode_t mode, mode_t umask, std::string& error);

// Where the history lives: $XDG_STATE_HOME/zivran/history, or
// ~/.local/state/zivran/history; "" when neither variable gives a place.
std::string HistoryPath();

// Creates the directories above `path` that are missing (mode 0700).
bool MakeParents(const std::string& path);

}  // namespace zvr::repl
