/*
 * Answers the control's requests without a window and writes its messages to one stream, a line
 * each. A click step stores its answer first, the popup uses it up, and the two popup flags then
 * tell the host how it went. Error boxes and reported failures share one counter, which decides
 * the exit code.
 */
#include "hosts/cli/cli_site.h"

#include <string_view>

#include "hosts/cli/terminal_text.h"

namespace lienzo::cli {

std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out += TerminalSafe(std::string_view(text).substr(start, i - start));
    // CR LF counts as one break, so "a\r\nb" gives "a / b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += " / ";
    start = i + 1;
  }
  out += TerminalSafe(std::string_view(text).substr(start));
  return out;
}

bool SameCaption(const std::string& caption, const std::string& typed) {
  static constexpr std::string_view kDegree = "\u00B0", kOrdinal = "\u00BA";
  if (caption.size() != typed.size()) return false;
  for (size_t i = 0; i < caption.size(); ++i) {
    // The first byte of both signs is equal and passes here; only the second reaches the pair test
    // below. The swap works one way: a degree sign in the caption does not match a typed ordinal.
    if (caption[i] == typed[i]) continue;
    // Both signs are two bytes in UTF-8 and differ in the second only.
    if (i > 0 && std::string_view(caption).substr(i - 1, 2) == kOrdinal &&
        std::string_view(typed).substr(i - 1, 2) == kDegree) {
      continue;
    }
    return false;
  }
  return true;
}

int32_t CliSite::ShowMessageBox(const std::string& text, const std::string& title, int32_t style) {
  // The mask drops the other style bits, such as the choice of buttons, before comparing.
  const bool critical = (style & 0x70) == rt::vbCritical;
  if (critical) ++failures_;
  if (beforeWrite_) beforeWrite_();
  std::fprintf(err_, "[%s] (%s) %s\n", OneLine(title).c_str(), critical ? "error" : "info",
               OneLine(text).c_str());
  std::fflush(err_);
  return rt::vbOK;
}

std::string CliSite::ShowPopupMenu(const std::string& /*menuCaption*/,
                                   const std::vector<rt::PopupEntry>& items) {
  popupShown_ = true;
  popupMatched_ = false;
  std::string chosen;
  for (const rt::PopupEntry& e : items) {
    if (e.name == popupAnswer_ || SameCaption(e.caption, popupAnswer_)) {
      chosen = e.name;
      popupMatched_ = true;
      break;
    }
  }
  // One answer serves one popup; a later one must be given its own.
  popupAnswer_.clear();
  return chosen;
}

void CliSite::ReportFailure(const rt::Error& error) {
  ++failures_;
  if (beforeWrite_) beforeWrite_();
  std::fprintf(err_, "[lienzo] notification failed: %d %s\n", error.number(),
               OneLine(error.description()).c_str());
  std::fflush(err_);
}

}  // namespace lienzo::cli
