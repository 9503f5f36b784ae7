#pragma once
// Word packages made in memory for the reader's tests: a body, and optionally styles and footnotes,
// wrapped in the namespaces Word writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv::textimport::test {

inline constexpr std::string_view kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

inline std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
  zip::Writer w;
  for (const auto& [name, data] : members) {
    if (!w.add(name, data, zip::Method::deflated)) return {};
  }
  auto out = std::move(w).finish();
  return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

inline std::string document_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + std::string(kWordNs) +
         "><w:body>" + std::string(body) + "</w:body></w:document>";
}
inline std::string styles_xml(std::string_view styles) {
  return "<?xml version=\"1.0\"?><w:styles " + std::string(kWordNs) + ">" + std::string(styles) + "</w:styles>";
}
inline std::string footnotes_xml(std::string_view notes) {
  return "<?xml version=\"1.0\"?><w:footnotes " + std::string(kWordNs) + ">" + std::string(notes) + "</w:footnotes>";
}

inline std::vector<std::uint8_t> docx_of(std::string_view body, std::optional<std::string> styles = std::nullopt,
                                         std::optional<std::string> notes = std::nullopt) {
  std::vector<std::pair<std::string, std::string>> members{{"word/document.xml", document_xml(body)}};
  if (styles) members.emplace_back("word/styles.xml", styles_xml(*styles));
  if (notes) members.emplace_back("word/footnotes.xml", footnotes_xml(*notes));
  return zip_of(members);
}

inline std::vector<std::string> paras_of(const Story& story) {
  std::vector<std::string> out;
  for (const TextRange& r : story.para_ranges()) out.push_back(story.text.substr(r.start, r.end - r.start));
  return out;
}

// Each run of `story` as it reads, but for runs of line feeds alone: its text without line feeds, then its character style unless
// "[None]", then the font style, size (in tenths of a point) and family it sets, each after a "|".
inline std::vector<std::string> runs_of(const Story& story) {
  std::vector<std::string> out;
  for (const RunSpan& span : story.runs()) {
    std::string s = story.text.substr(span.start, span.end - span.start);
    std::erase(s, '\n');
    if (s.empty()) continue;
    if (span.format->style != "[None]") s += "|" + std::string(span.format->style);
    if (!span.format->over.is_empty()) {
      const attrs::CharAttrFields& f = *span.format->over;
      if (f.font_style) s += "|" + *f.font_style;
      if (f.size) s += "|" + std::to_string(static_cast<int>(*f.size * 10)) + "dpt";
      if (f.font_family) s += "|" + *f.font_family;
    }
    out.push_back(std::move(s));
  }
  return out;
}

// A table's grid as it reads, row by row: a merged cell's text followed by its rows × columns, the
// slots it covers as "<", every other cell its text; the header rows marked "H:" before their first
// slot.
inline std::vector<std::vector<std::string>> grid_of(const Table& t) {
  const std::size_t cols = t.columns.size();
  std::vector<std::vector<std::string>> out(t.rows.size(), std::vector<std::string>(cols));
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < cols; ++c) out[r][c] = t.cells[r * cols + c].text->text;
  }
  for (const CellRegion& m : t.regions()) {
    for (std::size_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::size_t c = m.col; c < m.col + m.col_span; ++c) out[r][c] = "<";
    }
    out[m.row][m.col] = t.cells[m.row * cols + m.col].text->text + " " + std::to_string(m.row_span) + "x" +
                        std::to_string(m.col_span);
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (t.rows[r].kind == RowKind::header && cols > 0) out[r][0] = "H:" + out[r][0];
  }
  return out;
}

}  // namespace qv::textimport::test
