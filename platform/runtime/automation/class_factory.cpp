/*
 * Hands out class factories and tracks whether the module may unload. GetClassObject copies a
 * registered class into a new factory, which then creates objects from that copy without going
 * back to the registry. CanUnloadNow combines the lock count kept here with the live-object count,
 * in which a factory counts too.
 */
#include "platform/runtime/automation/class_factory.h"

#include <atomic>
#include <new>

#include "platform/core/error.h"
#include "platform/runtime/automation/ole_control.h"

namespace lienzo::rt {

namespace {

std::atomic<int64_t> g_serverLocks{0};

}  // namespace

uint32_t ClassFactory::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

std::unique_ptr<OleControl> ClassFactory::CreateInstance() const {
  return CreateFromClass(info_);
}

HRESULT ClassFactory::LockServer(bool lock) {
  if (lock) {
    g_serverLocks.fetch_add(1);
    return S_OK;
  }
  int64_t current = g_serverLocks.load();
  // A failed exchange reloads current, so the check runs again on each attempt and the count never
  // drops below zero: of two unlocks racing on a count of 1, one gets S_OK and the other
  // E_UNEXPECTED.
  do {
    if (current <= 0) return E_UNEXPECTED;
  } while (!g_serverLocks.compare_exchange_weak(current, current - 1));
  return S_OK;
}

HRESULT RegisterServer(const ClassInfo& info) {
  try {
    ClassRegistry::Instance().Register(info);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

HRESULT UnregisterServer(const Guid& clsid) {
  ClassRegistry::Instance().Unregister(clsid);
  return S_OK;
}

HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    auto info = ClassRegistry::Instance().Find(clsid);
    if (!info) return CLASS_E_CLASSNOTAVAILABLE;
    // Checked after the lookup, so an unregistered class reports CLASS_E_CLASSNOTAVAILABLE
    // whatever iid was asked for.
    if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
    *out = new ClassFactory(std::move(*info));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CanUnloadNow() {
  return ObjectCounter::Live() == 0 && g_serverLocks.load() == 0 ? S_OK : S_FALSE;
}

}  // namespace lienzo::rt
