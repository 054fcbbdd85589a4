/*
 * Checks that a picture box keeps one drawing surface while moves change the size of the bitmap
 * behind it. Pixels are painted in colours made from their coordinates and read back, which
 * reveals content that was lost, shifted or painted over. The larger tests work out the expected
 * image from three layers: back colour, picture at natural size, and kept content at the top left.
 * Fake pictures count their renders or refuse to draw, and forced failures test the error paths.
 * The fixture's base compares the number of live drawing objects, so what a test creates must be
 * gone by then.
 */
#include "platform/runtime/ui/picture_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/ole/picture.h"
#include "platform/runtime/picture/picture_background.h"
#include "platform/runtime/ui/persistent_image.h"
#include "platform/runtime/ui/system_colors.h"
#include "platform/runtime/ui/user_control.h"
#include "tests/support/leak_check.h"
#include "tests/support/recording_site.h"

namespace lienzo::rt {
namespace {

namespace gt = gdi::testing;

class PictureBoxTest : public lienzo::testing::LeakCheckedTest {
 protected:
  UserControl control{4995, 3825};
  // Runs before the control is destroyed, so a forced failure that a test did not use up cannot
  // strike during the cleanup.
  void TearDown() override { gt::ClearFailures(); }

  // Paints pixel (x, y) with a colour made from its coordinates.
  static gdi::COLORREF Mark(int x, int y) {
    // Pixel (3, 2) gets RGB(13, 22, 200). The blue of 200 keeps these marks apart from the white,
    // grey and RGB(1, 2, 3) back colours used below.
    return gdi::RGB(static_cast<uint8_t>(10 + x), static_cast<uint8_t>(20 + y), 200);
  }
  // The fatal assertion leaves only this function: painting stops at the first failed pixel, and
  // the calling test goes on.
  static void Paint(gdi::HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_TRUE(gdi::SetPixelV(dc, x, y, Mark(x, y)));
  }
};

TEST_F(PictureBoxTest, MoveKeepsContentTopLeftOnTheSameSurface) {
  PictureBox box(&control, "Picture1", 0, 0, 4, 3);
  box.SetBackColor(kSysColorWindowBackground);
  const gdi::HDC dc = box.hDC();
  Paint(dc, 4, 3);

  struct Step {
    float w, h;
  };
  // Grow, shrink below the painted area, grow again: what was cut off is gone.
  const Step steps[] = {{6, 5}, {2, 2}, {4, 3}};
  // The part that has survived all moves so far can only shrink: 4x3 stays 4x3 in the 6x5 box,
  // becomes 2x2, and is still 2x2 when the box is 4x3 again, so pixel (3, 2) is then expected in
  // white.
  int keptW = 4, keptH = 3;
  for (const auto& s : steps) {
    box.Move(1, 2, s.w, s.h);
    // Callers may hold on to the handle across moves, so a new surface with the right pixels would
    // still be wrong.
    ASSERT_EQ(box.hDC(), dc);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(gdi::GetSurfaceSize(dc, &w, &h));
    ASSERT_EQ(w, static_cast<int32_t>(s.w));
    ASSERT_EQ(h, static_cast<int32_t>(s.h));
    keptW = std::min(keptW, w);
    keptH = std::min(keptH, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const gdi::COLORREF want = (x < keptW && y < keptH) ? Mark(x, y) : 0xFFFFFFu;
        EXPECT_EQ(gdi::GetPixel(dc, x, y), want) << s.w << "x" << s.h << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(box.Left(), 1.0f);
  EXPECT_EQ(box.Top(), 2.0f);
  EXPECT_EQ(box.ScaleWidth(), 4.0f);
  EXPECT_EQ(box.ScaleHeight(), 3.0f);
}

TEST_F(PictureBoxTest, OneSurfaceAndOneBitmapWhateverTheMoves) {
  const int32_t surfaces = gt::LiveObjects(gt::ObjKind::Surface);
  const int32_t bitmaps = gt::LiveObjects(gt::ObjKind::Bitmap);
  {
    PictureBox box(&control, "b", 0, 0, 10, 10);
    for (int i = 1; i <= 20; ++i) {
      // Widths run from 0 to 18 and heights from 1 to 9. At i = 7 and i = 14 the width is 0, so
      // the box also passes through the empty state, where a bitmap could be lost or made twice.
      box.Move(0, 0, static_cast<float>(i % 7) * 3, static_cast<float>(i % 5) * 2 + 1);
    }
    box.Move(0, 0, 5, 5);
    EXPECT_EQ(gt::LiveObjects(gt::ObjKind::Surface), surfaces + 1);
    EXPECT_EQ(gt::LiveObjects(gt::ObjKind::Bitmap), bitmaps + 1);
  }
  EXPECT_EQ(gt::LiveObjects(gt::ObjKind::Surface), surfaces);
  EXPECT_EQ(gt::LiveObjects(gt::ObjKind::Bitmap), bitmaps);
}

TEST_F(PictureBoxTest, AnEmptyBoxKeepsAValidSurface) {
  PictureBox box(&control, "empty", 0, 0, 0, 0);
  const gdi::HDC dc = box.hDC();
  EXPECT_EQ(gdi::GetObjectType(dc), gdi::OBJ_MEMDC);
  // Clearing must be accepted although there is no pixel to clear.
  box.Cls();
  box.Move(0, 0, 3, 0);
  box.Move(0, 0, 3, 2);
  EXPECT_EQ(box.hDC(), dc);
  // The last pixel of the 3x2 box: growth from an empty state has to fill the whole new area with
  // the back colour.
  EXPECT_EQ(gdi::GetPixel(dc, 2, 1), box.BackColor());
  box.Move(0, 0, 0, 0);
  EXPECT_EQ(box.hDC(), dc);
  EXPECT_EQ(box.ScaleWidth(), 0.0f);
}

TEST_F(PictureBoxTest, BadMovesRaiseAndChangeNothing) {
  PictureBox box(&control, "b", 1, 1, 4, 4);
  Paint(box.hDC(), 4, 4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float l, t, w, h;
    int32_t number;
  };
  // NaN is an invalid value in a size as well as in a position. 3e9 is a proper number but beyond
  // the 32-bit maximum of 2147483647, so it counts as overflow.
  const Case cases[] = {{0, 0, -1, 4, err::kInvalidPropertyValue},
                        {0, 0, 4, nan, err::kInvalidPropertyValue},
                        {nan, 0, 4, 4, err::kInvalidPropertyValue},
                        {0, 0, 3e9f, 4, err::kOverflow}};
  for (const auto& c : cases) {
    try {
      box.Move(c.l, c.t, c.w, c.h);
      ADD_FAILURE() << c.w << " x " << c.h;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
    }
  }
  // The drawing layer cannot make the new bitmap: out of memory, box as it was.
  gt::FailNext(gt::Call::CreateCompatibleBitmap);
  try {
    box.Move(0, 0, 8, 8);
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kOutOfMemory);
  }
  // Each failed move asked for another left edge or size, so the old values show that nothing was
  // stored before the failure.
  EXPECT_EQ(box.Left(), 1.0f);
  EXPECT_EQ(box.Width(), 4.0f);
  // The far corner of the painted area is there only if the old bitmap is still in place and
  // uncut.
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 3, 3), Mark(3, 3));
}

TEST_F(PictureBoxTest, PlacementRoundsHalfToEven) {
  // Position and size are rounded separately. With left 2.5 and width 4.5 the results are 2 and 4;
  // rounding the right edge, 7, and subtracting the left would give a width of 5.
  PictureBox box(&control, "b", 2.5f, 3.5f, 4.5f, 5.5f);
  EXPECT_EQ(box.Left(), 2.0f);
  EXPECT_EQ(box.Top(), 4.0f);
  EXPECT_EQ(box.Width(), 4.0f);
  EXPECT_EQ(box.Height(), 6.0f);
}

TEST_F(PictureBoxTest, ColoursResolveSystemValuesAndRejectOthers) {
  PictureBox box(&control, "b", 0, 0, 2, 2);
  EXPECT_EQ(box.BackColor(), 0xC0C0C0u);  // button face until set
  EXPECT_EQ(box.ForeColor(), 0x000000u);
  box.SetBackColor(0x80000005);
  box.SetForeColor(0x80000008);
  EXPECT_EQ(box.BackColor(), 0xFFFFFFu);
  EXPECT_EQ(box.ForeColor(), 0x000000u);
  // The value as it was set is kept beside the colour it resolves to.
  EXPECT_EQ(box.BackColorValue(), 0x80000005u);
  box.SetBackColor(gdi::RGB(1, 2, 3));
  EXPECT_EQ(box.BackColor(), gdi::RGB(1, 2, 3));
  // Refused here are the system values with index 0x19 and 0xFF, and plain values whose top byte
  // is 0x01 or 0xFF. The box then still has the last colour it accepted.
  for (uint32_t bad : {0x80000019u, 0x800000FFu, 0x01000000u, 0xFF000000u}) {
    EXPECT_THROW(box.SetBackColor(bad), Error) << std::hex << bad;
  }
  EXPECT_EQ(box.BackColor(), gdi::RGB(1, 2, 3));
  EXPECT_EQ(TranslateColor(kSysColorButtonFace), 0xC0C0C0u);
  EXPECT_EQ(TranslateColor(kSysColorWindowBackground), kPictureBackground);
}

// Makes a picture whose pixel (x, y) is RGB(100, x, y), so a test can tell from a colour which
// picture pixel landed where. The bitmap is passed on to the picture, and the caller gets the only
// reference held here.
ole::PicturePtr MakeBitmapPicture(int w, int h) {
  const gdi::HBITMAP bmp = CreateScreenBitmap(w, h);
  EXPECT_NE(bmp, 0);
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bmp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      gdi::SetPixelV(dc, x, y, gdi::RGB(100, static_cast<uint8_t>(x), static_cast<uint8_t>(y)));
  // The bitmap must be out of the surface before the surface is deleted and the picture takes it
  // over.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  ole::PICTDESC desc{16, ole::PICTYPE_BITMAP, bmp, 0, 0};  // a bitmap record is 16 bytes
  ole::IPicture* raw = nullptr;
  // The third argument makes the picture the owner of the bitmap, which is why nothing deletes it
  // here.
  EXPECT_EQ(ole::OleCreatePictureIndirect(&desc, ole::IID_IPicture, 1, &raw), rt::S_OK);
  // The pointer takes over the reference that came with the new object and adds none.
  return ole::PicturePtr(raw);
}

TEST_F(PictureBoxTest, SetPictureClearsAndDrawsAtNaturalSize) {
  PictureBox box(&control, "Picture1", 0, 0, 5, 4);
  box.SetBackColor(kSysColorWindowBackground);
  Paint(box.hDC(), 5, 4);
  ole::PicturePtr pic = MakeBitmapPicture(3, 2);
  // Remembered for the comparison below, because the pointer itself is moved into the box.
  ole::IPicture* raw = pic.get();
  box.SetPicture(std::move(pic));
  EXPECT_EQ(box.Picture().get(), raw);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const gdi::COLORREF want =
          (x < 3 && y < 2) ? gdi::RGB(100, static_cast<uint8_t>(x), static_cast<uint8_t>(y))
                           : 0xFFFFFFu;
      EXPECT_EQ(gdi::GetPixel(box.hDC(), x, y), want) << x << "," << y;
    }
  }
  // Larger than the box: clipped. None: just cleared, the reference dropped.
  box.SetPicture(MakeBitmapPicture(9, 9));
  // Bottom right pixel of the 5x4 box: a 9x9 picture fills it completely and is cut at its edges,
  // not scaled down.
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 4, 3), gdi::RGB(100, 4, 3));
  box.SetPicture(ole::PicturePtr());
  EXPECT_FALSE(box.Picture());
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 0, 0), 0xFFFFFFu);
}

