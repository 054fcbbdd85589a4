// The control shell: start-up properties and their trace, the size change,
// getFile, the dispatch interface, failures inside notifications, and the
// control's registration.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include "control/entry_points.h"
#include "lienzo/property_bag.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/automation/class_factory.h"
#include "platform/runtime/picture/decode_pool.h"
#include "platform/runtime/picture/picture_background.h"
#include "platform/runtime/ui/system_colors.h"
#include "tests/control/control_fixture.h"
#include "tests/support/failing_property_bag.h"

namespace lienzo::testing {
namespace {

using Box = RecordingSite::Box;

// Builds the trace a delivery of properties shows once they are read. Each line starts with a
// blank, CR LF stands between lines, and none follows the last. `file` is filled from the key
// "path" and `host` from "uploadURL".
std::string FiveLines(const std::string& file, const std::string& host, const std::string& tipo,
                      const std::string& pagina, const std::string& debug) {
  return " file = " + file + "\r\n el_host = " + host + "\r\n tipo = " + tipo +
         "\r\n pagina = " + pagina + "\r\n bDebug = " + debug;
}

class ShellTest : public ControlTest {};

// No delivery has switched the trace on, so neither the resize nor the mouse release may show a
// box. With no path set, getFile succeeds with an empty string.
TEST_F(ShellTest, WithoutPropertiesNothingIsTracedOrShown) {
  control().Resize(333, 255);
  control().MouseUp(1, 10, 10);
  EXPECT_TRUE(site_.boxes.empty());
  EXPECT_FALSE(vv().picture1().Picture());
  const rt::InvokeResult r = control().Call("getFile");
  ASSERT_TRUE(r.ok()) << r.description;
  EXPECT_EQ(r.value, rt::Variant(std::string()));
  EXPECT_FALSE(vv().uploading());
}

// One value of the "debug" key and whether it turns the trace on. `name` becomes the end of the
// test's name, so it may hold only letters, digits and underscores.
struct DebugCase {
  const char* name;
  std::optional<std::string> debug;  // nullopt: the key is left out
  bool traces;
};

class DebugSwitchTest : public ControlTest, public ::testing::WithParamInterface<DebugCase> {};

TEST_P(DebugSwitchTest, OnlyExactlyTrueSwitchesTheTraceOn) {
  std::map<std::string, std::string> props{{"tipo", "t"}, {"pagina", "p"}};
  // The key is added only when the case has a value, which keeps "left_out" apart from "empty".
  if (GetParam().debug) props["debug"] = *GetParam().debug;
  Deliver(props);
  // The resize would add a second box, so the untraced cases prove silence both for the delivery
  // and for a later event.
  control().Resize(20, 10);
  if (!GetParam().traces) {
    EXPECT_TRUE(site_.boxes.empty());
    return;
  }
  // The opening trace of the first delivery cannot show: the switch is read after it.
  const std::vector<Box> expected{{FiveLines("", "", "t", "p", "True"), "Marco Foto", 64},
                                  {"20 X 10", "Marco Foto", 64}};
  // Whole boxes are compared, so the title and the style value 64 are checked along with the text
  // and the order.
  EXPECT_EQ(site_.boxes, expected);
}

INSTANTIATE_TEST_SUITE_P(Values, DebugSwitchTest,
                         ::testing::Values(DebugCase{"exact", "True", true},
                                           DebugCase{"lower", "true", false},
                                           DebugCase{"capitals", "TRUE", false},
                                           DebugCase{"trailing_blank", "True ", false},
                                           DebugCase{"leading_blank", " True", false},
                                           DebugCase{"empty", "", false},
                                           DebugCase{"left_out", std::nullopt, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ShellTest, SecondDeliveryShowsTheOpeningTraceAndReadsEveryKeyAgain) {
  // The switch is still off when this delivery starts, so only the five-line trace shows.
  Deliver({{"debug", "True"}, {"uploadURL", "http://first"}, {"pagina", "1"}});
  ASSERT_EQ(site_.BoxTexts(),
            std::vector<std::string>{FiveLines("", "http://first", "", "1", "True")});
  site_.boxes.clear();

  // Keys left out of the second bag fall back to their defaults, "debug" to "False".
  Deliver({{"debug", "True"}, {"tipo", "x"}});
  // The opening trace shows because the first delivery left the switch on. The host and pagina of
  // that delivery are gone, since this bag does not hold them.
  EXPECT_EQ(site_.BoxTexts(), (std::vector<std::string>{"entra en ReadProperties",
                                                        FiveLines("", "", "x", "", "True")}));
  site_.boxes.clear();
  Deliver({{"tipo", "y"}});
  // The old switch still holds when the delivery opens, so the first trace shows. "debug" is then
  // read as "False", which silences the five lines.
  EXPECT_EQ(site_.BoxTexts(), std::vector<std::string>{"entra en ReadProperties"});
  site_.boxes.clear();
  control().Resize(5, 5);
  EXPECT_TRUE(site_.boxes.empty()) << "debug fell back to False";
}

TEST_F(ShellTest, FiveLineTraceKeepsEmptyLabelsAndBlanks) {
  // The path is three blanks, so the test can tell an empty path from one that only looks empty.
  // It must come through untrimmed.
  Deliver({{"path", "   "}, {"uploadURL", ""}, {"tipo", "image"}, {"debug", "True"}});
  ASSERT_GE(site_.boxes.size(), 1u);
  EXPECT_EQ(site_.boxes[0].text, FiveLines("   ", "", "image", "", "True"));
  // A path of blanks is not empty: it is shown (and, naming no file, fails).
  ASSERT_EQ(site_.boxes.size(), 2u);
  // Four blanks end the text: one belongs to the message and three are the path.
  EXPECT_EQ(site_.boxes[1].text, "Se muestra el archivo    ");
  ASSERT_EQ(site_.failures.size(), 1u);
  // 53 is the run time's "File not found". It reaches the site as a failure because the picture is
  // loaded inside the notification.
  EXPECT_EQ(site_.failures[0].number, 53);
}

// A size in pixels and the trace it must give.
struct ResizeCase {
  int32_t w, h;
  const char* trace;
};

class ResizeTest : public ControlTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, TracesTheSizeAndFillsTheControlWithPicture1) {
  // EnableTrace forgets the boxes of its own delivery, so the comparison below sees the resize's
  // trace alone.
  EnableTrace();
  control().Resize(GetParam().w, GetParam().h);
  EXPECT_EQ(site_.boxes, (std::vector<Box>{{GetParam().trace, "Marco Foto", 64}}));
  const rt::PictureBox& box = vv().picture1();
  EXPECT_EQ(box.LeftPx(), 0);
  EXPECT_EQ(box.TopPx(), 0);
  EXPECT_EQ(box.WidthPx(), GetParam().w);
  EXPECT_EQ(box.HeightPx(), GetParam().h);
}

// The sizes include an empty control and very long, thin ones. The box must take each as given,
// without a minimum or a cap.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTest,
    ::testing::Values(ResizeCase{333, 255, "333 X 255"}, ResizeCase{0, 0, "0 X 0"},
                      ResizeCase{1, 4000, "1 X 4000"}, ResizeCase{1234567, 0, "1234567 X 0"}),
    [](const auto& param) {
      // Test names allow no blanks, so the trace text cannot serve as one; 333 by 255 becomes
      // "333x255".
      return std::to_string(param.param.w) + "x" + std::to_string(param.param.h);
    });

TEST_F(ShellTest, DesignLayoutBeforeTheContainerSizesTheControl) {
  EXPECT_EQ(control().WidthPx(), 333);
  EXPECT_EQ(control().HeightPx(), 255);
  // Width and Height are in twips, 15 to the pixel here: 333 * 15 = 4995 and 255 * 15 = 3825.
  EXPECT_EQ(vv().Width(), 4995.0f);
  EXPECT_EQ(vv().Height(), 3825.0f);
  const rt::PictureBox& box = vv().picture1();
  // Until the first resize the box keeps its design size, smaller than the control's 333 x 255.
  // ResizeTest covers how it fills the control afterwards.
  EXPECT_EQ(box.WidthPx(), 305);
  EXPECT_EQ(box.HeightPx(), 233);
  // The high bit marks a system colour index rather than an RGB value, so the stored value differs
  // from the colour that BackColor gives below.
  EXPECT_EQ(box.BackColorValue(), 0x80000005u);
  // The loader composes transparent pixels over the colour the box shows.
  EXPECT_EQ(box.BackColor(), rt::kPictureBackground);
  EXPECT_EQ(box.ForeColorValue(), 0x80000008u);
  const rt::Menu& menu = vv().contextMenu();
  EXPECT_EQ(menu.name(), "menuContextual");
  EXPECT_EQ(menu.caption(), "Transformar");
}

TEST_F(ShellTest, MethodsByNameAndByIdLeaveTheirArgumentsAlone) {
  // Names are matched without regard to case. The ids are written out as numbers because callers
  // may bind to them, so a change must fail here.
  EXPECT_EQ(control().get().GetIdOfName("ROTATE"), 0x60030001);
  EXPECT_EQ(control().get().GetIdOfName("upload"), 0x6003000a);
  EXPECT_EQ(control().get().GetIdOfName("GetFile"), 0x6003000d);
  EXPECT_EQ(control().get().GetIdOfName("mostrarfoto"), 0x6003000e);
  EXPECT_EQ(control().get().GetIdOfName("uploadasshown"), 0x6003000f);
  // An unknown name gives DISPID_UNKNOWN instead of raising.
  EXPECT_EQ(control().get().GetIdOfName("transform"), rt::DISPID_UNKNOWN);

  const std::string path = dir_.File("none.bmp");
  std::vector<rt::Variant> args{rt::Variant(path)};
  // The call goes through SafeInvoke with a named vector, so the arguments can be compared after
  // it returns, here even after a failure.
  const rt::InvokeResult shown =
      rt::SafeInvoke(control().get(), kDispidMostrarFoto, rt::InvokeKind::Method, args);
  EXPECT_EQ(shown.number, 53) << "a file that is not there";
  EXPECT_EQ(args, std::vector<rt::Variant>{rt::Variant(path)});

  // The trailing blank is part of the check: the method may not trim the caller's string in place.
  // The call succeeds although no picture is loaded.
  std::vector<rt::Variant> rotateArgs{rt::Variant("Vertical ")};
  EXPECT_TRUE(
      rt::SafeInvoke(control().get(), kDispidRotate, rt::InvokeKind::Method, rotateArgs).ok());
  EXPECT_EQ(rotateArgs, std::vector<rt::Variant>{rt::Variant("Vertical ")});

  const rt::InvokeResult file = control().Call(kDispidGetFile);
  // The failed mostrarFoto still left its path as the current file, so getFile returns it.
  EXPECT_EQ(file.value, rt::Variant(path));
}

// A call that must fail and its error number. The call is stored as a function so that calls by
// name, by id and through SafeInvoke fit one table.
struct BadCall {
  const char* name;
  std::function<rt::InvokeResult(Control&)> call;
  int32_t number;
};

TEST_F(ShellTest, BadCallsFailWithTheRunTimesNumbers) {
  // 438 covers a member that does not exist and a method used as a property, 449 an argument that
  // is required but absent, and 450 too many arguments.
  const BadCall cases[] = {
      {"unknown name", [](Control& c) { return c.Call("transform", {rt::Variant("90")}); }, 438},
      {"unknown id", [](Control& c) { return c.Call(0x60030002, {}); }, 438},
      {"argument left out", [](Control& c) { return c.Call("rotate", {}); }, 449},
      {"argument missing",
       [](Control& c) { return c.Call("mostrarFoto", {rt::Variant(rt::Missing{})}); }, 449},
      {"too many", [](Control& c) { return c.Call("getFile", {rt::Variant("x")}); }, 450},
      {"assigned to",
       [](Control& c) {
         std::vector<rt::Variant> a{rt::Variant("x")};
         return rt::SafeInvoke(c.get(), kDispidGetFile, rt::InvokeKind::PropertyPut, a);
       },
       438},
  };
  for (const BadCall& c : cases) {
    const rt::InvokeResult r = c.call(control());
    EXPECT_EQ(r.number, c.number) << c.name;
    EXPECT_FALSE(r.description.empty()) << c.name;
  }
  // These errors go back to the caller in the result. The site hears only of failures inside
  // notifications, so nothing may be recorded there.
  EXPECT_TRUE(site_.failures.empty());
}

TEST_F(ShellTest, FailingPropertyBagIsReportedAndTheControlStaysUsable) {
  FailingPropertyBag bag;
  bag.Set("path", rt::Variant("picture.bmp"));
  bag.Set("uploadURL", rt::Variant("http://127.0.0.1:1/up"));
  bag.Set("debug", rt::Variant("True"));
  // The position of this key decides what the test sees: "path" and "uploadURL" are read before
  // "tipo", and "debug" after it.
  bag.FailOn("tipo", rt::Error(13, "Type mismatch", "PropertyBag"));
  control().LoadProperties(bag);

  ASSERT_EQ(site_.failures.size(), 1u);
  EXPECT_EQ(site_.failures[0].number, 13);
  EXPECT_EQ(site_.failures[0].description, "Type mismatch");
  // The source names the class and the procedure that failed, then the error's own source in
  // brackets.
  EXPECT_EQ(site_.failures[0].source,
            "Lienzo.VivoraziziVudaza.UserControl_ReadProperties (PropertyBag)");
  // The keys read before the failure keep their values; the rest were never read.
  EXPECT_EQ(control().Call("getFile").value, rt::Variant("picture.bmp"));
  EXPECT_TRUE(site_.boxes.empty()) << "debug was not read yet";

  // Still usable: a later delivery, a resize and a method all work.
  Deliver({{"debug", "True"}});
  control().Resize(8, 6);
  EXPECT_TRUE(control().Call("rotate", {rt::Variant("180")}).ok());
  // The resize's trace is still the last box, so rotating without a picture succeeds and shows
  // nothing.
  EXPECT_EQ(site_.BoxTexts().back(), "8 X 6");
}

TEST_F(ShellTest, PathNamingNoPictureFailsInsideTheNotification) {
  const std::string path = dir_.File("missing.jpg");
  Deliver({{"path", path}});
  // Deliver itself returns normally. The error is caught at the edge of the notification and
  // handed to the site, with the procedure's name in its source.
  ASSERT_EQ(site_.failures.size(), 1u);
  EXPECT_EQ(site_.failures[0].number, 53);
  EXPECT_NE(site_.failures[0].source.find("UserControl_ReadProperties"), std::string::npos);
  // The path is kept although nothing could be shown.
  EXPECT_EQ(control().Call("getFile").value, rt::Variant(path));
  EXPECT_FALSE(vv().picture1().Picture());
}

TEST_F(ShellTest, ControlWithoutSiteShowsNothingAndSurvives) {
  // Without a site, traces and failures have nowhere to go. The delivery below would cause both,
  // since it turns the trace on and names a file that is not there.
  control().SetSite(nullptr);
  Deliver({{"debug", "True"}, {"path", dir_.File("missing.bmp")}});
  control().Resize(4, 4);
  EXPECT_TRUE(control().Call("rotate", {rt::Variant("90")}).ok());
  EXPECT_TRUE(site_.boxes.empty());
}

TEST_F(ShellTest, NestedResizeInsideATraceRunsBeforeTheStepGoesOn) {
  EnableTrace();
  // Gives the control a size other than the nested one, so the checks at the end can only pass
  // through the nested resize.
  control().Resize(30, 20);
  site_.boxes.clear();
  // Inside the opening trace of this delivery the container resizes the control.
  site_.DuringBox(0, [&] { control().Resize(12, 7); });
  Deliver({{"debug", "True"}, {"tipo", "t"}});
  // The nested trace stands between the two traces of the delivery: the resize runs to its end
  // while the opening box is up, and only then are the properties read.
  EXPECT_EQ(site_.BoxTexts(), (std::vector<std::string>{"entra en ReadProperties", "12 X 7",
                                                        FiveLines("", "", "t", "", "True")}));
  EXPECT_EQ(vv().picture1().WidthPx(), 12);
  EXPECT_EQ(vv().picture1().HeightPx(), 7);
}

// --- registration ---------------------------------------------------------

TEST(ControlRegistration, EntryPointsForwardToTheRegistry) {
  // The registry is shared by the whole process, so this test has to leave the class registered
  // when it ends.
  ASSERT_EQ(DllRegisterServer(), rt::S_OK);
  const std::optional<rt::ClassInfo> info =
      rt::ClassRegistry::Instance().Find("lienzo.vivorazizivudaza");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->progId, "Lienzo.VivoraziziVudaza");
  EXPECT_EQ(info->miscStatus, 0x20191u);
  EXPECT_EQ(info->clsid, kClsidVivoraziziVudaza);

