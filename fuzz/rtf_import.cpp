// The RTF reader on any bytes: a sound story of valid UTF-8 holding no marker character but the
// page and column breaks it makes itself (each ending its paragraph), one footnote or endnote marker
// for each note of that kind it read and one table marker for each table, each note a sound story of
// valid UTF-8 holding no marker but breaks, each table within the reader's limits and its cells'
// text free of markers; styles named once each, every one the text names listed or built in; at most
// one warning of each kind; or "not an RTF file" or the
// nesting error.
//
// Seeds in corpus/rtf_import: RTF that LibreOffice wrote, escapes of every kind, deep groups, tables
// with merges and borders, and a table cut short.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/rtf.hpp"

QV_FUZZ_TARGET(rtf_import) {
  using namespace qv;
  const auto r = textimport::rtf::import(data);
  if (!r) {
    if (r.error().message != "not an RTF file" && r.error().message != "groups nest more than 1000 deep") std::abort();
    return;
  }
  const Story& s = r->story;
  if (!s.check() || !utf8::valid(s.text) || s.paras.size() != s.para_ranges().size()) std::abort();
  // The styles: named, each name once per kind, and every style a paragraph or a run names is listed
  // or built in.
  for (const auto* list : {&r->para_styles, &r->char_styles}) {
    if (list->size() > 10'000) std::abort();
    for (const auto& st : *list) {
      if (st.name.empty() || !utf8::valid(st.name)) std::abort();
      if (std::count_if(list->begin(), list->end(), [&](const auto& o) { return o.name == st.name; }) != 1) std::abort();
    }
  }
  const auto listed = [](const auto& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& st) { return st.name == name; });
  };
  for (const ParaFormat& p : s.paras) {
    if (p.style != "[Basic Paragraph]" && !listed(r->para_styles, p.style)) std::abort();
  }
  for (const CharRun& run : s.chars) {
    if (run.len != 0 && run.style != "[None]" && !listed(r->char_styles, run.style)) std::abort();
  }
  std::size_t marks = 0, endmarks = 0, tablemarks = 0;
  for (std::size_t pos = 0; pos < s.text.size();) {
    const char32_t c = utf8::next_code_point(s.text, pos);
    if (c == story::PAGE_BREAK || c == story::COLUMN_BREAK) {
      if (pos >= s.text.size() || s.text[pos] != '\n') std::abort();
    } else if (c == story::FOOTNOTE_MARK) {
      ++marks;
    } else if (c == story::ENDNOTE_MARK) {
      ++endmarks;
    } else if (c == story::TABLE_MARK) {
      ++tablemarks;
    } else if (c >= 0xE000 && c <= 0xE1FF) {
      std::abort();
    }
  }
  if (marks != s.notes.size() || endmarks != s.endnotes.size() || tablemarks != s.tables.size()) std::abort();
  for (const auto& [key, table] : s.tables) {
    if (!table || !table->check() || table->columns.size() > 1000) std::abort();
    for (std::size_t slot = 0; slot < table->cells.size(); ++slot) {
      const std::string& text = table->cells[slot].text->text;
      if (!utf8::valid(text)) std::abort();
      for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next_code_point(text, pos);
        if (c >= 0xE000 && c <= 0xE1FF) std::abort();
      }
    }
  }
  for (const auto* notes : {&s.notes, &s.endnotes}) {
    for (const auto& note : *notes) {
      if (!note) std::abort();
      const Story& n = note->text;
      if (!n.check() || !utf8::valid(n.text) || !n.notes.empty() || !n.endnotes.empty()) std::abort();
      for (std::size_t pos = 0; pos < n.text.size();) {
        const char32_t c = utf8::next_code_point(n.text, pos);
        if (c >= 0xE000 && c <= 0xE1FF && c != story::PAGE_BREAK && c != story::COLUMN_BREAK) std::abort();
      }
    }
  }
  for (std::size_t i = 0; i < r->warnings.size(); ++i) {
    if (std::count(r->warnings.begin(), r->warnings.end(), r->warnings[i]) != 1) std::abort();
  }
}
