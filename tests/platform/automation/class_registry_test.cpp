/*
 * Exercises a registry that maps a control's class id and program name to a factory, first on
 * local ClassRegistry objects and then through the module entry points, which share one registry
 * for the process. A fake control carries a tag from its registration into the object it creates,
 * so a test can tell which registration served a call. Failures are compared by error number on
 * the registry and by HRESULT on most entry points. The entry point tests also follow what keeps
 * the module loaded: live controls, live factories and server locks.
 */
#include "platform/runtime/automation/class_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>

#include "platform/core/error.h"
#include "platform/runtime/automation/class_factory.h"
#include "platform/runtime/automation/ole_control.h"
#include "resources/lienzo_typelib.h"
#include "tests/support/error_of.h"

namespace lienzo::rt {
namespace {

using lienzo::testing::ErrorOf;

// The least control a factory can make; it counts itself as a live object.
class FakeControl : public OleControl {
 public:
  explicit FakeControl(int tag = 0) : tag(tag) {}
  int32_t GetIdOfName(std::string_view) const override { return DISPID_UNKNOWN; }
  // Raise throws, which is why no return statement follows in a function that must yield a
  // Variant.
  Variant Invoke(int32_t, InvokeKind, std::vector<Variant>&) override { Raise(err::kNoSuchMethod); }
  void SetClientSite(Site*) override {}
  void SetExtentPx(int32_t, int32_t) override {}
  int32_t WidthPx() const override { return 0; }
  int32_t HeightPx() const override { return 0; }
  void LoadProperties(const PropertyBag&) override {}
  void MouseUp(int16_t, int16_t, float, float) override {}
  Snapshot Render() const override { return {}; }

  int tag;

 private:
  // Lives exactly as long as the control, so CanUnloadNow answers S_FALSE until the last control
  // is destroyed.
  ObjectCounter counted_;
};

// The tag is captured by value in the factory, so it outlives this call and marks each control
// made: LienzoClass(7) leads to TagOf giving 7.
ClassInfo LienzoClass(int tag = 1) {
  return ClassInfo{kVivoraziziVudazaProgId, kClsidVivoraziziVudaza, kVivoraziziVudazaMiscStatus,
                   [tag] { return std::make_unique<FakeControl>(tag); }};
}

const Guid kOtherClsid = MakeGuid("3c6b54f1-93a3-4a55-9c36-2f4f1c7d0e21");

// A null pointer and a control of another type both give -1, a tag no test here registers, so a
// failed creation shows as a mismatch instead of a crash.
int TagOf(const std::unique_ptr<OleControl>& obj) {
  auto* fake = dynamic_cast<FakeControl*>(obj.get());
  return fake ? fake->tag : -1;
}

TEST(OleControlSettings, AClassWithoutFilesOrTransfersRefusesEverySettingButNone) {
  FakeControl control;
  // Default settings ask for nothing, so even a control without files or transfers accepts them.
  EXPECT_EQ(ErrorOf([&] { control.ApplyHostSettings({}); }), 0);
  HostSettings folder;
  folder.folder = "/srv/lienzo";
  HostSettings connect;
  connect.connectTimeout = std::chrono::seconds(7);
  HostSettings progress;
  progress.progressTimeout = std::chrono::seconds(3);
  // Each entry sets a single field, so a refusal can only come from that field.
  for (const HostSettings& s : {folder, connect, progress}) {
    EXPECT_EQ(ErrorOf([&] { control.ApplyHostSettings(s); }), err::kInvalidCall);
  }
  control.CancelTransfer();  // nothing under way, nothing to end
}

TEST(ClassRegistry, CreatesByNameWithoutRegardToCaseAndById) {
  ClassRegistry reg;
  reg.Register(LienzoClass(7));
  // The second spelling differs in letter case only and must reach the same entry.
  for (const char* name : {"Lienzo.VivoraziziVudaza", "lienzo.vivoraziziVUDAZA"}) {
    const auto info = reg.Find(name);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->clsid, kClsidVivoraziziVudaza);
    EXPECT_EQ(info->miscStatus, 0x20191u);
    EXPECT_EQ(TagOf(reg.CreateObject(name)), 7);
  }
  EXPECT_EQ(TagOf(reg.CreateObject(kClsidVivoraziziVudaza)), 7);
  EXPECT_FALSE(reg.Find("Lienzo.Other"));
  EXPECT_FALSE(reg.Find(kOtherClsid));
}

TEST(ClassRegistry, CreateObjectFailures) {
  ClassRegistry reg;
  // Each call reuses the same id and name, so it relies on re-registration replacing the earlier
  // factory rather than failing as a duplicate.
  const auto add = [&](ControlFactory f) {
    reg.Register(ClassInfo{"Test.Failing", kOtherClsid, 0, std::move(f)});
  };
  // Caught by hand because the description is checked as well as the number.
  try {
    reg.CreateObject("Lienzo.Missing");
    FAIL() << "created an unregistered class";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 429);
    EXPECT_EQ(e.description(), "ActiveX component can't create object");
  }
  // Nothing has been added under this id yet, so the lookup itself fails, before any factory is
  // involved.
  EXPECT_EQ(ErrorOf([&] { reg.CreateObject(kOtherClsid); }), 429);

