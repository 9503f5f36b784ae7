// The built-in text variables and cross-reference formats of a new document.
#include "doc/story/generated_text.hpp"

namespace qv {

// Position matters as well as content: by the header's U+E100 + n rule, File Name at index 2 is
// shown by U+E102, so new entries belong at the end.
std::vector<TextVariable> vars::defaults() {
  return {
      {"Chapter Number", VarKind::ChapterNumber{}, "", ""},
      {"Creation Date", VarKind::CreationDate{"MM/dd/yy"}, "", ""},
      {"File Name", VarKind::FileName{false}, "", ""},
      {"Last Page Number", VarKind::LastPageNumber{false}, "", ""},
      {"Modification Date", VarKind::ModificationDate{"MMMM d, yyyy h:mm aa"}, "", ""},
      {"Output Date", VarKind::OutputDate{"MM/dd/yy"}, "", ""},
      {"Running Header", VarKind::RunningHeader{"[Basic Paragraph]", Use::firstOnPage, false}, "", ""},
  };
}

std::vector<XrefFormat> xref::default_formats() {
  // Each base format is its tag in quotation marks, except the paragraph number, which stands alone.
  const std::string full = "\"<fullPara />\"";
  // The quotation marks close before on_page is appended, so the page reference stays outside
  // them.
  const std::string text = "\"<paraText />\"";
  const std::string number = "<paraNum />";
  const std::string anchor = "\"<txtAnchrName />\"";
  // Only the outermost quotation marks are printed text; the inner ones delimit the tag's
  // attribute values.
  const std::string partial = "\"<partialPara delim=\":\" includeDelim=\"false\" />\"";
  // The leading space separates this from the base format, which is why the plain Page Number
  // entry spells out its own text.
  const std::string on_page = " on page <pageNum />";
  return {
      {"Full Paragraph & Page Number", full + on_page},
      {"Full Paragraph", full},
      {"Paragraph Text & Page Number", text + on_page},
      {"Paragraph Text", text},
      {"Paragraph Number & Page Number", number + on_page},
      {"Paragraph Number", number},
      {"Text Anchor Name & Page Number", anchor + on_page},
      {"Text Anchor Name", anchor},
      {"Page Number", "page <pageNum />"},
      {"Partial Paragraph & Page Number", partial + on_page},
      {"Partial Paragraph", partial},
  };
}


VarKind::VarKind(const VarKind&) = default;
// Declaring the copy operations suppresses implicit moves, so without these a move would copy the
// strings.
VarKind::VarKind(VarKind&&) noexcept = default;
VarKind& VarKind::operator=(const VarKind&) = default;
VarKind& VarKind::operator=(VarKind&&) noexcept = default;
VarKind::~VarKind() = default;
// The variant compares its alternative first: CreationDate and OutputDate differ even when both
// hold "MM/dd/yy".
bool operator==(const VarKind&, const VarKind&) = default;

}  // namespace qv
