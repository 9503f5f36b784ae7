// The index commands: "index.addReference" puts a page reference (U+E00D with its IndexRef) at the
// insertion point, "index.list" reports the references with the pages they were laid out on, and
// "index.generate" and "index.update" write the index story from them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/running_index.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "engine/longdoc/commands.hpp"
#include "engine/longdoc/detail/generated.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/references.hpp"

namespace qv::cmd::index {
namespace {

constexpr std::string_view kAdd = "index.addReference";
constexpr std::string_view kGenerate = "index.generate";
constexpr std::string_view kUpdate = "index.update";
// Tied to the four "Index Level" styles that ensure_styles creates; a change here needs one there
// too.
constexpr std::size_t kMaxLevels = 4;

// The strings of an array, in order; other elements are skipped.
std::vector<std::string> strings_of(const json::Array& list) {
  std::vector<std::string> out;
  for (const json::Value& v : list)
    if (const std::optional<std::string_view> s = v.as_string()) out.emplace_back(*s);
  return out;
}

// "Level 1 > Level 2": the pieces between the signs, trimmed, empty ones dropped.
std::vector<std::string> split_topic(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t cut = text.find('>');
    // When no sign is left, cut is npos and substr takes the whole rest, so the last piece goes
    // through the same steps before the loop ends. Dropped pieces close up the levels: "Fruit > >
    // Apples" gives Fruit at level 1 and Apples at level 2.
    const std::string_view piece = utf8::trim_white_space(text.substr(0, cut));
    if (!piece.empty()) out.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

// A missing "range" means the current page, but an unknown name is an error rather than a
// fallback. The names are matched exactly, including case.
EngineResult<IndexRange> range_param(const json::Value& params) {
  const std::string name = str_param(params, "range").value_or("currentPage");
  if (name == "currentPage") return IndexRange(IndexRange::CurrentPage{});
  if (name == "toEndOfStory") return IndexRange(IndexRange::ToEndOfStory{});
  if (name == "suppressPageRange") return IndexRange(IndexRange::SuppressPageRange{});
  if (name == "nextParagraphs") {
    const json::Value* n = params.find("paragraphs");
    const std::optional<std::uint64_t> count = n ? n->as_u64() : std::nullopt;
    // A missing count, or one that does not read as a whole number, means one paragraph.
    return IndexRange(IndexRange::NextParagraphs{count ? static_cast<std::uint32_t>(*count) : 1u});
  }
  if (name == "see" || name == "seeAlso") {
    // A missing target is accepted and kept as an empty string.
    std::string target = str_param(params, "target").value_or("");
    if (name == "see") return IndexRange(IndexRange::See{std::move(target)});
    return IndexRange(IndexRange::SeeAlso{std::move(target)});
  }
  return std::unexpected(bad(kAdd, "unknown range `" + name + "`"));
}

// The caret of byte `q` of the composed story when it was laid out: a frame of the composition holds
// it, and it is not in the overset text after the last frame.
std::optional<compose::CaretPos> laid_out(const compose::ComposedStory& composed, std::string_view text,
                                          std::uint64_t q) {
  std::optional<compose::CaretPos> c = compose::caret(composed, q, text);
  if (!c || c->frame >= composed.frames.size()) return std::nullopt;
  // A byte past the end of its frame still counts while the story has no overset text or the byte
  // lies before the overset start. With a frame end of 100 and overset from 100, byte 100 is
  // accepted and byte 101 is not.
  if (q <= composed.frames[c->frame].end || !composed.overset || q < *composed.overset) return c;
  return std::nullopt;
}

}  // namespace

CheckResult in_story_text(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (!d->selection.text) return std::unexpected(std::string("no text insertion point"));
  // A caret with a cell set has offsets that do not refer to the story's own text, where the
  // marker is inserted.
  if (d->selection.text->cell) return std::unexpected(std::string("index markers go in story text"));
  return {};
}

CheckResult has_index(const Session& session) {
  const DocState* d = session.active_doc();
  // Settings alone are not enough: the story they name must still exist in the document.
  if (!d || !d->document->index || !d->document->story(d->document->index->story)) {
    return std::unexpected(std::string("the document has no index"));
  }
  return {};
}

EngineResult<json::Value> add_reference(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kAdd, "no insertion point"));
  // Copied before the edit, so that the topic text and the insertion point come from the same
  // selection whatever the edit does to the live one.
  const TextSel at = *d->selection.text;
  std::string selected;
  if (const Story* story = d->document->story(at.story)) {
    const std::string_view text(story->text);
    // Anchor and focus may stand in either order, so the smaller one starts the range. Both are
    // snapped before the text is cut.
    const std::size_t a = story::snap(text, std::min(at.anchor, at.focus));
    const std::size_t b = story::snap(text, std::max(at.anchor, at.focus));
    selected = qv::xref::clean(text.substr(a, b - a));
  }
  std::vector<std::string> topics;
  const json::Value* list = params.find("topics");
  // The first source present wins: the "topics" array, then "topic", then the selected text. An
  // empty array does not fall through to the next source; it fails the level check below.
  if (list && list->if_array()) {
    topics = strings_of(*list->if_array());
  } else if (const std::optional<std::string> topic = str_param(params, "topic")) {
    topics = split_topic(*topic);
  } else if (!selected.empty()) {
    topics.push_back(selected);
  } else {
    return std::unexpected(bad(kAdd, "give `topic` or select the text to index"));
  }
  // Also catches a "topic" made only of signs and spaces, such as " > ", which splits into no
  // levels at all.
  if (topics.empty() || topics.size() > kMaxLevels) return std::unexpected(bad(kAdd, "1 to 4 topic levels"));
  auto range = range_param(params);
  if (!range) return std::unexpected(std::move(range.error()));
  const json::Value* sort_list = params.find("sort");
  IndexRef ref{.topics = std::move(topics),
               .sort = sort_list && sort_list->if_array() ? strings_of(*sort_list->if_array()) : std::vector<std::string>{},
               .range = std::move(*range)};