  struct Case {
    ControlFactory factory;
    int32_t number;
  };
  // An Error from the factory keeps its own number (481) and bad_alloc becomes 7, while a null
  // result or another standard exception is reported as the general 429.
  const Case cases[] = {
      {[] { return std::unique_ptr<OleControl>(); }, 429},
      {[]() -> std::unique_ptr<OleControl> { throw Error(481); }, 481},
      {[]() -> std::unique_ptr<OleControl> { throw std::runtime_error("x"); }, 429},
      {[]() -> std::unique_ptr<OleControl> { throw std::bad_alloc(); }, 7},
  };
  for (const auto& c : cases) {
    add(c.factory);
    EXPECT_EQ(ErrorOf([&] { reg.CreateObject("test.failing"); }), c.number);
  }
}

TEST(ClassRegistry, RegistrationRules) {
  ClassRegistry reg;
  // Each of these three registrations has one bad field: an empty name, a zero id, then an empty
  // factory. The lambda returning null still counts as a factory, since registration does not
  // depend on what it would produce.
  EXPECT_EQ(ErrorOf([&] {
              reg.Register(ClassInfo{"", kOtherClsid, 0, [] { return nullptr; }});
            }),
            5);
  EXPECT_EQ(ErrorOf([&] { reg.Register(ClassInfo{"A.B", Guid{}, 0, [] { return nullptr; }}); }), 5);
  EXPECT_EQ(ErrorOf([&] { reg.Register(ClassInfo{"A.B", kOtherClsid, 0, {}}); }), 5);
  // A refused registration must leave no partial entry behind.
  EXPECT_EQ(reg.size(), 0u);

  reg.Register(LienzoClass(1));
  // Another class may not take the name, in any letter case.
  EXPECT_EQ(ErrorOf([&] {
              reg.Register(ClassInfo{"LIENZO.VivoraziziVudaza", kOtherClsid, 0,
                                     [] { return std::make_unique<FakeControl>(); }});
            }),
            5);
  // Registering the same class again replaces it.
  ClassInfo renamed = LienzoClass(2);
  // The id stays the same and only the name changes, so this replaces the entry. The old name must
  // stop resolving, otherwise one class would answer to two names.
  renamed.progId = "Lienzo.Renamed";
  reg.Register(renamed);
  EXPECT_EQ(reg.size(), 1u);
  EXPECT_FALSE(reg.Find("Lienzo.VivoraziziVudaza"));
  EXPECT_EQ(TagOf(reg.CreateObject("Lienzo.Renamed")), 2);

  // The result tells whether an entry was removed, so the second call gives false.
  EXPECT_TRUE(reg.Unregister(kClsidVivoraziziVudaza));
  EXPECT_FALSE(reg.Unregister(kClsidVivoraziziVudaza));
  EXPECT_EQ(ErrorOf([&] { reg.CreateObject("Lienzo.Renamed"); }), 429);
}

