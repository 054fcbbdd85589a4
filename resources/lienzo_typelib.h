#pragma once
// The identity of the Lienzo library and its one class, and the library's
// description as data: the control's own values, in the control's namespace.
#include <cstdint>

#include "platform/core/guid.h"
#include "platform/runtime/automation/class_registry.h"
#include "platform/runtime/automation/type_library.h"

namespace lienzo {

// Identifiers of our own, made for this library.
inline constexpr rt::Guid kLibidLienzo = rt::MakeGuid("0d1a7f4b-4808-426c-a4bf-26afbd1fda54");
inline constexpr rt::Guid kClsidVivoraziziVudaza =
    rt::MakeGuid("e24f377c-48c2-4471-8199-30dd30ce8f91");
inline constexpr rt::Guid kIidVivoraziziVudaza =
    rt::MakeGuid("e94ff74f-128e-4b5d-a807-dbb35ddb48f1");
inline constexpr rt::Guid kDiidVivoraziziVudazaEvents =
    rt::MakeGuid("0a9c0005-1a3d-45a0-be78-778861f57a3e");
inline constexpr rt::Guid kGuidRotation = rt::MakeGuid("a7e5fe89-a76a-4257-9f1b-905c13dca523");

inline constexpr const char* kVivoraziziVudazaProgId = "Lienzo.VivoraziziVudaza";

// A windowed control's usual status.
inline constexpr uint32_t kVivoraziziVudazaMiscStatus =
    rt::OLEMISC_RECOMPOSEONRESIZE | rt::OLEMISC_CANTLINKINSIDE | rt::OLEMISC_INSIDEOUT |
    rt::OLEMISC_ACTIVATEWHENVISIBLE | rt::OLEMISC_SETCLIENTSITEFIRST;
static_assert(kVivoraziziVudazaMiscStatus == 0x20191);

// Dispatch ids of _VivoraziziVudaza.
inline constexpr int32_t kDispidRotate = 0x60030001;
inline constexpr int32_t kDispidUpload = 0x6003000a;
inline constexpr int32_t kDispidGetFile = 0x6003000d;
inline constexpr int32_t kDispidMostrarFoto = 0x6003000e;
inline constexpr int32_t kDispidUploadAsShown = 0x6003000f;

// The library "Lienzo": the enumeration rotation, the dual default interface
// _VivoraziziVudaza, the event interface __VivoraziziVudaza (no events) and
// the control class VivoraziziVudaza.
const rt::TypeLibrary& LienzoTypeLibrary();

// _VivoraziziVudaza of LienzoTypeLibrary(), for name lookups.
const rt::InterfaceDesc& VivoraziziVudazaInterface();

}  // namespace lienzo
