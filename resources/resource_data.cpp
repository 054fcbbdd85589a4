/*
 * Finds a resource's bytes by number, building the toolbox image once on first use and raising for
 * other ids.
 */
#include "platform/core/error.h"
#include "resources/resources.h"
#include "resources/toolbox_bitmap.h"

namespace lienzo {

std::span<const uint8_t> ResourceData(int32_t id) {
  if (id == kToolboxBitmapId) {
    static const std::vector<uint8_t> toolbox = detail::BuildToolboxBitmapFile();
    return toolbox;
  }
  rt::Raise(kResourceNotFound, kResourceNotFoundText);
}

}  // namespace lienzo
