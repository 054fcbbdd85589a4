#pragma once
// The five names the control's rotate knows. Any other text mirrors the
// picture left to right, as "horizontal" does, without a word; a host that
// passes on a name its user typed says so, once, in one line.
#include <string>
#include <string_view>

namespace lienzo::hosts {

// "90", "180", "270", "horizontal" or "vertical", exactly (letter case and
// blanks count, as they do for rotate).
bool IsTransformName(std::string_view name);

// The note for a name that is not one of them, e.g. for "45":
// "\"45\" is not one of the transforms 90, 180, 270, horizontal, vertical:
// mirrored left to right, as for horizontal".
std::string UnknownTransformNote(std::string_view name);

}  // namespace lienzo::hosts