// The module entry points work on the process's registry; each test leaves
// it as it found it.
class EntryPoints : public ::testing::Test {
 protected:
  // Live objects and locks are counted for the whole process, so a leftover from an earlier test
  // would falsify the unload checks. A failed assertion here skips the test body.
  void SetUp() override { ASSERT_EQ(CanUnloadNow(), S_OK); }
  void TearDown() override {
    // The result is ignored because a test may already have unregistered the class.
    UnregisterServer(kClsidVivoraziziVudaza);
    EXPECT_EQ(CanUnloadNow(), S_OK);
  }
};

TEST_F(EntryPoints, RegisterCreateAndUnload) {
  // The entry point reports the refusal as an HRESULT instead of letting the error escape.
  EXPECT_EQ(RegisterServer(ClassInfo{"", kOtherClsid, 0, {}}), SELFREG_E_CLASS);
  ASSERT_EQ(RegisterServer(LienzoClass(3)), S_OK);
  EXPECT_EQ(RegisterServer(LienzoClass(3)), S_OK) << "registering twice is harmless";

  auto obj = CreateObject("lienzo.vivorazizivudaza");
  EXPECT_EQ(TagOf(obj), 3);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  auto second = CreateObject(kVivoraziziVudazaProgId);
  obj.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "one object is still alive";
  second.reset();
  // The class is still registered here: a registration alone does not keep the module loaded.
  EXPECT_EQ(CanUnloadNow(), S_OK);

  EXPECT_EQ(UnregisterServer(kClsidVivoraziziVudaza), S_OK);
  // Unlike ClassRegistry::Unregister, removing an absent class still counts as success.
  EXPECT_EQ(UnregisterServer(kClsidVivoraziziVudaza), S_OK);
  EXPECT_EQ(ErrorOf([] { CreateObject(kVivoraziziVudazaProgId); }), 429);
}

TEST_F(EntryPoints, GetClassObjectHandsOutAFactory) {
  // A non-null start value, so that finding nullptr afterwards proves the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetClassObject(kClsidVivoraziziVudaza, IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);

  ASSERT_EQ(RegisterServer(LienzoClass(4)), S_OK);
  EXPECT_EQ(GetClassObject(kClsidVivoraziziVudaza, IID_IClassFactory, nullptr), E_POINTER);
  out = reinterpret_cast<void*>(1);
  // The class is registered now, so the refusal comes from the interface id alone.
  EXPECT_EQ(GetClassObject(kClsidVivoraziziVudaza, kIidVivoraziziVudaza, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetClassObject(kOtherClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);

  for (const Guid& iid : {IID_IClassFactory, IID_IUnknown}) {
    ASSERT_EQ(GetClassObject(kClsidVivoraziziVudaza, iid, &out), S_OK);
    // Takes over the reference that GetClassObject returned without adding one, which is why
    // AddRef below gives 2.
    ClassFactoryRef factory(static_cast<ClassFactory*>(out));
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a live factory keeps the module";
    EXPECT_EQ(factory->classInfo().clsid, kClsidVivoraziziVudaza);

    // The factory keeps working after the class is unregistered.
    UnregisterServer(kClsidVivoraziziVudaza);
    auto obj = factory->CreateInstance();
    EXPECT_EQ(TagOf(obj), 4);
    // Restores the class for the next round of the loop, whose GetClassObject call needs it.
    ASSERT_EQ(RegisterServer(LienzoClass(4)), S_OK);

    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    // Drops the last factory reference, leaving only obj to hold the module until the end of this
    // round.
    factory.reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the object is still alive";
  }
}

TEST_F(EntryPoints, LockServerKeepsTheModule) {
  ASSERT_EQ(RegisterServer(LienzoClass()), S_OK);
  void* out = nullptr;
  ASSERT_EQ(GetClassObject(kClsidVivoraziziVudaza, IID_IClassFactory, &out), S_OK);
  ClassFactoryRef factory(static_cast<ClassFactory*>(out));
  EXPECT_EQ(factory->LockServer(true), S_OK);
  // The lock must outlast the factory reference it was taken through.
  factory.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  // The lock belongs to the module, so a factory reference obtained later can release it.
  ASSERT_EQ(GetClassObject(kClsidVivoraziziVudaza, IID_IClassFactory, &out), S_OK);
  factory.reset(static_cast<ClassFactory*>(out));
  EXPECT_EQ(factory->LockServer(false), S_OK);
  EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED) << "no lock left to release";
  factory.reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace lienzo::rt
