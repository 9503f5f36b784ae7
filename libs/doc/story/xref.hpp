#pragma once
// The values a cross-reference shows of its target, and the cleaning of story text for them.
#include <string>
#include <string_view>

namespace qv::xref {

// What a cross-reference format can insert of its target (Document::xref_values gives them).
struct XrefValues {
  std::string paragraph_text;    // the target paragraph's text, cleaned
  std::string paragraph_number;  // its list number label, or empty
  std::string page_number;       // empty here: composition fills in the page the anchor is laid out on
  std::string anchor_name;       // the target anchor's name, or empty
  std::string chapter_number;    // the document's chapter number in decimal digits
  std::string file_name;         // the document title

  friend bool operator==(const XrefValues&, const XrefValues&) = default;
};

// `text` as a reader sees it in a cross-reference or a list of paragraphs: the story marker characters
// and text variables (U+E000 to U+E1FF) dropped, tabs and forced line breaks (U+2028) made spaces, and
// Unicode white space trimmed at both ends. Bytes that are not well-formed UTF-8 are kept as they are.
// Never fails.
std::string clean(std::string_view text);

// A cross-reference format's definition with its building blocks filled from `values`: "<fullPara />"
// (the number, a space when there is one, then the text), "<paraText />", "<paraNum />", "<pageNum />",
// "<txtAnchrName />", "<chapNum />", "<fileName />", and "<partialPara delim=\"…\" includeDelim=\"…\" />"
// (the text up to the first `delim`, with it when includeDelim is "true"; the whole text when the
// delimiter is empty or absent from it). A tag may have its slash without the space before it and
// attribute values in single or double quotes. Any other tag, and text that is no complete tag, is
// copied as it stands. Never fails.
std::string expand(std::string_view definition, const XrefValues& values);

}  // namespace qv::xref