  // All parameters have been checked by now, so what can still fail inside the edit is finding the
  // story.
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{at.story})));
    const std::string_view text(story->text);
    // The marker goes in front of the selected text, at its lower end, held within the text as it
    // is now.
    const std::size_t pos = story::snap(text, std::min({at.anchor, at.focus, static_cast<std::uint64_t>(text.size())}));
    story->insert_index_ref(pos, std::move(ref));
    // Both offsets move by the marker's length so that the same text stays selected. With a
    // three-byte marker at 10, a selection of 10 to 15 becomes 13 to 18.
    sel.text->anchor += story::MARK_LENGTH;
    sel.text->focus += story::MARK_LENGTH;
    json::Object o;
    o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(pos)));
    return json::Value(std::move(o));
  });
}

std::vector<ResolveRow> resolve(compose::cache::Cache& cache, const Document& doc, std::optional<StoryId> skip) {
  std::vector<ResolveRow> out;
  for (const auto& [id, shared] : doc.stories) {
    if (!shared || shared->index_refs.empty() || (skip && id == *skip)) continue;
    const Story& story = *shared;
    const compose::ComposedRef composed = cache.get(doc, id);
    if (!composed) continue;
    const compose::vars::Placer placer(doc, *composed);
    const std::string_view text(story.text);
    // Gives the page of a byte offset, or nothing when the byte is not laid out or its caret has
    // no place on a page. Used for the marker itself and for the end of its range.
    const auto page_of = [&](std::size_t q) -> std::optional<std::size_t> {
      const std::optional<compose::CaretPos> c = laid_out(*composed, text, q);
      if (!c) return std::nullopt;
      const std::optional<compose::vars::Place> p = placer.at(*c);
      if (!p) return std::nullopt;
      return static_cast<std::size_t>(p->page);
    };
    const std::vector<TextRange> paras = story.para_ranges();
    std::size_t k = 0;
    // The k-th marker in the text belongs to the k-th entry of index_refs, so both advance
    // together. Anything that inserts or removes a marker has to keep the two in the same order,
    // or topics would land on the wrong pages.
    for (std::size_t p = story::find_char(text, story::INDEX_MARK); p != std::string_view::npos && k < story.index_refs.size();
         p = story::find_char(text, story::INDEX_MARK, p + story::MARK_LENGTH), ++k) {
      const IndexRef* ref = story.index_refs[k].get();
      // A null entry is skipped, but the loop still steps past its marker, so later pairs stay
      // aligned.
      if (!ref) continue;
      Resolved r{.pages = std::nullopt, .topics = ref->topics, .sort = ref->sort, .range = ref->range};
      // A marker that is not laid out still gets a row, with no pages, so list can report it and
      // build receives its topics.
      if (const std::optional<std::size_t> first = page_of(p)) {
        std::optional<std::size_t> end;
        if (const auto* next = std::get_if<IndexRange::NextParagraphs>(&ref->range.value)) {
          const std::size_t para = story.para_at(story::snap(text, p));
          // Counts on from the marker's own paragraph and stops at the last one: in a story of 6
          // paragraphs, a marker in paragraph 4 (from 0) with a count of 3 ends at 5, not 7.
          const std::size_t last = std::min<std::size_t>(para + next->count, paras.size() - 1);
          // Takes the last byte within the paragraph instead of its end offset. An empty paragraph
          // from 10 to 10 would give 9, in the paragraph before, so the start is the lower limit;
          // an end of 0 is tested first because the subtraction would wrap around.
          end = std::max(paras[last].start, paras[last].end == 0 ? 0 : paras[last].end - 1);
        } else if (ref->range.kind() == IndexRange::Kind::toEndOfStory) {
          end = text.empty() ? 0 : text.size() - 1;
        }
        std::size_t last_page = *first;
        if (end) {
          // The end byte may fall inside a multi-byte character, hence the snap. If the end is not
          // laid out, the span stays on the marker's page, and the larger page is taken so that a
          // span never runs backwards.
          if (const std::optional<std::size_t> at_end = page_of(story::snap(text, *end))) last_page = std::max(*first, *at_end);
        }
        r.pages = std::pair{*first, last_page};
      }
      out.push_back(ResolveRow{.story = id, .pos = p, .resolved = std::move(r)});
    }
  }
  return out;
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  json::Array out;
  // No story is skipped here, unlike in fill_index, so markers standing in the index story would
  // be listed too.
  for (const ResolveRow& row : resolve(*session.cache, doc, std::nullopt)) {
    json::Object o;
    o.insert_or_assign("story", json::Value(row.story.value));
    o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(row.pos)));
    json::Array topics;
    for (const std::string& t : row.resolved.topics) topics.push_back(json::Value(t));
    o.insert_or_assign("topics", json::Value(std::move(topics)));
    o.insert_or_assign("range", json::to_value(row.resolved.range));
    // The name shown is that of the first page of the span; a marker that is not laid out gets an
    // empty value.
    o.insert_or_assign("page", row.resolved.pages ? json::Value(doc.page_name(row.resolved.pages->first)) : json::Value());
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

