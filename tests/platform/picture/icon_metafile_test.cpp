// Icons, cursors and metafiles: the entry chosen, the two bitmaps an icon is
// built from, and the picture types and extents that come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/icon_decoder.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"
#include "tests/platform/picture/pam_reference.h"
#include "tests/support/metafile_builder.h"

namespace lienzo::rt::picture {
namespace {

using testing::FixturePath;
using testing::ReadBytes;
using testing::ReadPam;
using testing::Rgba;

// The mask packs eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1 of its
// row and shifts it right by 5. The stride is widened before the multiplication, so the row offset
// is not worked out in 32 bits.
bool MaskBit(const gdi::PixelView& v, int32_t x, int32_t y) {
  return (v.top[ptrdiff_t{v.stride} * y + (x >> 3)] >> (7 - (x & 7))) & 1;
}

struct IconCase {
  const char* file;
  int32_t width, height;
  bool isIcon;
  // For the icons in the table this is the centre, with halves rounded down: 17 x 13 gives (8, 6).
  // The cursor's (5, 3) is off centre, so a loader that put the centre there would fail.
  uint32_t hotX, hotY;
};

const IconCase kIcons[] = {
    {"ico_multi.ico", 20, 20, true, 10, 10},  // largest, then deepest: the 32-bit one
    {"ico_24_mask.ico", 17, 13, true, 8, 6},  // transparency from the AND mask
    {"cur_8.cur", 20, 20, false, 5, 3},       // 8-bit with mask, hot spot from the directory
    {"ico_png.ico", 24, 24, true, 12, 12},    // PNG payloads
};

// Each case runs twice: through the decoder and its bitmaps pixel by pixel, then through
// LoadPicture and the icon handle it yields.
class IconFixture : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconFixture, DecodesTheChosenEntryIntoMaskAndColour) {
  const IconCase& c = GetParam();
  const std::vector<uint8_t> bytes = ReadBytes(FixturePath(c.file));
  // The reference's name is the whole fixture name with .pam added, as in ico_multi.ico.pam.
  const Rgba ref = ReadPam(FixturePath(std::string(c.file) + ".pam"));
  const IconImage image = DecodeIconImage(bytes);
  ASSERT_EQ(image.width(), c.width);
  ASSERT_EQ(image.height(), c.height);
  ASSERT_EQ(ref.width, c.width);
  EXPECT_EQ(image.isIcon, c.isIcon);
  EXPECT_EQ(image.xHotspot, c.hotX);
  EXPECT_EQ(image.yHotspot, c.hotY);

  // Counted before the block and compared after it, so the bitmaps must be gone once IconBitmaps
  // leaves its scope.
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    const IconBitmaps bitmaps = MakeIconBitmaps(image);
    gdi::BITMAP mb{};
    // GetObjectA returns the number of bytes it stored; the full size shows that mb was filled in.
    ASSERT_EQ(gdi::GetObjectA(bitmaps.mask(), sizeof mb, &mb), int32_t{sizeof mb});
    EXPECT_EQ(mb.bmBitsPixel, 1);
    gdi::PixelView mask;
    ASSERT_TRUE(gdi::AccessPixels(bitmaps.mask(), &mask));
    Rgba colour;
    ASSERT_TRUE(testing::BitmapPixels(bitmaps.colour(), &colour));
    ASSERT_EQ(colour.width, c.width);
    // Counts transparent pixels, so that a fixture with none cannot pass while leaving the masked
    // case untried.
    int masked = 0;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const uint8_t* r = ref.At(x, y);
        // Only alpha 0 is masked. A pixel of alpha 1 to 254 has a clear mask bit, and its partial
        // cover shows in the composed colour instead.
        const bool transparent = r[3] == 0;
        masked += transparent;
        ASSERT_EQ(MaskBit(mask, x, y), transparent);
        const uint8_t* g = colour.At(x, y);
        // Masked pixels must be black: an icon is drawn by ANDing the mask and then XORing the
        // colour, so any other value there would disturb the background.
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(g[ch], transparent ? 0 : ComposeChannel(r[ch], r[3], 255));
      }
    }
    EXPECT_GT(masked, 0) << "the fixture should have transparent pixels";
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

