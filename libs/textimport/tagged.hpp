#pragma once
// Tagged text: the test that picks the tagged-text reader, its decoding, and the writer of a story as
// tagged text.
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "doc/story.hpp"

namespace qv::textimport::tagged {

// The story as tagged text: the "<ASCII-WIN>" header, each paragraph's style, each run's character
// style and font, style and size overrides, every character outside printable ASCII as a code tag.
std::string tagged_text(const Document& document, const Story& story);

// The bytes as text for the tagged-text reader: UTF-16 after its byte-order mark (either order),
// else UTF-8 with leading byte-order marks dropped, bad sequences made U+FFFD.
std::string decode(std::string_view bytes);
// Whether the bytes begin, after white space, with a tagged-text header ("<ASCII-", "<UNICODE-" or
// "<ANSI-").
bool is_tagged(std::string_view bytes);

}  // namespace qv::textimport::tagged
