#pragma once
// The module entry points of liblienzo.so, with C linkage so a host can find
// them with dlsym. Results are HRESULTs (0 S_OK).
#include <cstdint>

#include "platform/core/guid.h"

#define LIENZO_EXPORT __attribute__((visibility("default")))

extern "C" {

// Registers the control class (in this process's registry).
LIENZO_EXPORT int32_t DllRegisterServer();
LIENZO_EXPORT int32_t DllUnregisterServer();
// *out = a class factory (rt::ClassFactory, one reference) for the class.
LIENZO_EXPORT int32_t DllGetClassObject(const lienzo::rt::Guid* clsid, const lienzo::rt::Guid* iid,
                                        void** out);
// 0 (S_OK) when no object, factory or lock of the module is alive.
LIENZO_EXPORT int32_t DllCanUnloadNow();

}  // extern "C"
