#include "imaging/modOLEPicture.h"

#include <vector>

#include "platform/gdi/owners.h"

namespace lienzo {

ole::PicturePtr HandleToPicture(int32_t graphicHandle, int16_t ownHandle, int32_t bitmapPalette,
                                int16_t deleteOnFailure) {
  const int32_t type = gdi::GetObjectType(graphicHandle);
  ole::PICTDESC desc{};
  switch (type) {
    case gdi::OBJ_BITMAP:
      desc.cbSizeofstruct = 16;
      desc.picType = ole::PICTYPE_BITMAP;
      desc.field4 = bitmapPalette;
      break;
    case gdi::OBJ_METAFILE: {
      desc.cbSizeofstruct = 20;
      desc.picType = ole::PICTYPE_METAFILE;
      // A Windows metafile keeps no size; its extents are the bounds of what
      // it draws, learnt from an enhanced copy.
      const gdi::HENHMETAFILE emf = WmfToEmf(graphicHandle);
      if (emf != 0) {
        gdi::ENHMETAHEADER header{};
        gdi::GetEnhMetaFileHeader(emf, sizeof header, &header);
        desc.field4 = header.rclBounds.right;
        desc.field5 = header.rclBounds.bottom;
        gdi::DeleteEnhMetaFile(emf);
      }
      break;
    }
    case gdi::OBJ_ENHMETAFILE:
      desc.cbSizeofstruct = 12;
      desc.picType = ole::PICTYPE_ENHMETAFILE;
      break;
    default: {
      gdi::ICONINFO info{};
      if (gdi::GetIconInfo(graphicHandle, &info)) {
        desc.cbSizeofstruct = 12;
        desc.picType = ole::PICTYPE_ICON;
        // The query's two bitmaps are ours, deleted here colour first; the
        // icon itself is what is wrapped.
        const gdi::UniqueBitmap mask(info.hbmMask);
        const gdi::UniqueBitmap colour(info.hbmColor);
      }
      break;
    }
  }
  // Not a picture's handle: leave it alone, whatever deleteOnFailure says.
  if (desc.cbSizeofstruct == 0) return {};

  desc.handle = graphicHandle;
  rt::Guid iid{};
  PictureIID(iid);
  ole::IPicture* raw = nullptr;
  const rt::HRESULT hr = ole::OleCreatePictureIndirect(&desc, iid, ownHandle != 0 ? -1 : 0, &raw);
  ole::PicturePtr picture(raw);
  if (hr != rt::S_OK) picture.reset();

  if (!picture && deleteOnFailure != 0) {
    switch (type) {
      case gdi::OBJ_BITMAP:
        gdi::DeleteObject(graphicHandle);
        break;
      case gdi::OBJ_METAFILE:
        gdi::DeleteMetaFile(graphicHandle);
        break;
      case gdi::OBJ_ENHMETAFILE:
        gdi::DeleteEnhMetaFile(graphicHandle);
        break;
      default:
        gdi::DestroyIcon(graphicHandle);
        break;
    }
  }
  return picture;
}

gdi::HENHMETAFILE WmfToEmf(gdi::HMETAFILE metafileHandle) {
  const gdi::HDC recording = gdi::CreateEnhMetaFileA(0, nullptr, nullptr, nullptr);
  const bool played = gdi::PlayMetaFile(recording, metafileHandle) != 0;
  const gdi::HENHMETAFILE recorded = gdi::CloseEnhMetaFile(recording);
  if (played && recorded != 0) return recorded;
  // A replay that failed part-way leaves a partial recording; and a recording
  // that could not be closed is still a live surface.
  if (recorded != 0) {
    gdi::DeleteEnhMetaFile(recorded);
  } else if (recording != 0) {
    gdi::DeleteDC(recording);
  }

  const uint32_t size = gdi::GetMetaFileBitsEx(metafileHandle, 0, nullptr);
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(size);
  if (gdi::GetMetaFileBitsEx(metafileHandle, size, bytes.data()) == 0) return 0;
  const gdi::METAFILEPICT pict{0, 0, 0, metafileHandle};
  return gdi::SetWinMetaFileBits(size, bytes.data(), 0, &pict);
}

void PictureIID(rt::Guid& iid) {
  iid.data1 = 0x7BF80980;
  iid.data2 = 0xBF32;
  iid.data3 = 0x101A;
  const uint8_t tail[8] = {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB};
  for (int i = 0; i < 8; ++i) iid.data4[i] = tail[i];
}

}  // namespace lienzo
