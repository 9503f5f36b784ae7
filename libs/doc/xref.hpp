#pragma once
// The values a cross-reference shows of its target, and the cleaning of story text for them.
#include <string>
#include <string_view>

namespace qv::xref {

// `text` as a reader sees it in a cross-reference or a list of paragraphs: the story marker characters
// and text variables (U+E000 to U+E1FF) dropped, tabs and forced line breaks (U+2028) made spaces, and
// Unicode white space trimmed at both ends. Bytes that are not well-formed UTF-8 are kept as they are.
// Never fails.
std::string clean(std::string_view text);

}  // namespace qv::xref
