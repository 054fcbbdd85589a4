/*
 * Checks the GUID text format, the contents of the Lienzo type library and its printed IDL. The
 * library description is read through lookups by name and by id, then PrintIdl turns the same
 * description into text that is compared line by line. A small library built by hand covers
 * quoting, properties and optional parameters. Names, ids and enum values are pinned as literals,
 * so a change to the published interface shows up here.
 */
#include "platform/runtime/automation/type_library.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "resources/lienzo_typelib.h"

namespace lienzo::rt {
namespace {

TEST(Guid, ParsesTheUsualFormsAndRejectsOthers) {
  const Guid expected = MakeGuid("0d1a7f4b-4808-426c-a4bf-26afbd1fda54");
  // The first three groups are read as whole numbers. The last two form one run of eight bytes in
  // the order written, from a4 to 54.
  EXPECT_EQ(expected.data1, 0x0d1a7f4bu);
  EXPECT_EQ(expected.data2, 0x4808);
  EXPECT_EQ(expected.data3, 0x426c);
  EXPECT_EQ(expected.data4[0], 0xa4);
  EXPECT_EQ(expected.data4[7], 0x54);
  // The printed form has braces and capitals, so parsing it back covers both; the next line tries
  // capitals without braces.
  EXPECT_EQ(expected.ToString(), "{0D1A7F4B-4808-426C-A4BF-26AFBD1FDA54}");
  EXPECT_EQ(Guid::Parse(expected.ToString()), expected);
  EXPECT_EQ(Guid::Parse("0D1A7F4B-4808-426C-A4BF-26AFBD1FDA54"), expected);
  // In turn: empty, a brace left open, one digit short, a wrong separator, a digit that isn't
  // hexadecimal, and parentheses in place of braces.
  for (const char* bad :
       {"", "{0d1a7f4b-4808-426c-a4bf-26afbd1fda54", "0d1a7f4b-4808-426c-a4bf-26afbd1fda5",
        "0d1a7f4b+4808-426c-a4bf-26afbd1fda54", "0d1a7f4b-4808-426c-a4bf-26afbd1fda5g",
        "(0d1a7f4b-4808-426c-a4bf-26afbd1fda54)"}) {
    EXPECT_FALSE(Guid::Parse(bad).has_value()) << bad;
  }
}

TEST(LienzoLibrary, IdentityAndStructure) {
  const TypeLibrary& lib = LienzoTypeLibrary();
  EXPECT_EQ(lib.name, "Lienzo");
  EXPECT_EQ(lib.helpstring, "Lienzo");

  // A set drops duplicates, so five entries are left only if no two ids are equal. The count after
  // it makes sure that none was left at its default value.
  const std::set<Guid> ids = {lib.libid, kClsidVivoraziziVudaza, kIidVivoraziziVudaza,
                              kDiidVivoraziziVudazaEvents, kGuidRotation};
  EXPECT_EQ(ids.size(), 5u) << "every identifier is distinct";
  EXPECT_EQ(ids.count(Guid{}), 0u);

  ASSERT_EQ(lib.coclasses.size(), 1u);
  const CoClassDesc* cls = lib.FindCoClass("vivoraziziVUDAZA");
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->control);
  EXPECT_EQ(cls->clsid, kClsidVivoraziziVudaza);
  // The coclass refers to its default interface, and the library resolves it; the name has one
  // leading underscore, that of the event interface two.
  const InterfaceDesc* def = lib.DefaultInterface(*cls);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->name, "_VivoraziziVudaza");
  EXPECT_EQ(def->kind, InterfaceDesc::Kind::Dual);
  EXPECT_TRUE(def->hidden);

  const InterfaceDesc* events = lib.FindInterface("__VivoraziziVudaza");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->kind, InterfaceDesc::Kind::DispInterface);
  EXPECT_TRUE(events->methods.empty());

  const EnumDesc* rotation = lib.FindEnum("rotation");
  ASSERT_NE(rotation, nullptr);
  // Compared position by position, so the order of the members is fixed along with their values.
  // The size check comes first to keep the index in range.
  const std::pair<const char*, int32_t> members[] = {{"Horizontal_flip", 0},
                                                     {"Vertical_flip", 1},
                                                     {"rotation_180", 2},
                                                     {"rotation_90", 3},
                                                     {"rotation_270", 4}};
  ASSERT_EQ(rotation->members.size(), std::size(members));
  for (size_t i = 0; i < std::size(members); ++i) {
    EXPECT_EQ(rotation->members[i].name, members[i].first);
    EXPECT_EQ(rotation->members[i].value, members[i].second);
  }
}