  // Nothing made by the module is alive yet. This is the base against which the factory and the
  // control are counted below.
  EXPECT_EQ(DllCanUnloadNow(), rt::S_OK);
  void* out = nullptr;
  ASSERT_EQ(DllGetClassObject(&kClsidVivoraziziVudaza, &rt::IID_IClassFactory, &out), rt::S_OK);
  rt::ClassFactoryRef factory(static_cast<rt::ClassFactory*>(out));
  EXPECT_NE(DllCanUnloadNow(), rt::S_OK) << "a factory is alive";
  {
    std::unique_ptr<rt::OleControl> made = factory->CreateInstance();
    ASSERT_NE(dynamic_cast<VivoraziziVudaza*>(made.get()), nullptr);
    // The factory is dropped while the control lives on, so the next check depends on the control
    // alone. The control goes at the end of the block.
    factory.reset();
    EXPECT_NE(DllCanUnloadNow(), rt::S_OK) << "a control is alive";
  }
  EXPECT_EQ(DllCanUnloadNow(), rt::S_OK);

  EXPECT_EQ(DllGetClassObject(nullptr, &rt::IID_IClassFactory, &out), rt::E_INVALIDARG);
  // `out` still held the earlier factory's address, so this proves that a failed call clears it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DllGetClassObject(&kClsidVivoraziziVudaza, &rt::IID_IClassFactory, nullptr),
            rt::E_POINTER);

