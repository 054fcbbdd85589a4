/*
 * Searches type-library descriptions by name or dispatch id and gives value types their IDL
 * spelling. Searches are linear and return the first match, or null when there is none. The
 * pointers lead into the description's own vectors, so they hold only while those vectors stay
 * alive and unchanged.
 */
#include "platform/runtime/automation/type_library.h"

#include <algorithm>

#include "platform/core/ascii.h"

namespace lienzo::rt {

namespace {

template <typename T>
const T* FindByName(const std::vector<T>& items, std::string_view name) {
  const auto it = std::find_if(items.begin(), items.end(),
                               [&](const T& item) { return NamesEqual(item.name, name); });
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  return EqualsNoCase(a, b);
}

std::string_view IdlTypeName(VarType type) {
  switch (type) {
    case VarType::Void:
      return "void";
    case VarType::I2:
      return "short";
    case VarType::I4:
      return "long";
    case VarType::R4:
      return "float";
    case VarType::Bool:
      return "VARIANT_BOOL";
    case VarType::BStr:
      return "BSTR";
    case VarType::Variant:
      return "VARIANT";
    case VarType::HResult:
      return "HRESULT";
  }
  // Reached only by a value outside the enumerators above. With no default label, compilers can
  // warn when a new VarType lacks a case.
  return "?";
}

int32_t InterfaceDesc::GetIdOfName(std::string_view name) const {
  const MethodDesc* m = FindMethod(name);
  return m ? m->dispid : DISPID_UNKNOWN;
}

const MethodDesc* InterfaceDesc::FindMethod(std::string_view name) const {
  return FindByName(methods, name);
}

const MethodDesc* InterfaceDesc::FindMethod(int32_t dispid) const {
  const auto it = std::find_if(methods.begin(), methods.end(),
                               [&](const MethodDesc& m) { return m.dispid == dispid; });
  return it == methods.end() ? nullptr : &*it;
}

const InterfaceDesc* TypeLibrary::FindInterface(std::string_view n) const {
  return FindByName(interfaces, n);
}

const CoClassDesc* TypeLibrary::FindCoClass(std::string_view n) const {
  return FindByName(coclasses, n);
}

const EnumDesc* TypeLibrary::FindEnum(std::string_view n) const {
  return FindByName(enums, n);
}

const InterfaceDesc* TypeLibrary::DefaultInterface(const CoClassDesc& cls) const {
  for (const auto& impl : cls.interfaces) {
    // Source interfaces are the ones a class calls out on, so an entry marked both default and
    // source is passed over. The first remaining default decides, and the result is still null if
    // the library has no interface of that name.
    if (impl.isDefault && !impl.isSource) return FindInterface(impl.interfaceName);
  }
  return nullptr;
}

}  // namespace lienzo::rt
