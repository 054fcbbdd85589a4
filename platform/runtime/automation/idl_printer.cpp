// The readable listing of a type library (PrintIdl).
#include <cstdio>
#include <sstream>

#include "platform/core/ascii.h"
#include "platform/runtime/automation/type_library.h"

namespace lienzo::rt {

namespace {

// uuid(...) takes the bare, lower-case form.
std::string UuidText(const Guid& g) {
  // ToString encloses the identifier in one character at each end; the substr cuts both off.
  std::string s = g.ToString();
  s = s.substr(1, s.size() - 2);
  return AsciiLower(s);
}

// Escapes quotes and backslashes so that the text cannot end the IDL string early: say "hi" is
// written as "say \"hi\"".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string Hex(int32_t v) {
  char buf[16];
  // The cast gives %x the unsigned argument it expects, so a negative dispatch id prints as its
  // two's complement: -1 becomes 0xffffffff. That is ten characters and the terminator, which fits
  // the buffer.
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(v));
  return buf;
}

std::string Version(const TypeLibrary& lib) {
  return "version(" + std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion) +
         ")";
}

// One attribute block: "[", one attribute a line, "]".
void Attributes(std::ostream& out, const std::vector<std::string>& attrs, const char* indent) {
  out << indent << "[\n";
  // The comma goes between attributes only; the last line gets none.
  for (size_t i = 0; i < attrs.size(); ++i)
    out << indent << "  " << attrs[i] << (i + 1 < attrs.size() ? ",\n" : "\n");
  out << indent << "]\n";
}

// The star of a by-reference parameter belongs to the type: an optional by-reference I4 named n
// gives "[in, out, optional] long* n", the same by value "[in, optional] long n".
std::string ParamText(const ParamDesc& p) {
  std::string attrs = p.byRef ? "[in, out" : "[in";
  if (p.optional) attrs += ", optional";
  attrs += "] ";
  return attrs + std::string(IdlTypeName(p.type)) + (p.byRef ? "* " : " ") + p.name;
}

// Prints one description in either of two call shapes. A method Foo without parameters and with a
// BStr result reads "HRESULT Foo([out, retval] BSTR* result)" in a dual interface and "BSTR Foo()"
// in a dispinterface.
void Method(std::ostream& out, const MethodDesc& m, bool dispOnly) {
  std::string attrs = "[id(" + Hex(m.dispid) + ")";
  if (m.kind == InvokeKind::PropertyGet) attrs += ", propget";
  if (m.kind == InvokeKind::PropertyPut) attrs += ", propput";
  if (!m.helpstring.empty()) attrs += ", helpstring(" + Quoted(m.helpstring) + ")";
  attrs += "]";
  std::vector<std::string> params;
  for (const auto& p : m.params) params.push_back(ParamText(p));
  std::string returns = "HRESULT";
  if (dispOnly) {
    // A dispinterface lists the value itself as the result.
    returns = std::string(IdlTypeName(m.result));
  } else if (m.result != VarType::Void) {
    // Added after the declared parameters because IDL wants the retval parameter last. A Void
    // result adds nothing and leaves just the HRESULT.
    params.push_back("[out, retval] " + std::string(IdlTypeName(m.result)) + "* result");
  }
  out << "        " << attrs << "\n        " << returns << " " << m.name << "(";
  for (size_t i = 0; i < params.size(); ++i) out << (i ? ", " : "") << params[i];
  out << ");\n";
}

void Enum(std::ostream& out, const TypeLibrary& lib, const EnumDesc& e) {
  out << "    typedef [uuid(" << UuidText(e.uuid) << "), " << Version(lib) << "]\n";
  out << "    enum {\n";
  for (size_t i = 0; i < e.members.size(); ++i) {
    out << "        " << e.members[i].name << " = " << e.members[i].value
        << (i + 1 < e.members.size() ? ",\n" : "\n");
  }
  out << "    } " << e.name << ";\n";
}

void Interface(std::ostream& out, const TypeLibrary& lib, const InterfaceDesc& itf) {
  const bool dispOnly = itf.kind == InterfaceDesc::Kind::DispInterface;
  std::vector<std::string> attrs = {"uuid(" + UuidText(itf.iid) + ")", Version(lib)};
  if (!itf.helpstring.empty()) attrs.push_back("helpstring(" + Quoted(itf.helpstring) + ")");
  if (itf.hidden) attrs.push_back("hidden");
  if (!dispOnly) attrs.push_back("dual");
  if (itf.nonextensible) attrs.push_back("nonextensible");
  if (!dispOnly) attrs.push_back("oleautomation");
  Attributes(out, attrs, "    ");
  if (dispOnly) {
    out << "    dispinterface " << itf.name << " {\n";
    // The dispinterface syntax has both sections. This one stays empty because properties are
    // listed as propget and propput entries under methods.
    out << "        properties:\n";
    out << "        methods:\n";
  } else {
    out << "    interface " << itf.name << " : IDispatch {\n";
  }
  for (const auto& m : itf.methods) Method(out, m, dispOnly);
  out << "    };\n";
}

void CoClass(std::ostream& out, const TypeLibrary& lib, const CoClassDesc& cls) {
  std::vector<std::string> attrs = {"uuid(" + UuidText(cls.clsid) + ")", Version(lib)};
  if (!cls.helpstring.empty()) attrs.push_back("helpstring(" + Quoted(cls.helpstring) + ")");
  if (cls.control) attrs.push_back("control");
  Attributes(out, attrs, "    ");
  out << "    coclass " << cls.name << " {\n";
  for (const auto& impl : cls.interfaces) {
    std::string flags;
    if (impl.isDefault) flags = "default";
    // The separator depends on whether default came first: the results are "default", "source",
    // "default, source", or an empty string, for which the brackets are left out too.
    if (impl.isSource) flags += flags.empty() ? "source" : ", source";
    // The entry holds just a name, so the keyword has to come from the interface's own
    // description. A name the library does not describe gives null and is printed as a plain
    // interface.
    const InterfaceDesc* itf = lib.FindInterface(impl.interfaceName);
    const bool dispOnly = itf && itf->kind == InterfaceDesc::Kind::DispInterface;
    out << "        " << (flags.empty() ? "" : "[" + flags + "] ")
        << (dispOnly ? "dispinterface " : "interface ") << impl.interfaceName << ";\n";
  }
  out << "    };\n";
}

}  // namespace

// Writes the library's attributes, then enums, interfaces and coclasses in that order, so that an
// interface stands in the listing before the coclass that names it.
std::string PrintIdl(const TypeLibrary& lib) {
  std::ostringstream out;
  std::vector<std::string> attrs = {"uuid(" + UuidText(lib.libid) + ")", Version(lib)};
  if (!lib.helpstring.empty()) attrs.push_back("helpstring(" + Quoted(lib.helpstring) + ")");
  Attributes(out, attrs, "");
  out << "library " << lib.name << "\n{\n";
  bool first = true;
  // Puts a blank line before each block but the first. The flag is shared by the three loops, so
  // the spacing stays right when a library has no enums or no interfaces.
  auto separate = [&] {
    if (!first) out << "\n";
    first = false;
  };
  for (const auto& e : lib.enums) {
    separate();
    Enum(out, lib, e);
  }
  for (const auto& itf : lib.interfaces) {
    separate();
    Interface(out, lib, itf);
  }
  for (const auto& cls : lib.coclasses) {
    separate();
    CoClass(out, lib, cls);
  }
  out << "};\n";
  return out.str();
}

}  // namespace lienzo::rt