TEST_F(PictureBoxTest, ThePictureIsTheBackgroundOfWhatAMoveAddsAndOfCls) {
  PictureBox box(&control, "Picture1", 0, 0, 4, 3);
  box.SetBackColor(kSysColorWindowBackground);
  box.SetPicture(MakeBitmapPicture(6, 5));  // wider and higher than the box
  const gdi::COLORREF drawn = gdi::RGB(9, 9, 9);
  // Two marks on top of the picture: (1, 1) survives both the growth and the later shrink, (3, 2)
  // only the growth.
  ASSERT_TRUE(gdi::SetPixelV(box.hDC(), 1, 1, drawn));
  ASSERT_TRUE(gdi::SetPixelV(box.hDC(), 3, 2, drawn));
  auto pic = [](int x, int y) {
    return gdi::RGB(100, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  };

  box.Move(0, 0, 8, 6);
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 1, 1), drawn);      // kept
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 3, 2), drawn);      // kept
  // Column 4 lay outside the 4-wide box when the picture was set, so this pixel can only come from
  // drawing the picture again during the move.
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 4, 0), pic(4, 0));  // once clipped, now shown
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 5, 4), pic(5, 4));
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 6, 0), 0xFFFFFFu);  // beyond the picture
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 0, 5), 0xFFFFFFu);

  // Shrinking to 2x2 cuts (3, 2) off for good; growing back must not bring the old mark up again.
  box.Move(0, 0, 2, 2);
  box.Move(0, 0, 8, 6);
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 1, 1), drawn);
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 3, 2), pic(3, 2));  // cut off, so background again

  box.Cls();
  // Cls removes what was drawn on the box but not the picture, which is part of the background.
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 1, 1), pic(1, 1));
  EXPECT_EQ(gdi::GetPixel(box.hDC(), 7, 5), 0xFFFFFFu);
}

