#pragma once
// Modal message boxes, shown by the container through its site.
#include <cstdint>
#include <string>

#include "lienzo/site.h"

namespace lienzo::rt {

// Shows `prompt` with the style `buttons` (vbOKOnly, vbCritical,
// vbInformation; any other code goes to the site unchanged) under the caption
// `title` (the application passes its own title when it has no other) and
// returns the button the user pressed. Without a site nothing is shown and
// vbOK is returned. Runs nested: the site's modal loop may deliver
// notifications before it returns.
int32_t MsgBox(Site* site, const std::string& prompt, int32_t buttons, const std::string& title);

}  // namespace lienzo::rt
