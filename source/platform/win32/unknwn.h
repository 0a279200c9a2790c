// The root of COM objects as the layers that model COM libraries share it: objects are held
// by QVComPtr (COM's reference count), and QueryInterface asks an object for another of its
// interfaces, answering null when it has none.
#pragma once

#include <memory>
#include <typeinfo>

struct IUnknown {
  virtual ~IUnknown() = default;
  // Whether an object of a class that implements `iface` offers it; objects that tests
  // configure without an interface answer false.
  virtual bool OffersInterface(const std::type_info& /*iface*/) const { return true; }
};

template <class T>
using QVComPtr = std::shared_ptr<T>;

template <class T, class U>
QVComPtr<T> QueryInterface(const QVComPtr<U>& object) {
  QVComPtr<T> result = std::dynamic_pointer_cast<T>(object);
  if (result && !std::dynamic_pointer_cast<IUnknown>(object)->OffersInterface(typeid(T))) {
    return nullptr;
  }
  return result;
}
