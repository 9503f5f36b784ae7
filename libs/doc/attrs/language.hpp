#pragma once
// Language tags from the language names text carries ("English: USA", "$ID/German: Swiss 2006 Reform",
// "Portuguese: Brazilian") or from tags given as names ("de", "en-us"). Text setting, hyphenation,
// quotes and spelling use the tag.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::attrs {

// The language tag for a name or a tag, or none when it names no language this program knows. A tag
// is at most seven bytes, so the string is held inline. Safe from any thread; nothing is kept between
// calls, so no name read from one document changes what another gets.
//
// Rules, the first that gives a result deciding: white space trimmed, a leading "$ID/" dropped, the
// rest lower-cased (full Unicode lower-casing) and split into words of letters and numbers; Chinese
// names and zh tags give zh-Hans, zh-Hant or zh; tag shapes (de, haw, en us, es-419, de-de-1996) give
// the tag with the region in capitals; a few region phrases ("english uk", "norwegian bokmal") and
// language names by their first word give constant tags.
std::optional<std::string> language_tag(std::string_view language);

// The text before the first "-", or the whole tag when it has none: "en-US" gives "en".
std::string_view language_subtag(std::string_view tag);

// Whether a language name stands for English: it begins with "English", or its tag's primary subtag is
// "en".
bool is_english(std::string_view language);

}  // namespace qv::attrs
