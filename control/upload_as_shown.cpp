// uploadAsShown: the current file turned and mirrored as Picture1 shows it,
// at the file's full size, in the same request as upload() and with the same
// wait and failures. The turning is the platform's (platform/asshown); this
// only says which turn and what to call the result.
//
// Decisions:
// - With nothing to turn (no transform since the file was shown, and no EXIF
//   orientation that the loader applied), the request is upload()'s, byte
//   for byte: the file's own bytes under its own name as "image/pjpeg".
// - Otherwise the part carries the turned picture under the current file's
//   name with an extension that says what it holds, as "image/jpeg" or
//   "image/png".
// - The turned picture is a new file in the control's folder, removed when
//   the request is over, whether it succeeded or not. When it cannot be made
//   the call fails with that error and nothing is sent.
// - Without an upload address the call fails before any turning is done.
#include <string>

#include "control/multipart_body.h"
#include "control/vivorazizi_vudaza.h"
#include "platform/asshown/as_shown.h"
#include "platform/core/error.h"
#include "platform/runtime/ui/msgbox.h"

namespace lienzo {

void VivoraziziVudaza::uploadAsShown() {
  debugMsg("Entra en uploadAsShown");
  if (file.empty()) {
    rt::MsgBox(site(), " No hay archivo para subir", rt::vbOKOnly | rt::vbInformation, kAppTitle);
    return;
  }
  // What is shown now is what is sent, whatever a call nested in a trace or
  // in the wait does to `file` or to the picture afterwards.
  const std::string path = file;
  const gdi::Orientation turn = shownTurn_;
  if (el_host.empty()) {
    rt::Raise(rt::err::kInvalidCall, "Upload failed: no upload address (uploadURL) is set",
              kVivoraziziVudazaProgId);
  }
  debugMsg("Abre el fichero " + path);

  const asshown::AsShown shown = asshown::PrepareAsShown(path, turn, folder());
  if (!shown.changed) {
    SendFile(path, path, multipart::kContentType);
    return;
  }
  if (shown.reencoded) {
    debugMsg("La imagen no ocupa bloques enteros: se vuelve a codificar con calidad " +
             std::to_string(shown.quality) + " y submuestreo " + shown.subsampling);
  }
  debugMsg("Se envia como se muestra " + path);
  SendFile(shown.file.path(), asshown::WithTrueExtension(path, shown.extension), shown.contentType);
  // `shown` removes the turned file here, and on the way out of a failure.
}

}  // namespace lienzo
