#pragma once
// The definitions behind text the document generates rather than holds: text variables,
// cross-reference formats and the index options. Plain values held by the document.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/ids.hpp"

namespace qv {

// Which occurrence on a page a running header repeats.
enum class Use : std::uint8_t { firstOnPage, lastOnPage };
// "FirstOnPage", "LastOnPage", for debug output.
std::string_view debug_name(Use v);

// What a text variable shows.
struct VarKind {
  struct Custom {
    std::string text;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  // The name of the document's last page, or with `section` of the last page of the section that
  // holds the variable.
  struct LastPageNumber {
    bool section = false;
    friend bool operator==(const LastPageNumber&, const LastPageNumber&) = default;
  };
  struct ChapterNumber {
    friend bool operator==(const ChapterNumber&, const ChapterNumber&) = default;
  };
  // The document title, with the file extension when `extension` is set.
  struct FileName {
    bool extension = false;
    friend bool operator==(const FileName&, const FileName&) = default;
  };
  // Dates written with a date pattern such as "MM/dd/yy".
  struct CreationDate {
    std::string format;
    friend bool operator==(const CreationDate&, const CreationDate&) = default;
  };
  struct ModificationDate {
    std::string format;
    friend bool operator==(const ModificationDate&, const ModificationDate&) = default;
  };
  struct OutputDate {
    std::string format;
    friend bool operator==(const OutputDate&, const OutputDate&) = default;
  };
  // Text of the page in `style` (a character style when `character` is set, else a paragraph style).
  struct RunningHeader {
    std::string style;
    Use use = Use::firstOnPage;
    bool character = false;
    friend bool operator==(const RunningHeader&, const RunningHeader&) = default;
  };
  enum class Kind : std::uint8_t {
    custom, lastPageNumber, chapterNumber, fileName, creationDate, modificationDate, outputDate, runningHeader
  };

  std::variant<Custom, LastPageNumber, ChapterNumber, FileName, CreationDate, ModificationDate, OutputDate,
               RunningHeader>
      value;

  VarKind() = default;
  // Copied, moved, destroyed and compared in the module, once, rather than as the variant's code
  // in every file that copies one.
  VarKind(const VarKind&);
  VarKind(VarKind&&) noexcept;
  VarKind& operator=(const VarKind&);
  VarKind& operator=(VarKind&&) noexcept;
  ~VarKind();
  VarKind(Custom v) : value(std::move(v)) {}
  VarKind(LastPageNumber v) : value(v) {}
  VarKind(ChapterNumber v) : value(v) {}
  VarKind(FileName v) : value(v) {}
  VarKind(CreationDate v) : value(std::move(v)) {}
  VarKind(ModificationDate v) : value(std::move(v)) {}
  VarKind(OutputDate v) : value(std::move(v)) {}
  VarKind(RunningHeader v) : value(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // The kind's capitalised name for debug output ("LastPageNumber").
  static std::string_view debug_name(Kind k);

  friend bool operator==(const VarKind&, const VarKind&);
};

// A named text variable; a story shows variable n by the character U+E100 + n, so the order of the
// document's list matters.
struct TextVariable {
  std::string name;
  VarKind kind;
  std::string before;  // put in front of the produced text
  std::string after;   // put after it

  friend bool operator==(const TextVariable&, const TextVariable&) = default;
};

// A named cross-reference format and its tag definition.
struct XrefFormat {
  std::string name;
  std::string definition;

  friend bool operator==(const XrefFormat&, const XrefFormat&) = default;
};

// The index options; a default-constructed record holds the defaults the index commands work with
// when a document has none.
struct IndexSpec {
  StoryId story;  // the story holding the generated index
  std::string title = "Index";
  bool section_headings = true;
  bool run_in = false;
  std::string following_topic = "  ";
  std::string between_pages = ", ";
  std::string page_range = "\u2013";
  std::string between_entries = "; ";
  std::string before_cross_ref = ". ";

  friend bool operator==(const IndexSpec&, const IndexSpec&) = default;
};

namespace vars {

// The seven built-in text variables a new document starts with (and a stored document without a
// list of its own reads as): Chapter Number, Creation Date, File Name, Last Page Number, Modification
// Date, Output Date and Running Header.
std::vector<TextVariable> defaults();

}  // namespace vars

namespace xref {

// The eleven built-in cross-reference formats, each built on one tag, with and without " on page "
// and the page number.
std::vector<XrefFormat> default_formats();

}  // namespace xref
}  // namespace qv
