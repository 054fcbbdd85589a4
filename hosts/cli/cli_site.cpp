#include "hosts/cli/cli_site.h"

namespace lienzo::cli {

std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += c;
    }
  }
  return out;
}

int32_t CliSite::ShowMessageBox(const std::string& text, const std::string& title, int32_t style) {
  const bool critical = (style & 0x70) == rt::vbCritical;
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
    if (e.name == popupAnswer_ || e.caption == popupAnswer_) {
      chosen = e.name;
      popupMatched_ = true;
      break;
    }
  }
  popupAnswer_.clear();
  return chosen;
}

void CliSite::ReportFailure(const rt::Error& error) {
  if (beforeWrite_) beforeWrite_();
  std::fprintf(err_, "[lienzo] notification failed: %d %s\n", error.number(),
               OneLine(error.description()).c_str());
  std::fflush(err_);
}

}  // namespace lienzo::cli
