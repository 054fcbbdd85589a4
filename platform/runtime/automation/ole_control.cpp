/*
 * Supplies the default for controls without host settings: empty settings pass, others raise an
 * error.
 */
#include "platform/runtime/automation/ole_control.h"

#include "platform/core/error.h"

namespace lienzo::rt {

void OleControl::ApplyHostSettings(const HostSettings& settings) {
  if (!settings.empty())
    Raise(err::kInvalidCall, "The class takes no download folder or time-outs");
}

}  // namespace lienzo::rt
