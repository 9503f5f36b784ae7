#pragma once
// The text another program hands over as the clipboard's contents, made text the program can keep.
#include <string>
#include <string_view>

namespace qv::ui::detail {

// UTF-8 of what a selection's owner gave: LATIN1 for the STRING target (each byte a code point),
// otherwise UTF8_STRING's bytes with each byte that starts no well-formed sequence replaced by U+FFFD.
// The owner is any program on the display, so its bytes are never trusted to be what it names them.
std::string selection_text(std::string_view bytes, bool latin1);

}  // namespace qv::ui::detail
