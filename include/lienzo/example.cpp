// A complete, if tiny, host of the Lienzo control: it places the control,
// answers its message boxes on the terminal, shows a picture given on the
// command line, turns it a quarter turn and reports what the control shows.
//
//   lienzo_embedding_example [picture-file]
#include <cstdio>
#include <string>
#include <vector>

#include "lienzo/do_events.h"
#include "lienzo/lienzo.h"

namespace {

// The container's side of the conversation.
class TerminalSite : public lienzo::rt::Site {
 public:
  int32_t ShowMessageBox(const std::string& text, const std::string& title,
                         int32_t style) override {
    std::printf("[%s] (%d) %s\n", title.c_str(), style, text.c_str());
    return lienzo::rt::vbOK;
  }
  std::string ShowPopupMenu(const std::string&,
                            const std::vector<lienzo::rt::PopupEntry>&) override {
    return {};  // no item chosen
  }
  void PumpEvents() override {}
  void Repaint() override { ++repaints; }
  bool RequestExtent(int32_t, int32_t) override { return true; }
  void ReportFailure(const lienzo::rt::Error& error) override {
    std::printf("failure %d: %s (%s)\n", error.number(), error.description().c_str(),
                error.source().c_str());
  }
  int repaints = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    TerminalSite site;
    // [readme]
    lienzo::Control control = lienzo::Control::Create();  // "Lienzo.VivoraziziVudaza"
    control.SetSite(&site);
    control.Resize(300, 200);  // inner size in pixels

    lienzo::rt::PropertyBag bag;
    bag.Set("debug", lienzo::rt::Variant("True"));
    if (argc > 1) bag.Set("path", lienzo::rt::Variant(argv[1]));  // a picture to show
    control.LoadProperties(bag);

    const lienzo::rt::InvokeResult turned = control.Call("rotate", {lienzo::rt::Variant("90")});
    if (!turned.ok()) {
      std::printf("rotate failed: %d %s\n", turned.number, turned.description.c_str());
      return 1;
    }
    const lienzo::rt::InvokeResult file = control.Call("getFile");
    const lienzo::rt::Snapshot shown = control.Render();  // 0x00RRGGBB, top row first
    std::printf("file '%s', showing %d x %d\n", file.value.toText().c_str(), shown.width,
                shown.height);
    // [/readme]
    return shown.width == 200 && shown.height == 300 ? 0 : 1;
  } catch (const lienzo::rt::Error& e) {
    std::printf("error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
}
