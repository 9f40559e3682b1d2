// Buffered standard output. Flushed before any read of standard input,
// before anything goes to standard error and before the process ends;
// line-buffered when standard output is a terminal.
//
// Nothing printed is lost or misreported: SIGINT, SIGTERM and SIGHUP write
// what is buffered before the process dies by that signal (as much as the
// reader takes: a reader that stops taking it does not keep the process
// alive); when standard output's reader has gone the process dies by
// SIGPIPE (unless SIGPIPE was ignored at start: then that is a failure as
// below); any other failure to write standard output is reported on
// standard error and ends the run with status 2.
#pragma once

#include <string>
#include <string_view>

namespace zvr::out {

// Called once at start: installs the signal handlers (a signal ignored at
// start stays ignored) and keeps descriptors 0 to 2 taken, so that no file
// the program opens lands on a closed standard descriptor.
void Init();

void Write(std::string_view s);

// A file the signal handlers remove before the process dies by SIGINT,
// SIGTERM, SIGHUP or SIGPIPE: `name` in the folder open as `dirFd`. One at
// a time; a dirFd of -1 forgets it. The cache writer's new file, which is
// of no use once its run has ended, so an interrupted run leaves none.
void RemoveOnSignal(int dirFd, const char* name);

// Writes what is buffered. When standard output cannot be written it
// prints one line naming the error on standard error and throws
// an ErrorReport of status 2; later output is dropped.
void Flush();

// The last flush before the process ends: never throws; false when any
// output was lost.
bool Finish();

// Tests and fuzzers collect output in strings instead of descriptors 1
// and 2. Pass nullptr to write to the descriptors again; with a capture of
// standard output and none of standard error, error text is dropped.
void SetCapture(std::string* out, std::string* err = nullptr);

// Writes a message to standard error (after flushing standard output; a
// failure of that flush is reported first and remembered for Finish).
// A failure to write standard error itself is ignored.
void WriteErr(std::string_view s);

}  // namespace zvr::out