TEST(LienzoLibrary, MethodsByNameWithoutRegardToCaseAndById) {
  struct Case {
    const char* name;
    int32_t dispid;
  };
  // A name must match as a whole, apart from letter case. A trailing space, the beginnings "rotat"
  // and "uploadAs", the empty name and the enum's name "rotation" all give DISPID_UNKNOWN.
  const Case cases[] = {
      {"rotate", 0x60030001},           {"ROTATE", 0x60030001},
      {"upload", 0x6003000a},           {"Upload", 0x6003000a},
      {"getFile", 0x6003000d},          {"GETFILE", 0x6003000d},
      {"mostrarFoto", 0x6003000e},      {"mostrarfoto", 0x6003000e},
      {"mostrarFoto ", DISPID_UNKNOWN}, {"rotat", DISPID_UNKNOWN},
      {"rotation", DISPID_UNKNOWN},     {"", DISPID_UNKNOWN},
      {"uploadAsShown", 0x6003000f},    {"UPLOADASSHOWN", 0x6003000f},
      {"uploadAs", DISPID_UNKNOWN},
  };
  const InterfaceDesc& itf = VivoraziziVudazaInterface();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itf.GetIdOfName(c.name), c.dispid);
    if (c.dispid != DISPID_UNKNOWN) {
      // Goes back from the id to the method. Its name may differ from the one asked for in letter
      // case, hence NamesEqual.
      const MethodDesc* m = itf.FindMethod(c.dispid);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(NamesEqual(m->name, c.name));
    }
  }
  // The ids have gaps: this one directly follows that of rotate but belongs to no method, so the
  // lookup returns null.
  EXPECT_EQ(itf.FindMethod(0x60030002), nullptr);

  // The two text parameters go by reference; getFile alone returns a value.
  EXPECT_TRUE(itf.FindMethod("rotate")->params.at(0).byRef);
  EXPECT_TRUE(itf.FindMethod("mostrarFoto")->params.at(0).byRef);
  EXPECT_EQ(itf.FindMethod("getFile")->result, VarType::BStr);
  EXPECT_EQ(itf.FindMethod("upload")->result, VarType::Void);
  EXPECT_EQ(itf.FindMethod("uploadAsShown")->result, VarType::Void);
  EXPECT_TRUE(itf.FindMethod("uploadAsShown")->params.empty());
}

// Splits at line feeds and drops them. Blank lines stay as empty strings, and a line feed at the
// very end adds no extra line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PrintIdl, ListsTheLibraryInOrder) {
  const std::vector<std::string> lines = Lines(PrintIdl(LienzoTypeLibrary()));
  // Key lines, exactly, in the order they must appear.
  const char* expected[] = {
      "  uuid(0d1a7f4b-4808-426c-a4bf-26afbd1fda54),",
      "  helpstring(\"Lienzo\")",
      "library Lienzo",
      "    typedef [uuid(a7e5fe89-a76a-4257-9f1b-905c13dca523), version(1.0)]",
      "        Horizontal_flip = 0,",
      "        rotation_270 = 4",
      "    } rotation;",
      "      uuid(e94ff74f-128e-4b5d-a807-dbb35ddb48f1),",
      "      hidden,",
      "      dual,",
      "    interface _VivoraziziVudaza : IDispatch {",
      "        [id(0x60030001)]",
      "        HRESULT rotate([in, out] BSTR* tipo);",
      "        [id(0x6003000a)]",
      "        HRESULT upload();",
      "        [id(0x6003000d)]",
      "        HRESULT getFile([out, retval] BSTR* result);",
      "        [id(0x6003000e)]",
      "        HRESULT mostrarFoto([in, out] BSTR* archivo);",
      "        [id(0x6003000f)]",
      "        HRESULT uploadAsShown();",
      "    dispinterface __VivoraziziVudaza {",
      "        methods:",
      "    };",
      "      uuid(e24f377c-48c2-4471-8199-30dd30ce8f91),",
      "      control",
      "    coclass VivoraziziVudaza {",
      "        [default] interface _VivoraziziVudaza;",
      "        [default, source] dispinterface __VivoraziziVudaza;",
      "};",
  };
  // The position only moves forward, so each wanted line is looked for after the previous match.
  // Lines in between are skipped, while a line in the wrong place is reported as missing.
  size_t at = 0;
  for (const char* want : expected) {
    while (at < lines.size() && lines[at] != want) ++at;
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << want;
    // Steps past the match, so that one printed line can't satisfy two entries of the list.
    ++at;
  }
}

TEST(PrintIdl, QuotesHelpTextAndShowsPropertiesAndOptionals) {
  TypeLibrary lib;
  lib.name = "T";
  lib.helpstring = "say \"hi\" \\ bye";
  lib.libid = MakeGuid("11111111-2222-3333-4444-555555555555");
  InterfaceDesc itf;
  itf.name = "IT";
  itf.iid = MakeGuid("11111111-2222-3333-4444-666666666666");
  // Reading and writing Size share one name and one id and differ in their kind alone, so both
  // must be printed. The last flag of a parameter marks it as optional, as for Go.
  itf.methods = {
      {"Size", 7, InvokeKind::PropertyGet, {}, VarType::I4, ""},
      {"Size", 7, InvokeKind::PropertyPut, {{"v", VarType::I4, false, false}}, VarType::Void, ""},
      {"Go", 8, InvokeKind::Method, {{"n", VarType::I2, false, true}}, VarType::Void, "Goes"}};
  lib.interfaces.push_back(itf);
  const std::string idl = PrintIdl(lib);
  EXPECT_NE(idl.find("  helpstring(\"say \\\"hi\\\" \\\\ bye\")\n"), std::string::npos) << idl;
  // The result of a getter becomes an [out, retval] pointer, here long* for I4. Matching the
  // attribute line together with the next one ties propget to this very declaration.
  EXPECT_NE(idl.find("        [id(0x00000007), propget]\n        HRESULT Size([out, retval] long* "
                     "result);\n"),
            std::string::npos)
      << idl;
  // A Void result adds no parameter, so the new value is the only one.
  EXPECT_NE(idl.find("        [id(0x00000007), propput]\n        HRESULT Size([in] long v);\n"),
            std::string::npos)
      << idl;
  // A help text appears among the attributes when there is one; the two Size entries have an empty
  // text and print none.
  EXPECT_NE(idl.find("        [id(0x00000008), helpstring(\"Goes\")]\n        HRESULT Go([in, "
                     "optional] short n);\n"),
            std::string::npos)
      << idl;
}

}  // namespace
}  // namespace lienzo::rt
