#pragma once
// Text that reaches the terminal from elsewhere (a server's status line, a
// property value, a file name) is written so that it can only ever show as
// text: a control character in it would otherwise move the cursor, recolour
// or retitle the terminal, or hide what came before it.
#include <string>
#include <string_view>

namespace lienzo::cli {

// `text` with every C0 control character (U+0000 to U+001F, tab, CR and LF
// included), DEL, every C1 control character (U+0080 to U+009F, which some
// terminals obey as escape sequences) and every byte that is not part of
// valid UTF-8 written as a visible escape: \xNN for a byte, \u00NN for a C1
// character. A backslash is written as it is. Other UTF-8 text passes
// unchanged.
std::string TerminalSafe(std::string_view text);

}  // namespace lienzo::cli
