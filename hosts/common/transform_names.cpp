/*
 * Checks a name against the control's own table of transforms and builds the note for one that is
 * not in it, so both follow the table when it changes.
 */
#include "hosts/common/transform_names.h"

#include "lienzo/lienzo.h"

namespace lienzo::hosts {

bool IsTransformName(std::string_view name) {
  for (const TransformEntry& known : Control::Transforms())
    if (name == known.name) return true;
  return false;
}

std::string UnknownTransformNote(std::string_view name) {
  std::string note = "\"" + std::string(name) + "\" is not one of the transforms ";
  bool first = true;
  for (const TransformEntry& known : Control::Transforms()) {
    if (!first) note += ", ";
    note += known.name;
    first = false;
  }
  return note + ": mirrored left to right, as for horizontal";
}

}  // namespace lienzo::hosts
