// What every fuzz target shares: a temporary home of its own for the process (HOME, the XDG
// folders, the system root, resources and assets), files written and read back byte for
// byte, and quiet assertion reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz {

// Makes the home (once per process) and points the environment at it; removed at exit.
// Assertion reports are dropped: a damaged file reaches the loaders' reported failures
// millions of times, and what counts here is that the process survives them.
const std::string& SetUpHome();
// Folders inside the home.
std::string ResourcesFolder();
std::string ConfigFolder();
std::string WorkFolder();

// Writes the bytes to the file (replacing it) with the C library, not the project's streams.
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);
void WriteBytes(const std::string& path, const std::string& bytes);
// The whole file; "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);
// The names in a folder, sorted.
std::string ListFolder(const std::string& folder);

// Ends the process with the message (libFuzzer keeps the input that led here).
[[noreturn]] void Fail(const std::string& message);

}  // namespace qvfuzz
