#pragma once
// A type library as data: the classes, interfaces and enumerations a library
// publishes, the lookups a dispatch implementation needs (names to ids, without
// regard to letter case), and a readable IDL-like listing of the whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/guid.h"
#include "platform/runtime/automation/dispatch.h"

namespace lienzo::rt {

// The automation types a published member can use.
enum class VarType { Void, I2, I4, R4, Bool, BStr, Variant, HResult };
// IDL spelling ("short", "long", "float", "VARIANT_BOOL", "BSTR", "VARIANT", ...).
std::string_view IdlTypeName(VarType type);

struct ParamDesc {
  std::string name;
  VarType type = VarType::Variant;
  bool byRef = false;  // passed by reference: [in, out] T*
  bool optional = false;
};

struct MethodDesc {
  std::string name;
  int32_t dispid = DISPID_UNKNOWN;
  InvokeKind kind = InvokeKind::Method;
  std::vector<ParamDesc> params;
  VarType result = VarType::Void;  // Void: no return value
  std::string helpstring;
};

struct InterfaceDesc {
  enum class Kind {
    Dual,          // vtable and dispatch: interface X : IDispatch
    DispInterface  // dispatch only (event interfaces)
  };
  std::string name;
  Guid iid;
  Kind kind = Kind::Dual;
  bool hidden = false;
  bool nonextensible = false;
  std::string helpstring;
  std::vector<MethodDesc> methods;

  // Case-insensitive (ASCII letters); DISPID_UNKNOWN for a name it lacks.
  int32_t GetIdOfName(std::string_view name) const;
  const MethodDesc* FindMethod(std::string_view name) const;  // case-insensitive
  const MethodDesc* FindMethod(int32_t dispid) const;
};

struct CoClassDesc {
  struct Implemented {
    std::string interfaceName;  // an interface of the same library
    bool isDefault = false;
    bool isSource = false;  // the events the class raises
  };
  std::string name;
  Guid clsid;
  bool control = false;  // an embeddable control
  std::string helpstring;
  std::vector<Implemented> interfaces;
};

struct EnumDesc {
  struct Member {
    std::string name;
    int32_t value = 0;
  };
  std::string name;
  Guid uuid;
  std::vector<Member> members;
};

struct TypeLibrary {
  std::string name;
  std::string helpstring;
  Guid libid;
  uint16_t majorVersion = 1;
  uint16_t minorVersion = 0;
  std::vector<EnumDesc> enums;
  std::vector<InterfaceDesc> interfaces;
  std::vector<CoClassDesc> coclasses;

  // Case-insensitive, as type names are in automation; null when absent.
  const InterfaceDesc* FindInterface(std::string_view name) const;
  const CoClassDesc* FindCoClass(std::string_view name) const;
  const EnumDesc* FindEnum(std::string_view name) const;
  // The interface a class declares [default] and not [source]; null when none.
  const InterfaceDesc* DefaultInterface(const CoClassDesc& cls) const;
};

// ASCII case-insensitive equality, the rule of every name lookup here.
bool NamesEqual(std::string_view a, std::string_view b);

// The library as readable IDL-like text: enumerations, interfaces, then
// classes, in the order the library lists them; dispatch ids in hexadecimal.
std::string PrintIdl(const TypeLibrary& lib);

}  // namespace lienzo::rt
