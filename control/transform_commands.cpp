// Transform commands: rotate, the context menu on Picture1 and the listeners
// of the transform engine.
#include <memory>

#include "control/vivorazizi_vudaza.h"
#include "platform/core/format.h"
#include "platform/runtime/ui/msgbox.h"

namespace lienzo {

namespace {

// Tested in this order, each exactly (letter case and blanks count); the
// context menu lists them in the same order. U+00BA (masculine ordinal) after
// the numbers, as the captions always had.
constexpr TransformEntry kTransforms[] = {
    {"90", "r90", "Rotar 90\u00ba", rotation_90, OrientationOf(rotation_90)},
    {"180", "r180", "Rotar 180\u00ba", rotation_180, OrientationOf(rotation_180)},
    {"270", "r270", "Rotar 270\u00ba", rotation_270, OrientationOf(rotation_270)},
    {"horizontal", "horizontal", "Flip Horizontal", Horizontal_flip,
     OrientationOf(Horizontal_flip)},
    {"vertical", "vertical", "Flip Vertical", Vertical_flip, OrientationOf(Vertical_flip)},
};

constexpr int16_t kRightButton = 2;

// Names the running engine in RotImg for the length of one transform and puts
// back what it named before on every way out, so a transform started from
// inside this one (from a message box) never leaves RotImg naming an engine
// that is gone.
class EngineScope {
 public:
  EngineScope(clsTrans*& slot, clsTrans* engine) : slot_(slot), previous_(slot) { slot_ = engine; }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;
  ~EngineScope() { slot_ = previous_; }

 private:
  clsTrans*& slot_;
  clsTrans* previous_;
};

}  // namespace

std::span<const TransformEntry> VivoraziziVudaza::TransformTable() {
  return kTransforms;
}

void VivoraziziVudaza::rotate(const std::string& tipo) {
  const std::string name = tipo;
  rotation value = Horizontal_flip;
  for (const TransformEntry& entry : kTransforms) {
    if (name == entry.name) {
      value = static_cast<rotation>(entry.rotation);
      break;
    }
  }

  // The engine belongs to this call: a nested rotate makes its own.
  const auto engine = std::make_unique<clsTrans>(static_cast<clsTransEvents*>(this));
  const EngineScope scope(RotImg, engine.get());

  const gdi::HDC dc = Picture1.hDC();
  const float scaleWidth = Picture1.ScaleWidth();
  const float scaleHeight = Picture1.ScaleHeight();
  const int16_t height = rt::CInt(scaleHeight);
  const int16_t width = rt::CInt(scaleWidth);

  const uint64_t shown = shownCount_;
  rt::VBool result = rt::kFalse;
  {
    // The engine reads Picture1 before it asks for a destination and then
    // copies its result onto the box whole (a quarter turn, after the
    // listener resized the box) or in place: what the resize would have drawn
    // into the box never shows, so it is only drawn if the copy does not come.
    const rt::PictureBox::Replacement replacing(Picture1);
    result = engine->TransImage(dc, width, height, value);
  }
  // Only a transform that was drawn counts towards what is shown, and not
  // when a call nested in it (from a trace) showed another file meanwhile.
  if (result == rt::kTrue && shownCount_ == shown)
    shownTurn_ = shownTurn_.Then(OrientationOf(value));
  if (result != rt::kTrue) {
    rt::MsgBox(site(), "Error translating image!", rt::vbOKOnly | rt::vbCritical,
               "clsTrans:TransImage()");
  }
  Picture1.Refresh();
}

void VivoraziziVudaza::Picture1_MouseUp(int16_t button, int16_t /*shift*/, float /*x*/,
                                        float /*y*/) {
  if (button != kRightButton) return;
  rt::PopupMenu(site(), menuContextual);
}

void VivoraziziVudaza::SizeImage(int16_t& outWidth, int16_t& outHeight, int32_t& NewDC) {
  const float width = Width();
  const float height = Height();
  const bool landscape = width > height;
  const bool portrait = width < height;
  if ((outHeight < outWidth && portrait) || (outHeight > outWidth && landscape)) {
    const float formerHeight = Height();
    const float formerWidth = Width();
    Size(formerHeight, formerWidth);
  }
  Picture1.Move(Picture1.Left(), Picture1.Top(), outWidth, outHeight);
  NewDC = Picture1.hDC();
}

void VivoraziziVudaza::ClassError(std::string& outDesc) {
  rt::MsgBox(site(), outDesc, rt::vbOKOnly | rt::vbCritical, "Translation class error");
}

}  // namespace lienzo
