/*
 * Stands in for the control's container: each request is recorded first, then a scripted action
 * may run, then the preset answer is returned. Actions can therefore call back into the control
 * and find the current request already in the lists.
 */
#include "tests/support/recording_site.h"

#include <utility>

#include "lienzo/site.h"

namespace lienzo::testing {

void RecordingSite::DuringBox(size_t index, std::function<void()> action) {
  // Stored as an absolute index: with 3 boxes already shown, index 0 waits for boxes[3].
  pending_.push_back({boxes.size() + index, std::move(action)});
}

std::vector<std::string> RecordingSite::BoxTexts() const {
  std::vector<std::string> texts;
  for (const Box& b : boxes) texts.push_back(b.text);
  return texts;
}

int32_t RecordingSite::ShowMessageBox(const std::string& text, const std::string& title,
                                      int32_t style) {
  const size_t index = boxes.size();
  boxes.push_back({text, title, style});
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].index == index) {
      // Taken out of the list before it runs, because the action may show another box or call
      // DuringBox, which changes `pending_`.
      std::function<void()> action = std::move(pending_[i].action);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      action();
      break;
    }
  }
  return boxAnswer;
}

std::string RecordingSite::ShowPopupMenu(const std::string& menuCaption,
                                         const std::vector<rt::PopupEntry>& items) {
  popups.push_back({menuCaption, items});
  if (duringPopup) duringPopup();
  return popupChoice;
}

void RecordingSite::PumpEvents() {
  ++pumps;
  if (duringPump) duringPump();
}

bool RecordingSite::RequestExtent(int32_t widthPx, int32_t heightPx) {
  extentRequests.emplace_back(widthPx, heightPx);
  return grantExtent;
}

void RecordingSite::ReportFailure(const rt::Error& error) {
  failures.push_back({error.number(), error.description(), error.source()});
}

}  // namespace lienzo::testing