TEST_P(IconFixture, LoadsAsAnIconPicture) {
  const IconCase& c = GetParam();
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    ole::PicturePtr pic = LoadPicture(FixturePath(c.file));
    ASSERT_TRUE(pic);
    // A cursor is an icon picture too; only fIcon below tells the two apart.
    EXPECT_EQ(pic->Type(), ole::PICTYPE_ICON);
    EXPECT_EQ(pic->WidthPx(), c.width);
    EXPECT_EQ(pic->HeightPx(), c.height);
    gdi::ICONINFO info{};
    ASSERT_NE(gdi::GetIconInfo(pic->Handle(), &info), 0);
    EXPECT_EQ(info.fIcon != 0, c.isIcon);
    EXPECT_EQ(info.xHotspot, c.hotX);
    EXPECT_EQ(info.yHotspot, c.hotY);
    // GetIconInfo hands its caller new bitmaps to delete; keeping either would upset the live
    // count below.
    gdi::DeleteObject(info.hbmColor);
    gdi::DeleteObject(info.hbmMask);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Icons, IconFixture, ::testing::ValuesIn(kIcons),
                         [](const ::testing::TestParamInfo<IconCase>& p) {
                           // Test names may hold only letters, digits and underscores, so
                           // ico_multi.ico becomes ico_multi_ico.
                           std::string n = p.param.file;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Metafiles, LoadAsMetafilePicturesWithExtents) {
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  {
    // The placeable header's box, 170 x 130 at 1440 units an inch, at 96 pixels an inch.
    ole::PicturePtr placeable = LoadPicture(FixturePath("wmf_placeable.wmf"));
    EXPECT_EQ(placeable->Type(), ole::PICTYPE_METAFILE);
    EXPECT_EQ(gdi::GetObjectType(placeable->Handle()), gdi::OBJ_METAFILE);
    // 170 * 96 / 1440 is 11.33 and 130 * 96 / 1440 is 8.67, so 11 and 9 need rounding to nearest;
    // truncating would give a height of 8.
    EXPECT_EQ(placeable->WidthPx(), 11);
    EXPECT_EQ(placeable->HeightPx(), 9);

    // Without one, the extents are where the drawing ends: the rectangle
    // (10,20)-(150,100) ends at 149/99 inclusive, or 150/100.
    ole::PicturePtr plain = LoadPicture(FixturePath("wmf_plain.wmf"));
    EXPECT_EQ(plain->Type(), ole::PICTYPE_METAFILE);
    EXPECT_GE(plain->WidthPx(), 149);
    EXPECT_LE(plain->WidthPx(), 150);
    EXPECT_GE(plain->HeightPx(), 99);
    EXPECT_LE(plain->HeightPx(), 100);

    ole::PicturePtr emf = LoadPicture(FixturePath("emf_rect.emf"));
    EXPECT_EQ(emf->Type(), ole::PICTYPE_ENHMETAFILE);
    EXPECT_EQ(gdi::GetObjectType(emf->Handle()), gdi::OBJ_ENHMETAFILE);
  }
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

TEST(Metafiles, APlainMetafileIsParsedOnceInTimeLinearInItsRecords) {
  // A million pixels and no placeable header: the extents come from the
  // metafile as parsed, not from a second parse through its enhanced form.
  lienzo::testing::WmfBuilder b;
  // Covers x and y from 0 to 999, one call per pixel. The last is (999, 999), hence extents of 999
  // or 1000 below.
  for (int32_t i = 0; i < 1000000; ++i)
    b.setPixel(static_cast<int16_t>(i % 1000), static_cast<int16_t>(i / 1000), 0x123456);
  const std::vector<uint8_t> bytes = b.bytes(0);
  const int32_t liveBefore = gdi::testing::LiveObjectsTotal();
  // Log and clock start once the bytes are built, so neither takes in the builder's work.
  gdi::testing::StartCallLog();
  const auto start = std::chrono::steady_clock::now();
  {
    ole::PicturePtr pic = LoadPicture(PictureSource::Memory(bytes.data(), bytes.size()));
    // A loose bound for a linear pass, but work quadratic in a million records would be some 10^12
    // steps.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(pic->Type(), ole::PICTYPE_METAFILE);
    EXPECT_GE(pic->WidthPx(), 999);
    EXPECT_LE(pic->WidthPx(), 1000);
    EXPECT_GE(pic->HeightPx(), 999);
    EXPECT_LE(pic->HeightPx(), 1000);
  }
  // Stopped after the picture is released, so calls made during its release are logged as well.
  const std::vector<gdi::testing::CallRecord> calls = gdi::testing::StopCallLog();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const gdi::testing::CallRecord& c) {
                            // SetWinMetaFileBits converts a metafile to an enhanced one, which
                            // means going through its records again.
                            return c.call == gdi::testing::Call::SetWinMetaFileBits;
                          }),
            0);
  EXPECT_EQ(gdi::testing::LiveObjectsTotal(), liveBefore);
}

}  // namespace
}  // namespace lienzo::rt::picture
