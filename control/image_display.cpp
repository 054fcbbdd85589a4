// Image display: mostrarFoto shows a local picture stretched to the control's
// inner size, or hands a remote address to the transfer component.
#include <optional>
#include <string>
#include <utility>

#include "control/vivorazizi_vudaza.h"
#include "imaging/modCopyBitmap.h"
#include "imaging/modOLEPicture.h"
#include "platform/core/error.h"
#include "platform/core/format.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/picture/load_picture.h"

namespace lienzo {

namespace {

// A path is remote when these letters occur anywhere in it, in this case.
constexpr const char* kRemoteMark = "ttp";

constexpr int32_t kSameKind = 0;
constexpr int32_t kSameDepth = 0;

}  // namespace

void VivoraziziVudaza::mostrarFoto(const std::string& archivo) {
  // A call nested inside the trace's message box may change what `archivo`
  // refers to (it can be `file` itself); the path asked for is this one.
  const std::string path = archivo;
  debugMsg("Se muestra el archivo " + path);
  file = path;
  // Another file: nothing has been turned in it yet.
  shownTurn_ = gdi::kIdentity;
  ++shownCount_;
  if (path.find(kRemoteMark) != std::string::npos) {
    RequestRemote(path);
  } else {
    ShowLocal(path, false);
  }
}

void VivoraziziVudaza::ShowDownloadFile(const std::string& path) {
  // As mostrarFoto does it, trace and `file` included, but local whatever the
  // path holds: the download file is a file, even in a folder such as
  // /srv/http/cache whose name contains the remote mark. It is the control's
  // own file, so a symlink planted at its name is refused, never followed.
  debugMsg("Se muestra el archivo " + path);
  file = path;
  // A stored response is a picture of its own, shown upright: a turn made
  // on the picture before it (during the download, or before the upload
  // whose reply this is) is not its turn.
  shownTurn_ = gdi::kIdentity;
  ++shownCount_;
  ShowLocal(path, true);
}

void VivoraziziVudaza::RequestRemote(const std::string& address) {
  // The order the transfer component expects: the access type, the address, then
  // a GET without an address of its own. It returns at once; the response
  // arrives later as StateChanged.
  InetCtrl->SetAccessType(static_cast<int32_t>(inet::AccessType::Default));
  InetCtrl->SetURL(address);
  PrepareTransfer();
  InetCtrl->Execute(std::nullopt, "GET");
}

void VivoraziziVudaza::ShowLocal(const std::string& path, bool ownFile) {
  // The size is known before the load, so the loader may decode a large
  // photograph straight at a fraction of its size, or average its rows into
  // the shown size as they are decoded (a picture with a side of 0 keeps the
  // source's size there, and so is loaded whole). The copy below then shows
  // the same pixels either way.
  const int32_t width = rt::CLng(ScaleWidth());
  const int32_t height = rt::CLng(ScaleHeight());
  ole::PicturePtr loaded =
      ownFile ? rt::LoadPicture(rt::PictureSource::OwnFile(path), {width, height, true})
              : rt::LoadPicture(path, {width, height, true});
  if (!loaded) return;
  const int32_t handle = loaded->Handle();

  int32_t palette = 0;
  gdi::HBITMAP copy = 0;
  try {
    copy = CopyBitmap(handle, kSameKind, width, height, kSameDepth, gdi::HALFTONE, palette, 0);
  } catch (const rt::Error& e) {
    // The copy's arithmetic overflows for a size the control accepts
    // (32767 x 32767 needs more than 2 GiB): say which step and which size.
    if (e.number() != rt::err::kOverflow) throw;
    rt::Raise(e.number(),
              e.description() + ": cannot copy " + path + " to the control's " +
                  std::to_string(width) + " x " + std::to_string(height) + " pixels",
              e.source());
  }

  // The picture object owns the copy from here on; when none can be made the
  // copy is released, and Picture1 ends up empty (a picture that is no bitmap,
  // or an empty one, shows nothing rather than failing).
  ole::PicturePtr shown = HandleToPicture(copy, rt::kTrue.value, 0, rt::kTrue.value);
  Picture1.SetPicture(std::move(shown));
  // `loaded` goes here, and with it the loader's own bitmap.
}

}  // namespace lienzo
