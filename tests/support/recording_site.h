#pragma once
// A site that records everything the control and the run time ask of their
// container, in order, answers from a script, and can act from inside a
// message box or a popup the way a real modal loop lets the container act
// (nested calls into the control).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lienzo/site.h"

namespace lienzo::testing {

class RecordingSite : public rt::Site {
 public:
  struct Box {
    std::string text;
    std::string title;
    int32_t style;
    bool operator==(const Box&) const = default;
  };
  struct Popup {
    std::string caption;
    std::vector<rt::PopupEntry> items;
  };
  struct Failure {
    int32_t number;
    std::string description;
    std::string source;
  };

  std::vector<Box> boxes;
  std::vector<Popup> popups;
  std::vector<std::pair<int32_t, int32_t>> extentRequests;
  std::vector<Failure> failures;
  int repaints = 0;
  int pumps = 0;

  // The button every message box returns.
  int32_t boxAnswer = rt::vbOK;
  // The name of the popup item to choose (empty: none).
  std::string popupChoice;
  // Runs while a popup is open, before it returns.
  std::function<void()> duringPopup;
  // Whether the control's size requests are granted.
  bool grantExtent = true;
  // Runs inside the message box with the given index (0: the first box shown
  // from now on), before the box returns. Each runs once.
  void DuringBox(size_t index, std::function<void()> action);
  // Runs inside every PumpEvents call (the host half of a yield).
  std::function<void()> duringPump;

  std::vector<std::string> BoxTexts() const;

  int32_t ShowMessageBox(const std::string& text, const std::string& title, int32_t style) override;
  std::string ShowPopupMenu(const std::string& menuCaption,
                            const std::vector<rt::PopupEntry>& items) override;
  void PumpEvents() override;
  void Repaint() override { ++repaints; }
  bool RequestExtent(int32_t widthPx, int32_t heightPx) override;
  void ReportFailure(const rt::Error& error) override;

 private:
  struct Pending {
    size_t index;
    std::function<void()> action;
  };
  std::vector<Pending> pending_;
};

}  // namespace lienzo::testing