  ASSERT_EQ(DllUnregisterServer(), rt::S_OK);
  EXPECT_FALSE(rt::ClassRegistry::Instance().Find("Lienzo.VivoraziziVudaza"));
  try {
    (void)rt::CreateObject("Lienzo.VivoraziziVudaza");
    ADD_FAILURE() << "created an unregistered class";
  } catch (const rt::Error& e) {
    // 429 is the run time's "can't create object", the same number an unknown class gives.
    EXPECT_EQ(e.number(), 429);
  }
  // Puts the class back, since the tests that create a control by its name need it.
  ASSERT_EQ(DllRegisterServer(), rt::S_OK);
  // The object is a temporary that dies with this statement, so the count of live drawing objects
  // below is taken after its end.
  EXPECT_TRUE(rt::CreateObject("LIENZO.VIVORAZIZIVUDAZA") != nullptr);
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), 0);
}

TEST(ControlRegistration, DefaultFolderIsTheModulesOwn) {
  Dl_info info{};
  // Asks the loader which module holds the entry point. dladdr returns 0 on failure, unlike most
  // calls of its kind.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info), 0);
  std::string module = info.dli_fname;
  char resolved[4096];
  // The loader's name may be relative or pass through a symlink. Resolving it gives one absolute
  // path to compare with the control's folder.
  ASSERT_NE(realpath(module.c_str(), resolved), nullptr);
  module = resolved;
  // Cuts the file name off, so "/opt/a/b.so" gives "/opt/a" without a closing slash.
  const std::string folder = module.substr(0, module.rfind('/'));
  Control control = Control::Create();
  auto& v = dynamic_cast<VivoraziziVudaza&>(control.get());
  EXPECT_EQ(v.folder(), folder);
  EXPECT_EQ(v.downloadPath(), folder + "/temporal.jpg");
  // A folder given by the host replaces the default. Only the composed path is compared, and the
  // test does not create the folder.
  Control elsewhere = Control::Create(kDefaultProgId, CreateOptions{"/srv/lienzo"});
  EXPECT_EQ(dynamic_cast<VivoraziziVudaza&>(elsewhere.get()).downloadPath(),
            "/srv/lienzo/temporal.jpg");
}

