// Download completion: every completed response (a picture asked for by
// mostrarFoto, the reply to an upload) is stored as "temporal.jpg" in the
// control's folder and shown from there.
//
// Decisions:
// - The body goes to a new file beside "temporal.jpg" and replaces it only
//   once it is whole (rt::AtomicFileWriter: a rename, which never writes
//   through a symlink planted at that name). A transfer that fails or breaks
//   off half-way leaves the earlier file as it was, never a part of a body;
//   the new file is closed and removed on every way out.
// - A completion that arrives through one of the yields while a body is being
//   stored is not handled inside it: it waits its turn and is handled as soon
//   as the first is done (stored and shown), so two bodies never mix.
// - The end of every exchange, state 12 and also state 11 (a failed
//   transfer), clears bUploading, so an upload's wait ends in both cases; how
//   the exchange ended is kept for upload() to judge.
// - A body past the transfer component's memory limit is not copied: it was
//   kept in the control's folder as it arrived (the component's spool
//   folder, set before every request) and is renamed into place. Every other
//   body is read chunk by chunk with one yield each. A body larger than the
//   loader will ever read (its file bound) fails as a transfer as soon as its
//   announced length or its bytes pass that bound, before anything is stored.
// - The stored file is shown as the local file it is, with mostrarFoto's
//   trace and its `file`, but without mostrarFoto's remote test: a folder
//   whose path contains "ttp" (/srv/http/cache) would otherwise send the
//   download file's own path to the transfer component.
// - A failure (an unwritable folder, a failing GetChunk, a body that is no
//   picture) ends the handling of that completion and is reported to the site
//   by the notification boundary; a waiting completion is still handled. When
//   the body cannot be shown, the report also names the address it came from
//   and, for an error page (status 400 and above), the status the server
//   answered with. The reply to an upload that went through (below 400) is
//   reported as that first, with the status and the bytes sent, then why its
//   reply could not be shown: the upload itself succeeded.
// - A failed transfer (state 11) of a download is reported to the site too,
//   with the address and the component's own cause (no connection, a
//   time-out, a certificate that fails its check...): it has no caller, and
//   saying nothing would read as success. Nothing else changes: `file` keeps
//   the address, Picture1 its picture, the download file its content. The
//   failed exchange of an upload is not reported here: upload() raises it to
//   its own caller.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "control/inet_calls.h"
#include "control/vivorazizi_vudaza.h"
#include "lienzo/do_events.h"
#include "platform/core/error.h"
#include "platform/core/file_access.h"
#include "platform/inet/inet_ctrl.h"

namespace lienzo {

namespace {

constexpr size_t kWriteBatch = size_t{64} * 1024;

// Marks the handler busy storing a body for the length of one frame.
class StoringScope {
 public:
  explicit StoringScope(bool& flag) : flag_(flag) { flag_ = true; }
  StoringScope(const StoringScope&) = delete;
  StoringScope& operator=(const StoringScope&) = delete;
  ~StoringScope() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

void VivoraziziVudaza::InetCtrl_StateChanged(int16_t state) {
  if (state != inet::state::kCompleted && state != inet::state::kFailed) return;
  const bool uploadsExchange = bUploading != 0;
  NoteUploadOutcome(state);
  // What the component says of this exchange now: by the time a waiting
  // completion is handled, it may be busy with another request.
  Exchange exchange;
  exchange.address = InetCtrl->URL();
  exchange.responseCode = InetCtrl->ResponseCode();
  exchange.responseInfo = InetCtrl->ResponseInfo();
  exchange.upload = uploadsExchange;
  exchange.bytesSent = uploadsExchange ? uploadBytes_ : 0;
  if (state == inet::state::kFailed) {
    if (!uploadsExchange) RaiseTransferFailed(exchange);
    return;
  }

  pendingCompletions_.push_back(std::move(exchange));
  if (storingResponse_) return;  // the frame storing a body handles this one next

  const StoringScope storing(storingResponse_);
  while (!pendingCompletions_.empty()) {
    const Exchange next = std::move(pendingCompletions_.front());
    pendingCompletions_.pop_front();
    Notify("InetCtrl_StateChanged", [this, &next] { StoreAndShowResponse(next); });
  }
}

void VivoraziziVudaza::RaiseTransferFailed(const Exchange& exchange) const {
  const std::string why =
      exchange.responseInfo.empty() ? "the transfer failed" : exchange.responseInfo;
  rt::Raise(kErrTransferFailed, "Download failed: " + exchange.address + ": " + why, "InetCtrl");
}

void VivoraziziVudaza::NoteUploadOutcome(int16_t state) {
  if (bUploading == 0) return;
  UploadOutcome outcome;
  outcome.address = InetCtrl->URL();
  outcome.state = state;
  outcome.responseCode = InetCtrl->ResponseCode();
  outcome.responseInfo = InetCtrl->ResponseInfo();
  uploadOutcome_ = std::move(outcome);
  bUploading = 0;
}

void VivoraziziVudaza::StoreAndShowResponse(const Exchange& exchange) {
  // A body too large for memory was kept, as it arrived, in a file without a
  // name in this folder: it becomes the download file by a rename, without a
  // copy (one body's worth of disk, and no part of it ever under a name). A
  // smaller one is read chunk by chunk as ever.
  if (!InetCtrl->StoreBody(downloadPath())) {
    rt::AtomicFileWriter out(downloadPath());
    // The chunks arrive 1 KiB at a time, one yield each; they reach the file
    // in larger writes, so a long body costs a write call per 64 KiB rather
    // than per chunk. Nothing of it is visible before the rename anyway.
    std::vector<uint8_t> pending;
    pending.reserve(kWriteBatch);
    for (;;) {
      const rt::Variant chunk = inet_calls::GetChunk(*InetCtrl);
      rt::DoEvents(site());
      if (chunk.isEmpty()) break;
      const rt::ByteArray& bytes = chunk.bytes();
      if (bytes.empty()) break;
      if (pending.size() + bytes.size() > kWriteBatch) {
        out.Write(pending);
        pending.clear();
      }
      pending.insert(pending.end(), bytes.begin(), bytes.end());
    }
    out.Write(pending);
    out.Commit();
  }
  try {
    ShowDownloadFile(downloadPath());
  } catch (const rt::Error& e) {
    // The file alone does not say where the bytes came from, nor that they
    // were an error page. The reply to an upload that went through says
    // that first: the upload succeeded, only its reply is no picture.
    std::string status = std::to_string(exchange.responseCode);
    if (!exchange.responseInfo.empty()) status += " " + exchange.responseInfo;
    if (exchange.upload && exchange.responseCode < 400) {
      throw rt::Error(e.number(),
                      "Upload to " + exchange.address + " went through (" + status + ", " +
                          std::to_string(exchange.bytesSent) +
                          " bytes sent), but its reply could not be shown: " + e.description(),
                      e.source());
    }
    std::string origin = exchange.address;
    if (exchange.responseCode >= 400) {
      origin += " answered " + status;
    } else {
      origin = "from " + origin;
    }
    throw rt::Error(e.number(), e.description() + " (" + origin + ")", e.source());
  }
}

}  // namespace lienzo
