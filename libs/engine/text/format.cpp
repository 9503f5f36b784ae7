// Format targets and character formatting: "type.char", "type.underline" and "type.allCaps", and the
// routine every character-formatting command shares.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

// Every caller's refusals are reported under this name.
constexpr std::string_view kChar = "type.char";

bool names_hold(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether formatting `t` changes `doc`: its text exists and the range holds a character, or the text
// is empty and has a run to take the change.
bool would_change(const Document& doc, const FormatTarget& t) {
  const Story* text = doc.text_story(t.story, t.cell);
  if (!text) return false;
  if (text->text.empty()) return !text->chars.empty();
  return story::snap(text->text, t.start) < story::snap(text->text, t.end);
}

}  // namespace

std::vector<FormatTarget> format_targets(const Session& session) {
  std::vector<FormatTarget> out;
  const DocState* d = session.active_doc();
  if (!d) return out;
  const Document& doc = *d->document;
  const Selection& sel = d->selection;

  // 1. The owner cells of a cell range, whole.
  if (sel.cells) {
    const TableSel& cells = *sel.cells;
    const Story* story = doc.story(cells.story);
    const auto table =
        story ? story->tables.find(cells.table) : SharedMap<std::uint64_t, Shared<Table>>::const_iterator{};
    if (story && table != story->tables.end() && table->second) {
      for (const CellPos& owner : table->second->selected_owners(cells.range)) {
        const CellAddr cell{cells.table, owner.row, owner.col};
        const Story* text = doc.text_story(cells.story, cell);
        out.push_back({cell, cells.story, 0, text ? text->text.size() : 0});
      }
      return out;
    }
  }

  // 2. The stories of the selected text frames, each once.
  if (!sel.text) {
    std::set<StoryId> seen;
    // One walk over the document for the whole selection: a lookup per id made each query on a large
    // selection quadratic, and the text controls ask every frame.
    const auto found = doc.items_each(sel.items);
    for (const auto& entry : found) {
      const Item* item = entry ? entry->first : nullptr;
      const TextFrame* frame = item ? item->content.text() : nullptr;
      if (!frame || !seen.insert(frame->story).second) continue;
      const Story* story = doc.story(frame->story);
      out.push_back({std::nullopt, frame->story, 0, story ? story->text.size() : 0});
    }
    return out;
  }

  // 3. The text selection.
  const TextSel& text = *sel.text;
  out.push_back({text.cell, text.story, std::min(text.anchor, text.focus), std::max(text.anchor, text.focus)});
  return out;
}

EngineResult<void> validate_char_fill(std::span<const Swatch> swatches, const attrs::CharAttrs& attrs,
                                      std::string_view command) {
  const std::optional<std::string>& fill = attrs->fill;
  if (!fill) return {};
  if (std::any_of(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == *fill; })) return {};
  return std::unexpected(bad(command, "unknown character fill `" + *fill +
                                          "`; create a swatch with `swatch.create` and use its returned name as `fill`"));
}

void apply_char_attrs(Story& story, std::size_t start, std::size_t end, const attrs::CharAttrs& attrs,
                      std::span<const std::string> cleared) {
  story.format_chars(start, end, [&](CharFormat& format) {
    format.over.merge(attrs);
    for (const std::string& name : cleared) (void)format.over.set_json(name, json::Value());
  });
}

const attrs::CharProps* ParagraphBase::at(std::size_t para) {
  if (para >= text_.paras.size()) return nullptr;
  if (para_ != para) {
    const ParaFormat& p = text_.paras[para];
    base_ = styles_.resolve_para(p.style, p.para, p.chars).chars;
    para_ = para;
  }
  return &base_;
}

