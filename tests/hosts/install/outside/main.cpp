// A program outside the Lienzo tree: it places the control, shows a picture,
// turns it a quarter turn and prints what the control reports.
//
//   lienzo-outside [picture]
#include <lienzo/lienzo.h>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
  using lienzo::rt::Variant;
  try {
    lienzo::Control control = lienzo::Control::Create();
    control.Resize(320, 240);  // inner size in pixels
    if (argc > 1) {
      const lienzo::rt::InvokeResult shown = control.Call("mostrarFoto", {Variant(argv[1])});
      if (!shown.ok()) {
        std::printf("mostrarFoto failed: %d %s\n", shown.number, shown.description.c_str());
        return 1;
      }
    }
    const lienzo::rt::InvokeResult turned = control.Call("rotate", {Variant("90")});
    if (!turned.ok()) {
      std::printf("rotate failed: %d %s\n", turned.number, turned.description.c_str());
      return 1;
    }
    const lienzo::rt::InvokeResult file = control.Call("getFile");
    std::printf("getFile: %s\n", file.value.toText().c_str());

    const lienzo::rt::Snapshot picture = control.Render();  // 0x00RRGGBB, top row first
    const std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    std::printf("shown: %dx%d, %zu colours\n", picture.width, picture.height, colours.size());
    return 0;
  } catch (const lienzo::rt::Error& e) {
    std::printf("error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
}
