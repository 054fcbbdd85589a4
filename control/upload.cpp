// Upload: the current file goes to el_host as one multipart/form-data part
// (see multipart_body.h), and the call waits, yielding to the container's
// loop, until the exchange has ended.
//
// Decision: an upload whose exchange failed is reported as a failure, not as
// success. After the wait, upload() raises
//  - kErrUploadTransferFailed when the transfer itself failed (state 11: no
//    connection, a reset, a time-out), with the component's reason, and
//  - kErrUploadRejected when the server answered with a status of 400 or
//    above, with the status and its text.
// The reply of a completed response is still stored and shown by the download
// completion before upload() returns or fails, as every completed response is.
#include <string>

#include "control/inet_calls.h"
#include "control/multipart_body.h"
#include "control/vivorazizi_vudaza.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/do_events.h"
#include "platform/runtime/msgbox.h"

namespace lienzo {

void VivoraziziVudaza::upload() {
  debugMsg("Entra en Upload");
  if (file.empty()) {
    rt::MsgBox(site(), " No hay archivo para subir", rt::vbOKOnly | rt::vbInformation);
    return;
  }
  debugMsg("Abre el fichero " + file);

  // The file named now is the one read and named in the body, even if a call
  // nested in a later trace changes `file`.
  const std::string path = file;
  multipart::Upload request = multipart::ReadFileIntoBody(path);
  debugMsg("ha leido el fichero OK! " + path);
  debugMsg("Genera POST DATA ");
  debugMsg("Envia los datos a " + el_host);

  uploadOutcome_.reset();
  inet_calls::ExecutePost(*InetCtrl, el_host, std::move(request.body), request.header);
  bUploading = -1;

  while (bUploading != 0) rt::DoEvents(site());

  if (uploadOutcome_) RaiseIfUploadFailed(*uploadOutcome_);
}

void VivoraziziVudaza::RaiseIfUploadFailed(const UploadOutcome& outcome) const {
  if (outcome.state == inet_calls::kStateFailed) {
    std::string why = outcome.responseInfo.empty() ? "the transfer failed" : outcome.responseInfo;
    rt::Raise(kErrUploadTransferFailed, "Upload failed: " + why, kControlProgId);
  }
  if (outcome.responseCode >= 400) {
    std::string status = std::to_string(outcome.responseCode);
    if (!outcome.responseInfo.empty()) status += " " + outcome.responseInfo;
    rt::Raise(kErrUploadRejected, "Upload failed: the server answered " + status, kControlProgId);
  }
}

}  // namespace lienzo
