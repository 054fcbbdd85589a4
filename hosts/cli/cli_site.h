#pragma once
// The headless host's site: message boxes become one line each on stderr and
// are answered OK; a popup is answered with the item the current --click
// step names; failures nobody can receive become one line too, and are
// counted, as are error message boxes, so the run can end with the exit
// code that says something failed.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lienzo/site.h"

namespace lienzo::cli {

class CliSite : public rt::Site {
 public:
  // `beforeWrite` runs before each line the site writes (to clear a progress
  // line); `onProgress` receives the control's progress reports.
  explicit CliSite(std::FILE* err, std::function<void()> beforeWrite = {},
                   std::function<void(const rt::TransferProgress&)> onProgress = {})
      : err_(err), beforeWrite_(std::move(beforeWrite)), onProgress_(std::move(onProgress)) {}

  // The item (name or caption) the next popup answers with; empty: none.
  void AnswerNextPopup(std::string item) {
    popupAnswer_ = std::move(item);
    popupShown_ = popupMatched_ = false;
  }
  // Whether a popup was shown since AnswerNextPopup, and whether the item matched.
  bool popupShown() const { return popupShown_; }
  bool popupMatched() const { return popupMatched_; }
  // Failures reported and error message boxes shown so far.
  int failures() const { return failures_; }

  int32_t ShowMessageBox(const std::string& text, const std::string& title, int32_t style) override;
  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override;
  void PumpEvents() override {}
  void Repaint() override {}
  bool RequestExtent(int32_t, int32_t) override { return true; }
  void ReportFailure(const rt::Error& error) override;
  void ReportProgress(const rt::TransferProgress& progress) override {
    if (onProgress_) onProgress_(progress);
  }

 private:
  std::FILE* err_;
  std::function<void()> beforeWrite_;
  std::function<void(const rt::TransferProgress&)> onProgress_;
  std::string popupAnswer_;
  bool popupShown_ = false;
  bool popupMatched_ = false;
  int failures_ = 0;
};

// CR LF (and a lone CR or LF) inside a message shown as " / ", and every
// other control character escaped visibly (TerminalSafe): every line the
// host writes passes through here.
std::string OneLine(const std::string& text);

// Whether a menu caption is the one a user typed: the same text, where the
// degree sign U+00B0 stands for the ordinal indicator U+00BA the captions
// carry ("Rotar 90°" for "Rotar 90º"), since keyboards offer the former.
bool SameCaption(const std::string& caption, const std::string& typed);

}  // namespace lienzo::cli
