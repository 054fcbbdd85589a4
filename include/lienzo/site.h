#pragma once
// The interface a host (container) implements for the control.
#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/error.h"
#include "lienzo/export.h"

namespace lienzo::rt {

// MsgBox style codes the control uses.
inline constexpr int32_t vbOKOnly = 0;
inline constexpr int32_t vbCritical = 16;
inline constexpr int32_t vbInformation = 64;
inline constexpr int32_t vbOK = 1;  // the button a box returns when answered OK

// How far a transfer of the control has got, in one direction: a download
// (a picture, or the reply to an upload) or an upload's request body.
enum class TransferDirection : int32_t { Download = 0, Upload = 1 };
struct TransferProgress {
  TransferDirection direction = TransferDirection::Download;
  int64_t bytes = 0;  // moved so far by the request under way, in this direction
  int64_t total = 0;  // the size it announced (a body's length); 0 while unknown
};

// One entry of a popup as the site shows it.
struct PopupEntry {
  std::string name;
  std::string caption;
  bool enabled = true;
  bool checked = false;
};

class LIENZO_API Site {
 public:
  virtual ~Site() = default;
  // Modal message box; returns the button pressed (vbOK for OK). `title` is
  // the caption the control chose (its application title when it names no
  // other).
  virtual int32_t ShowMessageBox(const std::string& text, const std::string& title,
                                 int32_t style) = 0;
  // A popup menu at the pointer with the visible items; returns the chosen
  // item's name, or empty text for none.
  virtual std::string ShowPopupMenu(const std::string& menuCaption,
                                    const std::vector<PopupEntry>& items) = 0;
  // Process host events once without blocking (the host half of the yield).
  virtual void PumpEvents() = 0;
  // The control's surface changed; show it again.
  virtual void Repaint() = 0;
  // The control asks to be resized to this inner size in pixels; true when granted.
  virtual bool RequestExtent(int32_t widthPx, int32_t heightPx) = 0;
  // A failure that no caller can receive (raised inside a notification).
  virtual void ReportFailure(const Error& error) = 0;
  // A transfer moved (it comes from the message loop, between the transfer's
  // own notifications, so it may be shown at once). A request that sends a
  // body reports the upload first, then its reply as a download. By default
  // nothing is shown.
  virtual void ReportProgress(const TransferProgress& progress) { (void)progress; }
};

}  // namespace lienzo::rt
