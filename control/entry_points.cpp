// The module's four entry points, exported with C linkage. They only forward
// to the run time's registry and class factory; what is registered is the
// control class of ControlClassInfo().
#include "control/entry_points.h"

#include "control/vivorazizi_vudaza.h"
#include "platform/runtime/automation/class_factory.h"

extern "C" {

LIENZO_EXPORT int32_t DllRegisterServer() {
  return lienzo::rt::RegisterServer(lienzo::ControlClassInfo());
}

LIENZO_EXPORT int32_t DllUnregisterServer() {
  return lienzo::rt::UnregisterServer(lienzo::kClsidVivoraziziVudaza);
}

LIENZO_EXPORT int32_t DllGetClassObject(const lienzo::rt::Guid* clsid, const lienzo::rt::Guid* iid,
                                        void** out) {
  if (out == nullptr) return lienzo::rt::E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || iid == nullptr) return lienzo::rt::E_INVALIDARG;
  return lienzo::rt::GetClassObject(*clsid, *iid, out);
}

LIENZO_EXPORT int32_t DllCanUnloadNow() {
  return lienzo::rt::CanUnloadNow();
}

}  // extern "C"
