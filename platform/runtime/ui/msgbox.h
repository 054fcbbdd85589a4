#pragma once
// Modal message boxes, shown by the container through its site.
#include <cstdint>
#include <string>

#include "platform/runtime/core/site.h"

namespace lienzo::rt {

// Shows `prompt` with the style `buttons` (vbOKOnly, vbCritical,
// vbInformation; any other code goes to the site unchanged) and returns the
// button the user pressed. An empty title shows the application title
// kAppTitle. Without a site nothing is shown and vbOK is returned. Runs
// nested: the site's modal loop may deliver notifications before it returns.
int32_t MsgBox(Site* site, const std::string& prompt, int32_t buttons = vbOKOnly,
               const std::string& title = {});

}  // namespace lienzo::rt
