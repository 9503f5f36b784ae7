/*
 * Builds the parts a generated story needs: its paragraph styles, a frame to hold it, and its
 * plain text with one style name per paragraph. A caller adds the missing styles, makes a frame if
 * no story exists yet, strips the marker characters, writes the paragraphs and then pulls the
 * selection back into the new text. That last step measures the story as written, so it must come
 * after the writing.
 */
#include "engine/longdoc/detail/generated.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/document.hpp"
#include "doc/selection.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/xml/plain.hpp"

namespace qv::longdoc {

std::size_t scalars(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so the two bytes C3 A9 (é)
  // count as one.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

styles::ParagraphStyle generated_style(std::string name) {
  styles::ParagraphStyle s;
  s.name = std::move(name);
  s.based_on = std::string(styles::basic_paragraph);
  return s;
}

void add_missing_styles(Document& doc, std::vector<styles::ParagraphStyle> candidates) {
  std::unordered_set<std::string> present;
  for (const styles::ParagraphStyle& s : doc.styles_or_default().paragraph) present.insert(s.name);
  std::vector<styles::ParagraphStyle> missing;
  // insert fails for a name already seen, which also drops a second candidate of the same name.
  // The set keeps its own copy, so the style can be moved afterwards.
  for (styles::ParagraphStyle& c : candidates)
    if (present.insert(c.name).second) missing.push_back(std::move(c));
  // With nothing to add, the style list is never opened for writing.
  if (missing.empty()) return;
  std::vector<styles::ParagraphStyle>& list = doc.styles_mut().paragraph;
  for (styles::ParagraphStyle& s : missing) list.push_back(std::move(s));
}

bool usable(const Rect& r) {
  // The comparisons alone would let an infinite x1 or y1 through.
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) && r.x1 > r.x0 &&
         r.y1 > r.y0;
}

std::size_t page_index_param(const json::Value& params) {
  const json::Value* v = params.find("page");
  const std::optional<std::uint64_t> n = v ? v->as_u64() : std::nullopt;
  return n && *n > 0 ? static_cast<std::size_t>(*n - 1) : 0;
}

EngineResult<std::pair<ItemId, StoryId>> make_frame(Document& doc, std::size_t page, const std::optional<Rect>& rect,
                                                    std::string_view command) {
  const std::optional<detail::PageAt> at = detail::page_at(doc, page);
  if (!at) return std::unexpected(cmd::bad(command, "no page " + std::to_string(page + 1)));
  const Rect box = rect ? *rect : at->page->margin_rect();
  const LayerId layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
  auto made = doc.add_text_frame(SpreadRef::doc(at->spread), box, layer, "", ParaFormat{});
  if (!made) return std::unexpected(EngineError::from(made.error()));
  return *made;
}

std::string plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cmd::xml::is_private_marker_at(text, i)) {
      // The markers take three bytes in UTF-8: two are skipped here and the third by the loop.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

void write_paragraphs(Story& story, std::string_view text, const std::vector<std::string>& names) {
  story.replace(0, std::string_view(story.text).size(), text);
  // Paragraphs beyond the last name keep the format they have after the replacement.
  for (std::size_t i = 0; i < story.paras.size() && i < names.size(); ++i) {
    ParaFormat format;
    format.style = names[i];
    format.table = story.paras[i].table;
    story.paras[i] = std::move(format);
  }
  ++story.rev;
}

void keep_in_text(Selection& selection, const Story& story) {
  if (!selection.text || selection.text->story != story.id) return;
  TextSel& at = *selection.text;
  const std::uint64_t end = std::string_view(story.text).size();
  // An offset inside a cell means nothing in the story's own text, so the caret goes to the end.
  if (at.cell) {
    at.cell.reset();
    at.anchor = at.focus = end;
  }
  at.anchor = std::min(at.anchor, end);
  at.focus = std::min(at.focus, end);
}

json::Value story_result(StoryId story, std::size_t entries) {
  json::Object o;
  o.insert_or_assign("story", json::Value(story.value));
  o.insert_or_assign("entries", json::Value(static_cast<std::uint64_t>(entries)));
  return json::Value(std::move(o));
}

}  // namespace qv::longdoc
