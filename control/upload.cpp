// Upload: the current file goes to el_host as one multipart/form-data part
// (see multipart_body.h), and the call waits, yielding to the container's
// loop, until the exchange has ended.
//
// Decision: an upload whose exchange failed is reported as a failure, not as
// success. After the wait, upload() raises
//  - kErrTransferFailed when the transfer itself failed (state 11: no
//    connection, a reset, a time-out), with the address and the component's
//    reason, and
//  - kErrUploadRejected when the server answered with a status of 400 or
//    above, with the address, the status and its text.
// The reply of a completed response is still stored and shown by the download
// completion before upload() returns or fails, as every completed response is.
//
// Decision: an empty upload address fails with error 5 before anything is
// sent (the transfer component would otherwise reuse the address of its last
// request).
//
// Decision: the file is sent from disk, not assembled in memory with the
// body: the component reads it while it sends (InetCtrl::ExecutePost). A file whose length or
// modification time changes while it is sent fails the upload (kErrTransferFailed, naming the file)
// instead of sending a body that disagrees with its Content-Length.
#include <memory>
#include <string>

#include "control/multipart_body.h"
#include "control/vivorazizi_vudaza.h"
#include "lienzo/do_events.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/runtime/ui/msgbox.h"

namespace lienzo {

void VivoraziziVudaza::upload() {
  debugMsg("Entra en Upload");
  if (file.empty()) {
    rt::MsgBox(site(), " No hay archivo para subir", rt::vbOKOnly | rt::vbInformation, kAppTitle);
    return;
  }
  debugMsg("Abre el fichero " + file);

  // The file named now is the one read and named in the body, even if a call
  // nested in a later trace changes `file`.
  const std::string path = file;
  SendFile(path, path, multipart::kContentType);
}

void VivoraziziVudaza::SendFile(const std::string& path, const std::string& name,
                                std::string_view contentType) {
  // The file is read once through here (for its boundary) and then sent from
  // disk while the wait below runs, never held whole in memory. The control's
  // own download file is read without following a symlink planted at its
  // name; a path the container gave is read as users expect.
  std::unique_ptr<multipart::FileBody> body =
      multipart::FileBody::Open(path, name, contentType, !IsDownloadFile(path));
  debugMsg("ha leido el fichero OK! " + path);
  debugMsg("Genera POST DATA ");
  debugMsg("Envia los datos a " + el_host);

  // The transfer component reads an empty address as "the address of the last
  // request", which would post the file to wherever the last picture came
  // from. Without an upload address nothing is sent.
  if (el_host.empty()) {
    rt::Raise(rt::err::kInvalidCall, "Upload failed: no upload address (uploadURL) is set",
              kVivoraziziVudazaProgId);
  }

  uploadOutcome_.reset();
  PrepareTransfer();
  const std::string header = body->header();
  uploadBytes_ = body->size();
  InetCtrl->ExecutePost(el_host, std::move(body), header);
  bUploading = -1;

  while (bUploading != 0) {
    rt::DoEvents(site());
    // The component delivers 11 or 12 before it stops executing; one that
    // stopped without either (a request cancelled under us) ends the wait too,
    // instead of leaving it to yield for ever.
    if (bUploading != 0 && !InetCtrl->StillExecuting()) {
      bUploading = 0;
      UploadOutcome stopped;
      stopped.address = InetCtrl->URL();
      stopped.state = inet::state::kFailed;
      stopped.responseInfo = "the transfer was stopped before it ended";
      uploadOutcome_ = std::move(stopped);
    }
  }

  if (uploadOutcome_) RaiseIfUploadFailed(*uploadOutcome_);
}

void VivoraziziVudaza::RaiseIfUploadFailed(const UploadOutcome& outcome) const {
  if (outcome.state == inet::state::kFailed) {
    std::string why = outcome.responseInfo.empty() ? "the transfer failed" : outcome.responseInfo;
    rt::Raise(kErrTransferFailed, "Upload failed: " + outcome.address + ": " + why,
              kVivoraziziVudazaProgId);
  }
  if (outcome.responseCode >= 400) {
    std::string status = std::to_string(outcome.responseCode);
    if (!outcome.responseInfo.empty()) status += " " + outcome.responseInfo;
    rt::Raise(kErrUploadRejected, "Upload failed: " + outcome.address + " answered " + status,
              kVivoraziziVudazaProgId);
  }
}

}  // namespace lienzo
