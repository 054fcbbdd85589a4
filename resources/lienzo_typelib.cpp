/*
 * Describes the library's types as data: one enum, a dual interface with the control's methods, an
 * event interface and the class that ties the two together. BuildLienzo fills the description
 * once, on first use, and both accessors hand out references into that single constant object,
 * which stay valid until static objects are destroyed.
 */
#include "resources/lienzo_typelib.h"

namespace lienzo {

using rt::CoClassDesc;
using rt::EnumDesc;
using rt::InterfaceDesc;
using rt::InvokeKind;
using rt::TypeLibrary;
using rt::VarType;

namespace {

TypeLibrary BuildLienzo() {
  TypeLibrary lib;
  lib.name = "Lienzo";
  lib.helpstring = "Lienzo";
  lib.libid = kLibidLienzo;
  lib.majorVersion = 1;
  lib.minorVersion = 0;

  lib.enums.push_back(EnumDesc{"rotation",
                               kGuidRotation,
                               {{"Horizontal_flip", 0},
                                {"Vertical_flip", 1},
                                {"rotation_180", 2},
                                {"rotation_90", 3},
                                {"rotation_270", 4}}});

  InterfaceDesc dual;
  dual.name = "_VivoraziziVudaza";
  dual.iid = kIidVivoraziziVudaza;
  dual.kind = InterfaceDesc::Kind::Dual;
  dual.hidden = true;
  dual.nonextensible = true;
  // The argument "tipo" of rotate is declared as a string, not as a value of the rotation enum
  // above.
  dual.methods = {
      {"rotate",
       kDispidRotate,
       InvokeKind::Method,
       {{"tipo", VarType::BStr, true, false}},
       VarType::Void,
       ""},
      {"upload", kDispidUpload, InvokeKind::Method, {}, VarType::Void, ""},
      {"getFile", kDispidGetFile, InvokeKind::Method, {}, VarType::BStr, ""},
      {"mostrarFoto",
       kDispidMostrarFoto,
       InvokeKind::Method,
       {{"archivo", VarType::BStr, true, false}},
       VarType::Void,
       ""},
      {"uploadAsShown", kDispidUploadAsShown, InvokeKind::Method, {}, VarType::Void, ""},
  };
  lib.interfaces.push_back(std::move(dual));

  // No methods are added, so the event interface is declared empty.
  InterfaceDesc events;
  events.name = "__VivoraziziVudaza";
  events.iid = kDiidVivoraziziVudazaEvents;
  events.kind = InterfaceDesc::Kind::DispInterface;
  events.hidden = true;
  events.nonextensible = true;
  lib.interfaces.push_back(std::move(events));

  CoClassDesc cls;
  cls.name = "VivoraziziVudaza";
  cls.clsid = kClsidVivoraziziVudaza;
  cls.control = true;
  // These names repeat the ones set on dual and events above, so a rename has to change both
  // places.
  cls.interfaces = {{"_VivoraziziVudaza", true, false}, {"__VivoraziziVudaza", true, true}};
  lib.coclasses.push_back(std::move(cls));
  return lib;
}

}  // namespace

const TypeLibrary& LienzoTypeLibrary() {
  static const TypeLibrary lib = BuildLienzo();
  return lib;
}

const InterfaceDesc& VivoraziziVudazaInterface() {
  // The lookup goes by name, so this string must stay equal to dual.name in BuildLienzo.
  static const InterfaceDesc& itf = *LienzoTypeLibrary().FindInterface("_VivoraziziVudaza");
  return itf;
}

}  // namespace lienzo