bool format_pieces(Story& story, std::size_t start, std::size_t end,
                   const std::function<void(std::size_t para, CharFormat&)>& change) {
  const std::string_view text = story.text;
  const std::size_t s = story::snap(text, start);
  const std::size_t e = story::snap(text, end);
  if (s >= e) return false;
  std::size_t para = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(s), '\n'));
  std::size_t next_lf = text.find('\n', s);
  std::vector<CharRun> out;
  out.reserve(story.chars.size() + 2);
  for (const RunSpan& run : story.runs()) {
    const CharFormat& format = *run.format;
    if (run.end <= s || run.start >= e) {
      out.emplace_back(format, run.end - run.start);
      continue;
    }
    std::size_t pos = run.start;
    if (pos < s) {
      out.emplace_back(format, s - pos);
      pos = s;
    }
    const std::size_t limit = std::min(run.end, e);
    while (pos < limit) {
      if (pos == next_lf) {
        out.emplace_back(format, 1);
        ++pos;
        ++para;
        next_lf = text.find('\n', pos);
        continue;
      }
      const std::size_t piece_end = std::min(limit, next_lf);
      CharFormat f = format;
      change(para, f);
      out.emplace_back(std::move(f), piece_end - pos);
      pos = piece_end;
    }
    if (run.end > e) out.emplace_back(format, run.end - e);
  }
  story.chars = std::move(out);
  story.normalize();
  story.rev = detail::saturating_inc(story.rev);
  return true;
}

EngineResult<json::Value> format_chars(Session& session, const json::Value& attributes) {
  // 1. The change: the attributes set, and the names given null in their one spelling, each once, in
  // the order of the keys as given (ascending).
  attrs::CharAttrs set;
  std::vector<std::string> cleared;
  std::vector<std::string> given;  // the names given a value
  if (const json::Object* object = attributes.if_object()) {
    for (const json::Member& m : *object) {
      if (attrs::SetResult r = set.set_json(m.key, m.value); !r) return std::unexpected(bad(kChar, r.error()));
      const attrs::AttrInfo* attr = attrs::find_char_attr(m.key);  // found: set_json knew the key
      std::vector<std::string>& names = m.value.is_null() ? cleared : given;
      if (attr && !names_hold(names, attr->key)) names.emplace_back(attr->key);
    }
  }

  // 2-3.
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> fill = validate_char_fill(d->document->swatches, set, kChar); !fill) {
    return std::unexpected(std::move(fill.error()));
  }

  // 5.
  const std::vector<FormatTarget> targets = format_targets(session);

  // 6. A lone caret in text: the change waits for the text typed there.
  if (targets.size() == 1 && targets[0].start >= targets[0].end && d->selection.text) {
    const Story* text = d->document->text_story(targets[0].story, targets[0].cell);
    if (text && !text->text.empty()) {
      const TypingFormat* pending = typing_format(session);
      TypingFormat next = pending ? *pending : TypingFormat{};
      next.sel = *d->selection.text;
      next.doc_uid = d->uid;
      next.attrs.merge(set);
      std::erase_if(next.cleared,
                    [&](const std::string& name) { return names_hold(given, name) || names_hold(cleared, name); });
      next.cleared.insert(next.cleared.end(), cleared.begin(), cleared.end());
      session.typing_format = std::move(next);
      return json::Value();
    }
  }

  // 7. Every target in one edit; nothing to change makes no undo step.
  if (std::none_of(targets.begin(), targets.end(), [&](const FormatTarget& t) { return would_change(*d->document, t); })) {
    return json::Value();
  }
  return session.edit([&](Document& doc, Selection&) -> std::expected<json::Value, EngineError> {
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      if (t.start < t.end) {
        apply_char_attrs(*text, t.start, t.end, set, cleared);
      } else if (text->text.empty() && !text->chars.empty()) {
        // An empty text's single run: text typed into it later takes the change, cleared names too.
        attrs::CharAttrs& over = text->chars.front().over;
        over.merge(set);
        for (const std::string& name : cleared) (void)over.set_json(name, json::Value());
        text->rev = detail::saturating_inc(text->rev);
      }
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::text