// A picture that is no bitmap: it draws its own pattern at its natural size
// through single pixels and counts how often it is asked to.
class PatternPicture : public ole::IPicture {
 public:
  PatternPicture(int32_t w, int32_t h) : w_(w), h_(h) {}
  virtual ~PatternPicture() = default;
  // Mutable because Render is const and still has to count.
  mutable int renders = 0;
  // Starts with the test's own reference. Release only counts and never deletes, so the object can
  // live on the stack.
  int refs = 1;
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  gdi::HANDLE Handle() const override { return 1; }
  uint32_t Type() const override { return ole::PICTYPE_ICON; }
  gdi::HPALETTE Palette() const override { return 0; }
  int32_t WidthPx() const override { return w_; }
  int32_t HeightPx() const override { return h_; }
  // Ignores the rectangle it is given and draws the whole pattern from the origin. The results of
  // SetPixelV are not checked, since the pattern may reach beyond the box.
  bool Render(gdi::HDC dc, int32_t, int32_t, int32_t, int32_t) const override {
    ++renders;
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) gdi::SetPixelV(dc, x, y, Colour(x, y));
    return true;
  }
  static gdi::COLORREF Colour(int x, int y) {
    // Different steps for x and y make swapped axes visible: pixel (2, 1) is RGB(7, 6, 5) and
    // pixel (1, 2) is RGB(7, 3, 10).
    return gdi::RGB(7, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5));
  }

 private:
  int32_t w_;
  int32_t h_;
};

