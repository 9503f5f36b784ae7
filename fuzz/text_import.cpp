// Text import on any bytes under any of the names that pick a reader: the result is a sound story
// of valid UTF-8, or one of the import errors. A file never plants a marker character: plain text
// has none, and Word, spreadsheets, RTF and tagged text only the readers' own (breaks, tables, and
// in Word and RTF footnotes and endnotes). The UTF-8 decoder gives valid UTF-8 and leaves valid text
// as it is.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/import.hpp"
#include "textimport/tagged.hpp"

namespace {

// What a reader may make beside text.
struct TextImportKind {
  bool plain = false;   // no marker at all
  bool tables = false;  // Word, RTF and spreadsheets
  bool notes = false;   // Word and RTF
};

// The markers the readers make themselves: breaks (tagged text has all five), tables, and notes
// outside notes.
bool text_import_own_marker(char32_t c, TextImportKind kind, int depth) {
  if (kind.plain) return false;
  if (qv::story::is_break(c)) return true;
  if (c == qv::story::TABLE_MARK) return kind.tables;
  if (c == qv::story::FOOTNOTE_MARK || c == qv::story::ENDNOTE_MARK) return kind.notes && depth == 0;
  return false;
}

bool text_import_sound(const qv::Story& story, TextImportKind kind, int depth) {
  using namespace qv;
  if (!story.check() || !utf8::valid(story.text)) return false;
  if (story.paras.size() != story.para_ranges().size()) return false;
  if (kind.plain && story.text.find('\r') != std::string::npos) return false;
  for (std::size_t pos = 0; pos < story.text.size();) {
    const char32_t c = utf8::next_code_point(story.text, pos);
    if (c >= 0xE000 && c <= 0xE1FF && !text_import_own_marker(c, kind, depth)) return false;
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const auto& note : *notes) {
      if (!note || !text_import_sound(note->text, kind, depth + 1)) return false;
    }
  }
  return true;
}

}  // namespace

QV_FUZZ_TARGET(text_import) {
  using namespace qv;
  if (data.empty()) return;
  constexpr std::string_view names[] = {"a.txt", "b.MD", "c.text", "d", "e.doc", "f.rtf", "g.docx", "h.xlsx"};
  const std::string_view name = names[data[0] % std::size(names)];
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);

  const std::string decoded = textimport::decode_utf8(bytes);
  if (!utf8::valid(decoded)) std::abort();
  if (utf8::valid(bytes) && decoded != bytes) std::abort();

  const auto r = textimport::import(name, bytes);
  if (!r) {
    if (r.error().message.empty()) std::abort();
    return;
  }
  const bool word = name.ends_with(".docx") || name.ends_with(".xlsx") || bytes.starts_with("PK\x03\x04");
  const bool rtf = !word && (name.ends_with(".rtf") || bytes.starts_with("{\\rtf"));
  const bool plain = !word && !rtf && !textimport::tagged::is_tagged(bytes);
  if (!text_import_sound(r->story, {.plain = plain, .tables = word || rtf, .notes = word || rtf}, 0)) std::abort();
  // Footnote stories are sound too (above); table cells hold plain text.
  for (const auto& [key, table] : r->story.tables) {
    if (!table->check()) std::abort();
  }
}
