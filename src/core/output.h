// Buffered standard output. Flushed before any read of standard input,
// before anything goes to standard error and before the process ends;
// line-buffered when standard output is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zvr::out {

void Write(std::string_view s);
void Flush();

// Tests and fuzzers collect output in strings instead of descriptors 1
// and 2. Pass nullptr to write to the descriptors again; with a capture of
// standard output and none of standard error, error text is dropped.
void SetCapture(std::string* out, std::string* err = nullptr);

// Writes a message to standard error (after flushing standard output).
void WriteErr(std::string_view s);

}  // namespace zvr::out
