#pragma once
// Text import: the bytes of a text file turned into one story with the named styles it uses, ready
// for placing into a document. `import` chooses the reader from the file name and the leading bytes.
//
// Spreadsheets (.xlsx), Word documents (.docx, and ZIP bytes under any other name), RTF (.rtf, and
// RTF bytes under any name), tagged text (by its header, under any name) and plain text (.txt, .text,
// .md and every file no other reader claims) are read; the legacy Word format is refused as
// unsupported.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/story/story.hpp"

namespace qv::textimport {

// One named style of an imported file.
struct ImportedStyle {
  std::string name;                   // as the story's paragraph formats or runs use it
  std::optional<std::string> parent;  // the style it is based on, when the file says so
  attrs::ParaAttrs para;
  attrs::CharAttrs chars;

  friend bool operator==(const ImportedStyle&, const ImportedStyle&) = default;
};

// What a reader gives. The story's id is 0; the caller gives it one when it places it. The built-in
// names "[Basic Paragraph]" and "[None]" are never listed among the styles.
struct Imported {
  Story story;
  std::vector<ImportedStyle> para_styles;  // in file order
  std::vector<ImportedStyle> char_styles;  // in file order
  std::vector<std::string> warnings;       // what the reader left out or changed; empty when nothing
};

struct ImportError {
  enum class Kind : std::uint8_t {
    Unsupported,  // a kind of file that is recognised but not read
    Unreadable,   // a file of a readable kind that is damaged, too large or incomplete
  };
  Kind kind = Kind::Unsupported;
  std::string message;

  // "unsupported text file: {}" or "can't read the file: {}".
  std::string display() const;

  static ImportError unsupported(std::string m) { return {Kind::Unsupported, std::move(m)}; }
  static ImportError unreadable(std::string m) { return {Kind::Unreadable, std::move(m)}; }

  friend bool operator==(const ImportError&, const ImportError&) = default;
};

// The file `name` (a name or path; only its ending counts, ASCII case ignored) with these bytes.
std::expected<Imported, ImportError> import(std::string_view name, std::span<const std::uint8_t> bytes);
std::expected<Imported, ImportError> import(std::string_view name, std::string_view bytes);

// Whether placing the file `name` goes to text import: it ends, ASCII case ignored, in ".txt",
// ".text", ".md", ".rtf", ".docx", ".xlsx", or ".tagged" / ".tag" as the text export names tagged text
// (read as tagged text when it is, else as plain text).
bool is_text_file(std::string_view name);

// For a file of a text or table format that text import does not read (".odt", ".doc", ".html",
// ".htm", ".csv", ".ods", ".tsv", and LibreOffice's flat ".fodt", ASCII case ignored), what placing it says:
// "unsupported text file: .odt (save it as .docx or .rtf)" (".xlsx" for the table formats), with the
// ending as the name gives it; none for every other name.
std::optional<std::string> unsupported_text_file(std::string_view name);

// The plain-text reader, on text already decoded: byte-order marks at the start dropped, CR LF and
// lone CR made LF, one paragraph per line in "[Basic Paragraph]", one run in "[None]". The program's
// marker characters (U+E000 to U+E1FF: tables, notes, page numbers, variables and the like) become
// U+FFFD with one warning, so a file cannot plant objects into a story. Never fails.
Imported plain(std::string_view text);

// Bytes decoded as UTF-8, each maximal ill-formed subsequence (the longest start of a well-formed
// sequence, or else one byte) becoming one U+FFFD: the replacement practice Unicode recommends, which
// Python's and the WHATWG decoders follow.
std::string decode_utf8(std::string_view bytes);

// The warning `plain` gives when it replaced marker characters.
inline constexpr std::string_view kMarkerWarning =
    "characters reserved for the program's own markers (U+E000 to U+E1FF) were replaced with U+FFFD";

}  // namespace qv::textimport