void ensure_styles(Document& doc) {
  std::vector<styles::ParagraphStyle> candidates;
  styles::ParagraphStyle title = longdoc::generated_style("Index Title");
  title.para.edit().space_after = 12.0;
  title.chars.edit().size = 16.0;
  candidates.push_back(std::move(title));
  styles::ParagraphStyle head = longdoc::generated_style("Index Section Head");
  head.para.edit().space_before = 8.0;
  head.para.edit().space_after = 2.0;
  head.chars.edit().size = 11.0;
  candidates.push_back(std::move(head));
  for (int n = 1; n <= 4; ++n) {
    styles::ParagraphStyle level = longdoc::generated_style("Index Level " + std::to_string(n));
    // The negative first-line indent makes a hanging indent: level 3 starts its first line at 36 -
    // 12 = 24 points and its turned lines at 36, so each level begins 12 points further in than
    // the one above.
    level.para.edit().left_indent = 12.0 * n;
    level.para.edit().first_line_indent = -12.0;
    candidates.push_back(std::move(level));
  }
  longdoc::add_missing_styles(doc, std::move(candidates));
}

namespace {

// Where a new index frame goes: a page index counted from 0, and a rectangle that, when absent,
// leaves the page's margin box.
struct Placement {
  std::size_t page = 0;
  std::optional<Rect> rect;
};

// Works in two stages. The references are resolved and the lines built from the current document
// first; the edit then only adds styles, finds or makes the story and writes it. generate and
// update both end here and differ in the settings and placement they pass.
EngineResult<json::Value> fill_index(Session& session, IndexSpec spec, std::optional<Placement> placement) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& current = *d->document;
  std::optional<StoryId> live;
  // Set only while the old index story still exists. It decides both that the story is left out of
  // the references and that it is rewritten in place.
  if (current.index && current.story(current.index->story)) live = current.index->story;
  std::vector<Resolved> refs;
  for (ResolveRow& row : resolve(*session.cache, current, live)) refs.push_back(std::move(row.resolved));
  const std::vector<Line> lines = build(spec, refs, [&](std::size_t page) { return current.page_name(page); });
  std::size_t entries = 0;
  std::string text;
  std::vector<std::string> names;
  for (const Line& l : lines) {
    // Tests the names and not the text, so a first line with empty text still gets its separator
    // and line i remains paragraph i, as write_paragraphs expects.
    if (!names.empty()) text += '\n';
    // One paragraph per line, whatever line ends a topic or the title holds.
    text += toc::one_line(l.text);
    names.push_back(l.style);
    // Counts topic lines only; the title and the section heads have other style names.
    if (l.style.starts_with("Index Level")) ++entries;
  }
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    ensure_styles(doc);
    StoryId story;
    // An existing index keeps its frame, so a given page or rectangle matters only when a new one
    // is made.
    if (live) {
      story = *live;
    } else {
      const Placement at = placement.value_or(Placement{});
      auto made = longdoc::make_frame(doc, at.page, at.rect, kGenerate);
      if (!made) return std::unexpected(std::move(made.error()));
      story = made->second;
      // The new frame becomes the whole selection, replacing any text selection.
      sel = Selection{};
      sel.items.push_back(made->first);
    }
    Story* target = doc.story_mut(story);
    if (!target) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{story})));
    longdoc::write_paragraphs(*target, longdoc::plain_text(text), names);
    // Needed when the caret stood in the old index text, which may have been longer than the new
    // one.
    longdoc::keep_in_text(sel, *target);
    // The settings are stored last and point at the story just written, so the next run finds it
    // again.
    spec.story = story;
    doc.index = std::move(spec);
    return longdoc::story_result(story, entries);
  });
}

}  // namespace

EngineResult<json::Value> generate(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Starts from the stored settings, so a parameter left out keeps its value from the last run
  // instead of going back to the default.
  IndexSpec spec = d->document->index.value_or(IndexSpec{});
  if (const std::optional<std::string> title = str_param(params, "title")) spec.title = *title;
  if (const std::optional<bool> b = bool_param(params, "sectionHeadings")) spec.section_headings = *b;
  if (const std::optional<bool> b = bool_param(params, "runIn")) spec.run_in = *b;
  // A frame needs a size (and finite corners): any other rectangle counts as none given (the margin box).
  std::optional<Rect> rect = rect_param(params, "rect");
  if (rect && !longdoc::usable(*rect)) rect.reset();
  return fill_index(session, std::move(spec), Placement{longdoc::page_index_param(params), rect});
}

EngineResult<json::Value> update(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->document->index) return std::unexpected(bad(kUpdate, "no index"));
  // Passes a copy of the stored settings. With no placement, an index whose story is gone is
  // written into a new frame in the margin box of the first page.
  return fill_index(session, *d->document->index, std::nullopt);
}

}  // namespace qv::cmd::index
