// "xref.insert" and "anchor.create" put their markers at the text insertion point; "xref.list" and
// "anchor.list" report them with the texts and pages the current composition gives.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/xref/commands.hpp"

namespace qv::cmd::xref {
namespace {

// The destination helpers report their errors under this name as well, since they serve only this
// command.
constexpr std::string_view kInsert = "xref.insert";
constexpr std::string_view kCreate = "anchor.create";
// Used when "format" is absent. It gets no special treatment: a document without a format of
// exactly this name refuses the insertion.
constexpr std::string_view kDefaultFormat = "Full Paragraph & Page Number";

// The anchor id and where its marker stands now; "no anchor <id>" when no story holds it.
EngineResult<Destination> located(const Document& doc, std::uint64_t anchor) {
  const std::optional<std::pair<StoryId, std::size_t>> at = doc.find_anchor(anchor);
  if (!at) return std::unexpected(bad(kInsert, "no anchor " + std::to_string(anchor)));
  return Destination{anchor, at->first, at->second};
}

// Anchors the paragraph around `pos`, which may be any byte in it, not just its start. The
// marker's position is therefore looked up again afterwards: a match at byte 25 of a paragraph
// starting at 20 must give the marker's place, not 25.
EngineResult<Destination> anchor_paragraph(Document& doc, StoryId story, std::size_t pos) {
  const std::optional<std::uint64_t> anchor = doc.paragraph_anchor(story, pos);
  if (!anchor) return std::unexpected(bad(kInsert, "could not anchor the paragraph"));
  return located(doc, *anchor);
}

// Null covers two cases alike: there is no index at all, or the index has no page for this anchor.
json::Value page_of(const compose::xref::XrefIndex* index, std::uint64_t anchor) {
  if (!index) return json::Value(nullptr);
  const auto found = index->pages.find(anchor);
  return found == index->pages.end() ? json::Value(nullptr) : json::Value(found->second.name);
}

}  // namespace

// The checks go from the outside in, document, text selection, then cell, because each reads what
// the one before it has established.
CheckResult in_story_text(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (!d->selection.text) return std::unexpected(std::string("no text insertion point"));
  if (d->selection.text->cell) {
    return std::unexpected(std::string("cross-references go in story text (not table cells or footnotes yet)"));
  }
  return {};
}

// The first form present decides, and a failure does not fall through to the next: a "paragraph"
// text that is not found is an error even when "story" and "para" are given too. The last two
// forms may add an anchor to the document, so the caller must expect the text to have grown.
EngineResult<Destination> destination(Document& document, const json::Value& params) {
  if (const std::optional<std::uint64_t> id = id_param(params, "anchor")) return located(document, *id);
  if (const std::optional<std::string> needle = str_param(params, "paragraph")) {
    for (const auto& [id, story] : document.stories) {
      if (!story) continue;
      const std::size_t at = std::string_view(story->text).find(*needle);
      // Anchoring may change the stories being walked here, so the loop has to end with this call.
      if (at != std::string_view::npos) return anchor_paragraph(document, id, at);
    }
    return std::unexpected(bad(kInsert, "no paragraph contains `" + *needle + "`"));
  }
  const std::optional<std::uint64_t> story_id = id_param(params, "story");
  const std::optional<std::uint64_t> para = id_param(params, "para");
  // One without the other counts as neither and ends in the general message below.
  if (story_id && para) {
    const Story* story = document.story(StoryId{*story_id});
    if (!story) return std::unexpected(bad(kInsert, "no such story"));
    const std::vector<TextRange> paras = story->para_ranges();
    if (*para >= paras.size()) return std::unexpected(bad(kInsert, "no such paragraph"));
    return anchor_paragraph(document, StoryId{*story_id}, paras[*para].start);
  }
  return std::unexpected(bad(kInsert, "give `anchor`, `paragraph` or `story` + `para`"));
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const std::string format = str_param(params, "format").value_or(std::string(kDefaultFormat));
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    // Checked before destination(), so an unknown format fails before an anchor is made for it.
    if (!has_format(doc, format)) {
      return std::unexpected(bad(kInsert, "no cross-reference format `" + format + "`"));
    }
    if (!sel.text) return std::unexpected(bad(kInsert, "no insertion point"));
    TextSel& at = *sel.text;
    // The endnote story is written anew from the endnotes after every edit: a reference put there
    // would be gone before anyone saw it.
    if (doc.endnote_story == at.story) return std::unexpected(bad(kInsert, "the endnote frame lists the endnotes"));
    // Looks the story up on every call instead of keeping a pointer, since destination() may
    // change the document between the two measurements.
    const auto length_of = [&] {
      const Story* s = doc.story(at.story);
      return s ? static_cast<std::uint64_t>(s->text.size()) : 0;
    };
    // Must be taken before destination(), or the growth below would come out as 0 and the caret
    // would stay behind its text.
    const std::uint64_t length_before = length_of();
    const EngineResult<Destination> target = destination(doc, params);
    if (!target) return std::unexpected(target.error());
    // A new anchor at the start of the caret's own paragraph (or an earlier one) moves the caret's
    // text on by its marker.
    const bool same_story = target->story == at.story;
    if (same_story && target->pos <= std::min(at.anchor, at.focus)) {
      // Zero when the anchor existed already. For a new one it is the marker's length: with the
      // caret at 10 and a paragraph start at 0, a story growing from 40 to 43 bytes moves the
      // caret to 13.
      const std::uint64_t growth = length_of() - length_before;
      at.anchor += growth;
      at.focus += growth;
    }
    // Fetched after destination(), so the offsets and the text below belong to the story as it
    // stands with any new anchor in it.
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{at.story})));
    const std::string_view text(story->text);
    // The selection may run backwards, so the smaller end is the start. Both ends are fixed before
    // the deletion, because `text` views the story's own string and must not be used once that
    // changes.
    const std::size_t a = story::snap(text, std::min(at.anchor, at.focus));
    const std::size_t b = story::snap(text, std::max(at.anchor, at.focus));
    // Replacing a range that holds the destination's marker would delete the anchor the new
    // reference points at.
    if (same_story && target->pos >= a && target->pos < b) {
      return std::unexpected(bad(kInsert, "the selected text holds the destination"));
    }
    // Deleting first leaves `a` valid as the insertion point, as only text from `a` onwards goes.
    // For a plain caret `a` equals `b` and the range is empty.
    story->delete_(a, b);
    story->insert_xref(a, CrossRef{.target = target->anchor, .format = format});
    // The selection collapses to just after the new marker, so typing continues behind the
    // reference and does not replace it.
    at.anchor = at.focus = a + story::MARK_LENGTH;
    json::Object o;
    o.insert_or_assign("target", json::Value(target->anchor));
    o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(a)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> create_anchor(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kCreate, "missing name"));
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (!sel.text) return std::unexpected(bad(kCreate, "no insertion point"));
    TextSel& at = *sel.text;
    if (doc.endnote_story == at.story) return std::unexpected(bad(kCreate, "the endnote frame lists the endnotes"));
    // Anchors are looked up by id alone across all stories, so a new id must not repeat one used
    // elsewhere. insert_anchor works on a single story and is therefore told the largest id
    // outside it.
    const std::uint64_t largest = doc.largest_anchor_outside(at.story);
    Story* story = doc.story_mut(at.story);
    if (!story) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{at.story})));
    const std::string_view text(story->text);
    const std::size_t pos = story::snap(text, std::min(at.anchor, at.focus));
    // Taken before the insertion, like `pos`. The focus is never before the marker, so it moves by
    // exactly one marker: a selection from 4 to 9 puts the marker at 4 and the caret at 12, and
    // the same selection made backwards puts the caret at 7.
    const std::size_t focus = story::snap(text, at.focus);
    const std::uint64_t id = story->insert_anchor(pos, *name, largest);
    at.anchor = at.focus = focus + story::MARK_LENGTH;
    json::Object o;
    o.insert_or_assign("id", json::Value(id));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  // The index comes from the session's cache and may be null, which page_of handles in the anchor
  // listing; the shared pointer keeps it alive while the list is built.
  const std::shared_ptr<const compose::xref::XrefIndex> index = session.cache->xref_index(doc);
  json::Array out;
  for (const auto& [id, story] : doc.stories) {
    if (!story || story->xrefs.empty()) continue;
    const std::string_view text(story->text);
    std::size_t k = 0;
    // The k-th marker belongs to the k-th entry, so position and `k` advance together, and the
    // walk stops when either runs out. In "ab", marker, "c", marker, the markers stand at 2 and 6;
    // the second search starts at 5.
    for (std::size_t p = story::find_char(text, story::XREF_MARK); p != std::string_view::npos && k < story->xrefs.size();
         p = story::find_char(text, story::XREF_MARK, p + story::MARK_LENGTH), ++k) {
      const CrossRef* ref = story->xrefs[k].get();
      // An empty entry is left out of the list but still uses up its marker, so the entries after
      // it keep their own positions.
      if (!ref) continue;
      json::Object o;
      o.insert_or_assign("story", json::Value(id.value));
      o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(p)));
      o.insert_or_assign("target", json::Value(ref->target));
      o.insert_or_assign("format", json::Value(ref->format));
      o.insert_or_assign("text", json::Value(compose::xref::xref_text(doc, *ref, index.get())));
      out.push_back(json::Value(std::move(o)));
    }
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> list_anchors(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const std::shared_ptr<const compose::xref::XrefIndex> index = session.cache->xref_index(doc);
  json::Array out;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    // The k-th U+E00B holds the k-th anchor: one walk gives every anchor's position, where asking
    // Story::anchor_pos for each would walk the text once per anchor.
    const std::string_view text(story->text);
    std::size_t p = story::find_char(text, story::ANCHOR_MARK);
    for (const Shared<TextAnchor>& anchor : story->anchors) {
      // The position is saved before `p` moves on to the next marker. Once the markers run out,
      // `p` stays at npos and any remaining anchors are listed with a null position.
      const std::optional<std::size_t> pos = p == std::string_view::npos ? std::nullopt : std::optional(p);
      if (p != std::string_view::npos) p = story::find_char(text, story::ANCHOR_MARK, p + story::MARK_LENGTH);
      // Skipped only after `p` has advanced; skipping earlier would give the next anchor this
      // one's marker.
      if (!anchor) continue;
      json::Object o;
      o.insert_or_assign("id", json::Value(anchor->id));
      o.insert_or_assign("name", json::Value(anchor->name));
      o.insert_or_assign("story", json::Value(id.value));
      o.insert_or_assign("pos", pos ? json::Value(static_cast<std::uint64_t>(*pos)) : json::Value(nullptr));
      o.insert_or_assign("page", page_of(index.get(), anchor->id));
      out.push_back(json::Value(std::move(o)));
    }
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::xref