// What a box of w x h shows after each move, worked out pixel by pixel: the
// background everywhere, the picture at its natural size over it, and the
// old content top-left over both.
TEST_F(PictureBoxTest, EveryMoveShowsWhatAWholeRepaintUnderTheKeptContentWouldShow) {
  struct Size {
    int w;
    int h;
  };
  // Starting from 5x4, the list has growth in one direction only, growth in one with a cut in the
  // other, growth in both, and a cut in both. Each move starts from the result of the one before.
  const std::vector<Size> moves = {{7, 4}, {4, 7}, {9, 9}, {3, 2}, {12, 5}, {5, 12}, {12, 12}};
  enum class Kind { kNone, kBitmap, kPattern };
  for (const Kind kind : {Kind::kNone, Kind::kBitmap, Kind::kPattern}) {
    // One picture is slightly larger than the first box, one is wide and low, one narrow and high,
    // so a move can uncover picture on one side and plain back colour on the other.
    for (const Size pic : {Size{6, 5}, Size{10, 3}, Size{2, 11}}) {
      PictureBox box(&control, "Picture1", 0, 0, 5, 4);
      box.SetBackColor(gdi::RGB(1, 2, 3));
      PatternPicture pattern(pic.w, pic.h);
      // Left empty when the box has no picture, which the expected image tests for below.
      std::function<gdi::COLORREF(int, int)> picture;
      if (kind == Kind::kBitmap) {
        box.SetPicture(MakeBitmapPicture(pic.w, pic.h));
        picture = [](int x, int y) {
          return gdi::RGB(100, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
        };
      } else if (kind == Kind::kPattern) {
        box.SetPicture(ole::PicturePtr(&pattern));
        pattern.AddRef();  // the box's reference; this one stays with the test
        picture = PatternPicture::Colour;
      }
      // Drawn on the box, so its pixels are told from the picture's.
      Paint(box.hDC(), 5, 4);
      int w = 5;
      int h = 4;
      std::vector<gdi::COLORREF> shown(static_cast<size_t>(w * h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown[static_cast<size_t>(y * w + x)] = Mark(x, y);
      for (const Size m : moves) {
        // The layers are applied from the bottom up, a later assignment winning. With the 6x5
        // picture and a move from 5x4 to 7x4, pixel (4, 3) keeps its mark, (5, 0) is new and shows
        // the picture, and (6, 0) lies beyond the picture and shows the back colour.
        std::vector<gdi::COLORREF> want(static_cast<size_t>(m.w * m.h), gdi::RGB(1, 2, 3));
        for (int y = 0; y < m.h; ++y) {
          for (int x = 0; x < m.w; ++x) {
            gdi::COLORREF& c = want[static_cast<size_t>(y * m.w + x)];
            if (picture && x < pic.w && y < pic.h) c = picture(x, y);
            if (x < w && y < h) c = shown[static_cast<size_t>(y * w + x)];
          }
        }
        box.Move(0, 0, static_cast<float>(m.w), static_cast<float>(m.h));
        for (int y = 0; y < m.h; ++y) {
          for (int x = 0; x < m.w; ++x) {
            ASSERT_EQ(gdi::GetPixel(box.hDC(), x, y), want[static_cast<size_t>(y * m.w + x)])
                << "picture " << static_cast<int>(kind) << " " << pic.w << "x" << pic.h << ", box "
                << w << "x" << h << " -> " << m.w << "x" << m.h << " at " << x << "," << y;
          }
        }
        // The expected image becomes the old content of the next move, so pixels that were cut off
        // stay lost in the model as well.
        shown = std::move(want);
        w = m.w;
        h = m.h;
      }
      // The pattern was declared after the box and is destroyed before it, so the box has to give
      // up its reference here.
      box.SetPicture(ole::PicturePtr());
    }
  }
}

// A move while the box's whole image is being replaced (a quarter turn's
// result, copied onto the box its listener resized) draws nothing that the
// copy replaces; when no such copy comes, or it fails, the box shows exactly
// what the moves would have drawn at once.
TEST_F(PictureBoxTest, AMoveInAReplacementDrawsOnlyWhatNoWholeCopyReplaced) {
  struct Size {
    int w;
    int h;
  };
  enum class Then { kWholeCopy, kNothing, kFailedCopy };
  struct Case {
    const char* name;
    std::vector<Size> moves;
    Then then;
  };
  const Case cases[] = {
      {"turned and copied", {{4, 5}}, Then::kWholeCopy},
      {"grown twice and copied", {{8, 6}, {3, 9}}, Then::kWholeCopy},
      {"turned, no copy", {{4, 5}}, Then::kNothing},
      {"grown twice, no copy", {{8, 6}, {3, 9}}, Then::kNothing},
      {"grown, the copy fails", {{8, 6}}, Then::kFailedCopy},
  };
  const gdi::COLORREF copied = gdi::RGB(50, 60, 70);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureBox box(&control, "Picture1", 0, 0, 5, 4);
    box.SetBackColor(gdi::RGB(1, 2, 3));
    PatternPicture pattern(10, 3);  // reaches beyond the box to the right
    box.SetPicture(ole::PicturePtr(&pattern));
    pattern.AddRef();  // the box's reference; this one stays with the test
    Paint(box.hDC(), 5, 4);
    // Taken with the picture set and before any move. A replacement may hold an old bitmap for a
    // while, and the count has to be the same again once it is over.
    const int32_t bitmaps = gt::LiveObjects(gt::ObjKind::Bitmap);
    const int rendersBefore = pattern.renders;

    // What the moves draw at once, pixel by pixel, as the test above works it out.
    int w = 5, h = 4;
    std::vector<gdi::COLORREF> shown;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) shown.push_back(Mark(x, y));
    {
      // The end of this block ends the replacement, and only then are drawings still owed to the
      // box carried out. The pixels and counts are therefore checked after the block.
      const PictureBox::Replacement replacing(box);
      for (const Size m : c.moves) {
        std::vector<gdi::COLORREF> want(static_cast<size_t>(m.w * m.h), gdi::RGB(1, 2, 3));
        for (int y = 0; y < m.h; ++y) {
          for (int x = 0; x < m.w; ++x) {
            gdi::COLORREF& px = want[static_cast<size_t>(y * m.w + x)];
            // The extent of the 10x3 pattern, drawn over the back colour and under the kept
            // content.
            if (x < 10 && y < 3) px = PatternPicture::Colour(x, y);
            if (x < w && y < h) px = shown[static_cast<size_t>(y * w + x)];
          }
        }
        box.Move(0, 0, static_cast<float>(m.w), static_cast<float>(m.h));
        shown = std::move(want);
        w = m.w;
        h = m.h;
      }
      if (c.then != Then::kNothing) {
        // A work bitmap of the box's size, copied whole: it hands its memory over.
        const gdi::UniqueDc work(gdi::CreateCompatibleDC(box.hDC()));
        // Its first content is not to be relied on, so the fill below covers all of it before the
        // copy.
        const gdi::UniqueBitmap bits(gdi::CreateCompatibleBitmapToOverwrite(box.hDC(), w, h));
        // Declared last of the three, so the bitmap is deselected before it and its surface are
        // destroyed.
        const gdi::SelectionScope lent(work.get(), bits.get());
        ASSERT_TRUE(lent);
        const gdi::RECT all{0, 0, w, h};
        ASSERT_TRUE(gdi::FillRectColor(work.get(), &all, copied));
        // Forced right before the copy onto the box, so the work bitmap is complete and only the
        // copy fails.
        if (c.then == Then::kFailedCopy) gt::FailNext(gt::Call::BitBlt);
        EXPECT_EQ(gdi::BitBlt(box.hDC(), 0, 0, w, h, work.get(), 0, 0, gdi::SRCCOPY) != 0,
                  c.then == Then::kWholeCopy);
      }
    }
    if (c.then == Then::kWholeCopy) {
      // The first of two moves is drawn when the second keeps its corner;
      // what the last one would draw never is.
      EXPECT_EQ(pattern.renders, rendersBefore + static_cast<int>(c.moves.size()) - 1);
      // After a whole copy nothing of the layered image remains. In the other cases it stays as
      // the expectation, so a failed copy must look the same as no copy.
      std::fill(shown.begin(), shown.end(), copied);
    }
    EXPECT_EQ(gt::LiveObjects(gt::ObjKind::Bitmap), bitmaps) << "an old bitmap is still held";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(gdi::GetPixel(box.hDC(), x, y), shown[static_cast<size_t>(y * w + x)])
            << x << "," << y;
      }
    }
    // As above, the box must let go of the pattern, which is destroyed first.
    box.SetPicture(ole::PicturePtr());
  }
}