TEST(ControlRegistration, CreateSetsTheTransferComponentsTimeOuts) {
  // Reads a time-out back through the transfer component's own property, so the test sees what
  // reached the component and not what the options held.
  auto timeOut = [](Control& c, int32_t dispid) {
    std::vector<rt::Variant> none;
    return dynamic_cast<VivoraziziVudaza&>(c.get()).inetCtrl().Invoke(
        dispid, rt::InvokeKind::PropertyGet, none);
  };
  // Made before `chosen` but read after it, so a time-out shared between controls would show as a
  // wrong default.
  Control defaults = Control::Create();
  CreateOptions options;
  options.connectTimeoutSeconds = 7;
  options.progressTimeoutSeconds = 3;
  Control chosen = Control::Create(kDefaultProgId, options);
  EXPECT_EQ(timeOut(chosen, inet::dispid::kConnectTimeout), rt::Variant(int32_t{7}));
  EXPECT_EQ(timeOut(chosen, inet::dispid::kProgressTimeout), rt::Variant(int32_t{3}));
  EXPECT_EQ(timeOut(defaults, inet::dispid::kConnectTimeout), rt::Variant(int32_t{30}));
  EXPECT_EQ(timeOut(defaults, inet::dispid::kProgressTimeout), rt::Variant(int32_t{60}));
  options.progressTimeoutSeconds = -1;
  try {
    (void)Control::Create(kDefaultProgId, options);
    ADD_FAILURE() << "a negative time-out was taken";
  } catch (const rt::Error& e) {
    // 380 is the run time's "invalid property value".
    EXPECT_EQ(e.number(), 380);
  }
}

