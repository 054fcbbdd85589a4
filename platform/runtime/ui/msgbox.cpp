/*
 * Forwards a message box request to the container's site, with reordered arguments.
 */
#include "platform/runtime/ui/msgbox.h"

namespace lienzo::rt {

int32_t MsgBox(Site* site, const std::string& prompt, int32_t buttons, const std::string& title) {
  if (!site) return vbOK;
  return site->ShowMessageBox(prompt, title, buttons);
}

}  // namespace lienzo::rt
