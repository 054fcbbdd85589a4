#include "hosts/common/transform_names.h"

namespace lienzo::hosts {
namespace {

constexpr std::string_view kNames[] = {"90", "180", "270", "horizontal", "vertical"};

}  // namespace

bool IsTransformName(std::string_view name) {
  for (std::string_view known : kNames)
    if (name == known) return true;
  return false;
}

std::string UnknownTransformNote(std::string_view name) {
  std::string note = "\"" + std::string(name) + "\" is not one of the transforms ";
  for (std::string_view known : kNames) {
    if (known != kNames[0]) note += ", ";
    note += known;
  }
  return note + ": mirrored left to right, as for horizontal";
}

}  // namespace lienzo::hosts