// The host's cap on the threads a picture is decoded on: the loader's, for
// the process; never more than the machine's cores, and refused when
// negative before anything is made.
TEST(ControlRegistration, CreateCapsTheDecodeThreads) {
  // Taken before any cap is set here, so it stands for the uncapped count. A cap left behind by an
  // earlier test would spoil it.
  const int32_t cores = rt::picture::DecodeThreads();
  const struct {
    int32_t cap;
    int32_t threads;
  } kCases[] = {{2, std::min(2, cores)}, {4096, cores}, {1, 1}};
  // The order matters: the last case leaves a cap of 1, which the check of an unset option below
  // expects. With 8 cores the three cases give 2, 8 and 1 threads.
  for (const auto& c : kCases) {
    CreateOptions options;
    options.decodeThreads = c.cap;
    Control made = Control::Create(kDefaultProgId, options);
    EXPECT_EQ(rt::picture::DecodeThreads(), c.threads) << c.cap;
  }
  // Unset leaves the last cap alone; the loader's own 0 lifts it.
  Control unset = Control::Create();
  EXPECT_EQ(rt::picture::DecodeThreads(), 1);
  CreateOptions negative;
  negative.decodeThreads = -1;
  try {
    (void)Control::Create(kDefaultProgId, negative);
    ADD_FAILURE() << "a negative cap was taken";
  } catch (const rt::Error& e) {
    // A negative cap gives 5, "invalid procedure call", not the 380 of a negative time-out.
    EXPECT_EQ(e.number(), 5);
  }
  // The cap outlives the controls. Without lifting it, the tests that follow in this process would
  // decode on one thread.
  rt::picture::SetDecodeThreadCap(0);
  EXPECT_EQ(rt::picture::DecodeThreads(), cores);
}

// A name that was never registered must raise, not give back an empty control.
TEST(ControlRegistration, CreateRefusesUnknownClasses) {
  try {
    (void)Control::Create("Lienzo.Nothing");
    ADD_FAILURE() << "created a class nobody registered";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), 429);
  }
}

}  // namespace
}  // namespace lienzo::testing
