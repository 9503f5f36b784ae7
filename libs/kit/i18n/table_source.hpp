#pragma once
// The translation sources as the table generator reads them: the shared table, a tab-separated file
// with the header "en de fr es ja zh" (one row per English key, the five translations beside it), and
// one gettext PO file per language that has a table of its own. The generator (make_tables.cpp) turns
// them into the C++ arrays the program carries; these checks run at build time, so a bad row stops the
// build instead of showing a wrong text.
//
// A shared-table cell left empty is read as the English key: that language has no translation of
// the row yet and shows the English text.
//
// Refused, with "{file}:{line}: {what}": text that is not UTF-8, a key that occurs twice in one table
// (a PO key counts with its context), an empty key or PO translation, a translation whose placeholders
// ("{count}", "{name}": a name in braces) are not exactly the key's, and anything the reader does not
// know (plural forms, unknown escapes, a TSV row without six cells). Fuzzy PO entries are left out, as
// msgfmt leaves them out.
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qv::i18n::source {

// TSV cells may hold \t, \n and \\ for a tab, a line feed and a backslash.
struct SharedRow {
  std::array<std::string, 6> cells;  // en, de, fr, es, ja, zh
};

struct PoEntry {
  std::string context;  // msgctxt; empty when there is none
  std::string key;      // msgid
  std::string value;    // msgstr
};

std::expected<std::vector<SharedRow>, std::string> read_shared_tsv(std::string_view text,
                                                                   std::string_view file);
std::expected<std::vector<PoEntry>, std::string> read_po(std::string_view text, std::string_view file);

// The placeholders of a text, sorted: every "{name}" whose name is a letter or underscore followed by
// letters, digits and underscores.
std::vector<std::string_view> placeholders(std::string_view text);

// A C++ string literal holding exactly these bytes.
std::string cpp_literal(std::string_view bytes);

}  // namespace qv::i18n::source
