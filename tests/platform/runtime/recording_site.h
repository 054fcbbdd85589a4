/*
 * Stores the arguments of each request or counts it, then returns a preset answer where one is
 * due, so a test sets the answer fields first, runs the code and reads the records afterwards. The
 * popup and pump calls can also run a hook midway.
 */
#pragma once
// A site that records what the run time asks of its container and answers
// from a script, for tests.
#include <functional>
#include <string>
#include <vector>

#include "lienzo/site.h"

namespace lienzo::rt::testing {

class RecordingSite : public Site {
 public:
  struct Box {
    std::string text, title;
    int32_t style;
  };
  struct Popup {
    std::string caption;
    std::vector<PopupEntry> items;
  };

  std::vector<Box> boxes;
  std::vector<Popup> popups;
  std::vector<std::pair<int32_t, int32_t>> extentRequests;
  std::vector<Error> failures;
  int repaints = 0;
  int pumps = 0;

  int32_t boxAnswer = vbOK;
  std::string popupAnswer;
  bool grantExtent = true;
  std::function<void()> onPopup;  // runs while the popup is "open"
  std::function<void()> onPump;

  int32_t ShowMessageBox(const std::string& text, const std::string& title,
                         int32_t style) override {
    boxes.push_back({text, title, style});
    return boxAnswer;
  }
  std::string ShowPopupMenu(const std::string& caption,
                            const std::vector<PopupEntry>& items) override {
    popups.push_back({caption, items});
    // The hook runs after the popup is stored and before popupAnswer is read, so it can inspect
    // popups.back() and still choose what the call returns.
    if (onPopup) onPopup();
    return popupAnswer;
  }
  void PumpEvents() override {
    ++pumps;
    if (onPump) onPump();
  }
  void Repaint() override { ++repaints; }
  bool RequestExtent(int32_t w, int32_t h) override {
    extentRequests.emplace_back(w, h);
    return grantExtent;
  }
  void ReportFailure(const Error& error) override { failures.push_back(error); }
};

}  // namespace lienzo::rt::testing
