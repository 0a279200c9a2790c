// A shared pointer with a separately allocated count. A default-constructed one already
// owns a count of 1 and no object. Copies share the count; the last release deletes the
// object and the count. The count is atomic: filters on different threads share one.
#pragma once

#include <atomic>
#include <cstdint>

template <class T>
class QVRefcountedPtr {
 public:
  QVRefcountedPtr() : m_count(new std::atomic<int32_t>(1)), m_object(nullptr) {}
  explicit QVRefcountedPtr(T* object) : m_count(new std::atomic<int32_t>(1)), m_object(object) {}
  QVRefcountedPtr(const QVRefcountedPtr& other) : m_count(other.m_count), m_object(other.m_object) {
    m_count->fetch_add(1);
  }
  // Takes the other's share before giving up its own, so assigning a pointer to itself
  // (or to a copy of itself) never deletes the object.
  QVRefcountedPtr& operator=(const QVRefcountedPtr& other) {
    other.m_count->fetch_add(1);
    Release();
    m_count = other.m_count;
    m_object = other.m_object;
    return *this;
  }
  ~QVRefcountedPtr() { Release(); }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  bool IsNull() const { return m_object == nullptr; }
  int32_t GetRefCount() const { return m_count->load(); }

 private:
  void Release() {
    if (m_count->fetch_sub(1) == 1) {
      delete m_object;
      delete m_count;
    }
  }

  std::atomic<int32_t>* m_count;
  T* m_object;
};