// A picture whose drawing fails: only a fake can show that path.
class BrokenPicture : public ole::IPicture {
 public:
  virtual ~BrokenPicture() = default;
  int refs = 1;
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  gdi::HANDLE Handle() const override { return 12345; }
  uint32_t Type() const override { return ole::PICTYPE_BITMAP; }
  gdi::HPALETTE Palette() const override { return 0; }
  int32_t WidthPx() const override { return 2; }
  int32_t HeightPx() const override { return 2; }
  bool Render(gdi::HDC, int32_t, int32_t, int32_t, int32_t) const override { return false; }
};

TEST_F(PictureBoxTest, APictureThatCannotDrawIsAnInvalidPicture) {
  // Declared outside the block so that its count can still be read after the box is destroyed.
  BrokenPicture broken;
  {
    PictureBox box(&control, "b", 0, 0, 3, 3);
    // This reference is for the pointer below, which takes it over without adding one: the count
    // goes from 1 to 2 and stays there while the box holds the picture.
    broken.AddRef();
    try {
      box.SetPicture(ole::PicturePtr(&broken));
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidPicture);
    }
    // The picture is stored even though drawing it failed, so the caller gets the error and the
    // property still returns the new picture.
    EXPECT_EQ(box.Picture().get(), &broken);
    EXPECT_EQ(broken.refs, 2);
  }
  EXPECT_EQ(broken.refs, 1);  // the box released its reference
}

TEST_F(PictureBoxTest, RefreshAsksTheSiteToRepaint) {
  lienzo::testing::RecordingSite site;
  PictureBox box(&control, "b", 0, 0, 1, 1);
  // With no site to ask, the call passes quietly and is not made up for later: the count below is
  // 2 after three calls.
  box.Refresh();  // no site yet
  control.SetSite(&site);
  box.Refresh();
  box.Refresh();
  EXPECT_EQ(site.repaints, 2);
  // A box without a control has no way to reach a site, and Refresh has to accept that too.
  PictureBox detached(nullptr, "d", 0, 0, 1, 1);
  detached.Refresh();
  EXPECT_EQ(site.repaints, 2);
}

}  // namespace
}  // namespace lienzo::rt
