/*
 * Keeps one process-wide map from names to movie factories, and a load finds its factory by the
 * end of its path. Names and paths get forward slashes before they meet, and one mutex guards the
 * map.
 */
#include "QVSWFMovie.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, QVSWFMovieFactory> factories;
};

Registry& GetRegistry() {
  // Built at the first call, so code running during static initialization can already register.
  static Registry registry;
  return registry;
}

std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

bool EndsAtFolderBoundary(const std::string& path, const std::string& name) {
  if (name.empty() || path.size() < name.size() ||
      path.compare(path.size() - name.size(), name.size(), name) != 0) {
    return false;
  }
  // Equal sizes are tested first, or the index would wrap below zero. "x/a.swf" matches "a.swf";
  // "xa.swf" does not.
  return path.size() == name.size() || path[path.size() - name.size() - 1] == '/';
}

}  // namespace

QVSWFMovie::~QVSWFMovie() = default;

void QVSWFMovie::Start(QVSWFPlayer&) {}

void QVSWFMovieRegistry::Register(const std::string& name, QVSWFMovieFactory factory) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.factories[WithSlashes(name)] = std::move(factory);
}

void QVSWFMovieRegistry::Unregister(const std::string& name) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.factories.erase(WithSlashes(name));
}

QVSWFMovieFactory QVSWFMovieRegistry::Find(const std::string& path) {
  const std::string loaded = WithSlashes(path);
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Names are tried in sorted order: for "ui/b.swf", "b.swf" wins over "ui/b.swf".
  for (const auto& [name, factory] : registry.factories) {
    if (EndsAtFolderBoundary(loaded, name)) {
      // A copy, usable after the lock is released.
      return factory;
    }
  }
  return {};
}

void QVSWFMovieRegistry::Clear() {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.factories.clear();
}
