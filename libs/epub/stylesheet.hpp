#pragma once
// The CSS of the reflowable exports: a rule per paragraph style with its resolved values and one per
// character style with what the style sets itself, each selecting the element and class the story
// markup gives the style.
#include <optional>
#include <string>
#include <string_view>

namespace qv {
struct Document;
}

namespace qv::epub {

// The element name followed by ".word" for each word of the class text (split at ASCII white space),
// with a leading digit, a digit after a leading "-", a lone "-" and every ASCII character other than
// letters, digits, "_" and "-" escaped as a backslash, the lower-case hexadecimal code and a space.
// None when the class text holds no word.
std::optional<std::string> class_selector(std::string_view element, std::string_view class_text);

std::string stylesheet(const Document& doc);

}  // namespace qv::epub
