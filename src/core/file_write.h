// How write() and append() change a file so that a failure (a full disk, a
// quota) loses nothing: an existing file is left exactly as it was, an
// append is cut back to the old length, and a new file is removed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace zvr {

// What failed and the system's reason; `what` names the step ("open",
// "write", "chmod", "close").
struct FileFailure {
  const char* what;
  int err;
};

struct WriteMode {
  mode_t perms = 0;    // the permission bits the script gave
  bool given = false;  // without them: 0666 less the umask for a new file
  mode_t umask = 0;    // the process's file-creation mask, read once by the host
};

// Replaces the text of `path` with `data`. A link the user made is written
// through to its target (one to a missing file creates the target). An
// existing file keeps its inode, owner, hard links and (unless `mode`
// gives permissions) its mode: the room for the new text is reserved
// before anything is written, the part past the old end is written first
// and cut back if that fails, and only then is the old part overwritten in
// place. A new file is created with its final permissions in one step and
// removed when its text cannot be written. A pipe or device is written
// as it comes.
std::optional<FileFailure> WriteFileText(const std::string& path, std::string_view data, const WriteMode& mode);

// Adds `data` to the end of the existing file `path`. Nullopt on success;
// `missing` is set (and nothing is written) when the file cannot be
// opened. A failed write is cut back to the old length.
std::optional<FileFailure> AppendFileText(const std::string& path, std::string_view data, bool& missing);

}  // namespace zvr
