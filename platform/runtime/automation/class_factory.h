#pragma once
// The class factory a module hands out and the four module entry points'
// implementations; the control's library exports them with C linkage and
// forwards here.
#include <cstdint>
#include <memory>

#include "platform/core/guid.h"
#include "platform/core/hresult.h"
#include "platform/runtime/automation/class_registry.h"

namespace lienzo::rt {

// The platform's interface identifiers a class object answers to.
inline constexpr Guid IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");
inline constexpr Guid IID_IClassFactory = MakeGuid("00000001-0000-0000-C000-000000000046");

// Makes objects of one class. Reference counted: it starts with one
// reference for whoever received it, and deletes itself on the last Release.
// While it lives, and while the server is locked, the module cannot unload.
class ClassFactory {
 public:
  explicit ClassFactory(ClassInfo info) : info_(std::move(info)) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

  // A new object; errors as ClassRegistry::CreateObject. The factory keeps
  // its own copy of the class, so unregistering meanwhile does not disturb it.
  std::unique_ptr<OleControl> CreateInstance() const;
  // Keeps the module loaded without an object alive (E_UNEXPECTED for an
  // unlock without a lock).
  HRESULT LockServer(bool lock);

  const ClassInfo& classInfo() const { return info_; }

 private:
  ~ClassFactory() = default;

  ClassInfo info_;
  uint32_t refs_ = 1;
  ObjectCounter alive_;
};

// Owns one reference of a class factory.
struct ReleaseClassFactory {
  void operator()(ClassFactory* f) const {
    if (f) f->Release();
  }
};
using ClassFactoryRef = std::unique_ptr<ClassFactory, ReleaseClassFactory>;

// Registers the class in the process's registry: S_OK, or SELFREG_E_CLASS
// when the class description is incomplete or its name is taken.
HRESULT RegisterServer(const ClassInfo& info);
// S_OK whether or not the class was registered (unregistering is idempotent).
HRESULT UnregisterServer(const Guid& clsid);
// *out = a new ClassFactory (one reference) for a registered class and
// IID_IClassFactory or IID_IUnknown. Otherwise *out = nullptr and
// CLASS_E_CLASSNOTAVAILABLE, E_NOINTERFACE, or E_POINTER for a null `out`.
HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out);
// S_OK when no object, class factory or server lock of the module is alive.
HRESULT CanUnloadNow();

}  // namespace lienzo::rt
