/*
 * Gives the process a throwaway folder tree and points the environment at it, then offers plain
 * byte access to files and a way to stop on a failed check. The root path is the shared state:
 * empty means no home yet. The folder getters go through SetUpHome, so they can be called in any
 * order, and the first call does the work.
 */
#include "FuzzHome.h"

#include "QVAssert.h"
#include "QVLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace qvfuzz {
namespace {

std::string& Root() {
  static std::string root;
  return root;
}

void RemoveHome() {
  // The error code overload keeps a failed removal from throwing while the process exits.
  std::error_code ignored;
  if (!Root().empty()) std::filesystem::remove_all(Root(), ignored);
}

std::string MakeFolder(const char* name) {
  const std::string path = Root() + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

const std::string& SetUpHome() {
  if (!Root().empty()) return Root();
  const char* temp = std::getenv("TMPDIR");
  // TMPDIR is read before it is redirected below; unset or empty falls back to /tmp. With
  // TMPDIR=/var/tmp the pattern is /var/tmp/tenarec-fuzz-XXXXXX, and mkdtemp replaces the six X.
  std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                        "/tenarec-fuzz-XXXXXX";
  // mkdtemp writes the final name into its argument, so it needs a writable, NUL-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("cannot make the fuzz home under " + pattern);
  // Must be set before the first MakeFolder, which builds its path from it.
  Root() = buffer.data();
  // Registered after the root string was constructed, so at exit the handler runs before that
  // string is destroyed.
  std::atexit(RemoveHome);

  setenv("HOME", MakeFolder("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", MakeFolder("config").c_str(), 1);
  setenv("XDG_DATA_HOME", MakeFolder("data").c_str(), 1);
  setenv("XDG_STATE_HOME", MakeFolder("state").c_str(), 1);
  setenv("XDG_CACHE_HOME", MakeFolder("cache").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", MakeFolder("documents").c_str(), 1);
  setenv("TMPDIR", MakeFolder("temp").c_str(), 1);
  setenv("TENAREC_SYSTEM_ROOT", MakeFolder("system-root").c_str(), 1);
  setenv("TENAREC_RESOURCES_DIR", MakeFolder("resources").c_str(), 1);
  setenv("TENAREC_ASSETS_DIR", MakeFolder("assets").c_str(), 1);
  MakeFolder("work");

  gQVLogger.LogEnableAtRuntime(false);
  QVSetAssertReportHandler([](const std::string&, const std::string&, int) {});
  return Root();
}

std::string ResourcesFolder() { return SetUpHome() + "/resources"; }
std::string ConfigFolder() { return SetUpHome() + "/config"; }
std::string WorkFolder() { return SetUpHome() + "/work"; }

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path);
  // Zero bytes skip fwrite, so the data pointer is not used and the file is simply left empty.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  // The file is closed even after a short write, and a failing close counts too, because buffered
  // bytes may reach the disk only then.
  if (std::fclose(file) != 0 || !written) Fail("cannot write " + path);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadBytes(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

std::string ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting makes two listings of an unchanged folder equal.
  std::sort(names.begin(), names.end());
  std::ostringstream out;
  for (const std::string& name : names) out << name << ' ';
  return out.str();
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
  std::fflush(stderr);
  // abort runs no exit handlers, so RemoveHome is skipped and the home stays on disk after a
  // failed check.
  std::abort();
}

}  // namespace qvfuzz
