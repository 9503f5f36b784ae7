#include "compose/xref_index.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compose/compose.hpp"
#include "compose/running_index.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"

namespace qv::compose::xref {

XrefIndex XrefIndex::build(const Document& document, const std::function<ComposedRef(StoryId)>& compose,
                           const std::function<ComposedRef(StoryId)>& plain) {
  XrefIndex out;
  for (const auto& [id, shared] : document.stories) {
    if (!shared || shared->anchors.empty()) continue;
    const Story& story = *shared;
    // References that show no page read no index: such a story is composed as any other.
    const bool direct = shows_pages(document, story) || vars::holds_running_header(document, story);
    const ComposedRef composed = !direct ? compose(id)
                                 : plain ? plain(id)
                                         : std::make_shared<const ComposedStory>(compose_story(document, id));
    if (!composed) continue;
    const vars::Placer placer(document, *composed);
    // Story::anchor_pos of each anchor, the markers found in one walk of the text rather than one an
    // anchor: the first record by an id stands for it, and the k-th record's marker is the k-th. The
    // walk ends past the furthest line set, as no marker after it is placed (a composition in part
    // sets a few frames of a long story).
    const std::uint64_t set = placer.reach(composed->frames.size());
    const std::vector<std::size_t> marks = qv::story::char_offsets(
        story.text, qv::story::ANCHOR_MARK, static_cast<std::size_t>(set));
    std::unordered_map<std::uint64_t, std::size_t> first;
    for (std::size_t k = 0; k < story.anchors.size(); ++k)
      if (story.anchors[k]) first.try_emplace(story.anchors[k]->id, k);
    for (const Shared<TextAnchor>& anchor : story.anchors) {
      if (!anchor) continue;
      const std::size_t k = first.at(anchor->id);
      if (k >= marks.size()) continue;
      const std::optional<std::uint64_t> page = placer.page_at(marks[k]);
      if (!page) continue;
      out.pages.insert_or_assign(anchor->id, Target{*page, document.page_name(static_cast<std::size_t>(*page))});
    }
  }
  return out;
}

namespace {

// The definition a reference in format `name` is expanded by: the first of the document's formats by
// that exact name, "<fullPara />" when none has it.
std::string_view definition_of(const Document& document, std::string_view name) {
  const auto format = std::find_if(document.xref_formats.begin(), document.xref_formats.end(),
                                   [&](const XrefFormat& f) { return f.name == name; });
  return format == document.xref_formats.end() ? std::string_view("<fullPara />") : std::string_view(format->definition);
}

// Whether `definition` shows the page: the page's value reaches its expansion, which two different
// pages then tell apart (every other building block reads other values).
bool definition_shows_page(std::string_view definition) {
  qv::xref::XrefValues one, other;
  one.page_number.assign(1, '1');  // not = "1": g++ 12 warns falsely of an overlapping copy
  other.page_number.assign(1, '2');
  return qv::xref::expand(definition, one) != qv::xref::expand(definition, other);
}

}  // namespace

namespace {

// The text of `ref` from its target's values (none: no story holds the target).
std::string text_from(const Document& document, const CrossRef& ref, std::optional<qv::xref::XrefValues>& values,
                      const XrefIndex* index) {
  if (!values) return "??";
  values->page_number.assign(1, '?');  // not = "?": g++ 12 warns falsely of an overlapping copy
  if (index)
    if (const auto it = index->pages.find(ref.target); it != index->pages.end()) values->page_number = it->second.name;
  return qv::xref::expand(definition_of(document, ref.format), *values);
}

// Whether `definition` shows its target paragraph's text or number: either reaches its expansion. Two
// texts are tried, as a partial paragraph ending at a delimiter shows nothing of a text beginning with
// it.
bool definition_shows_paragraph(std::string_view definition) {
  const qv::xref::XrefValues none;
  const std::string empty = qv::xref::expand(definition, none);
  for (const char* text : {"a", "b"}) {
    qv::xref::XrefValues one;
    one.paragraph_text = text;
    if (qv::xref::expand(definition, one) != empty) return true;
  }
  qv::xref::XrefValues numbered;
  numbered.paragraph_number.assign(1, 'n');
  return qv::xref::expand(definition, numbered) != empty;
}

}  // namespace

std::string xref_text(const Document& document, const CrossRef& ref, const XrefIndex* index) {
  std::optional<qv::xref::XrefValues> values = document.xref_values(ref.target);
  return text_from(document, ref, values, index);
}

std::vector<std::string> xref_texts(const Document& document, const Story& story, const XrefIndex* index) {
  std::vector<std::uint64_t> targets;
  targets.reserve(story.xrefs.size());
  for (const Shared<CrossRef>& ref : story.xrefs) targets.push_back(ref ? ref->target : 0);
  // The paragraphs' texts and numbers are found only when a reference's format shows one of them.
  std::vector<char> shows(document.xref_formats.size() + 1, 2);  // by format, the last "<fullPara />"
  const auto shows_paragraph = [&](const std::string& format) {
    const auto f = std::find_if(document.xref_formats.begin(), document.xref_formats.end(),
                                [&](const XrefFormat& x) { return x.name == format; });
    char& known = shows[static_cast<std::size_t>(f - document.xref_formats.begin())];
    if (known == 2) known = definition_shows_paragraph(definition_of(document, format)) ? 1 : 0;
    return known == 1;
  };
  const bool paragraphs = std::ranges::any_of(story.xrefs, [&](const Shared<CrossRef>& ref) {
    return ref && shows_paragraph(ref->format);
  });
  std::vector<std::optional<qv::xref::XrefValues>> values = document.xref_values_of(targets, paragraphs);
  std::vector<std::string> out;
  out.reserve(story.xrefs.size());
  for (std::size_t i = 0; i < story.xrefs.size(); ++i)
    out.push_back(story.xrefs[i] ? text_from(document, *story.xrefs[i], values[i], index) : std::string());
  return out;
}

namespace {

// For each of the document's formats, whether its definition shows the page; empty when none does
// (nor then does the "<fullPara />" of a format by no name of theirs). The formats are read once, not
// once a reference: a story may hold thousands of references in a few formats.
std::vector<char> page_formats(const Document& document) {
  std::vector<char> page(document.xref_formats.size());
  bool any = false;
  for (std::size_t f = 0; f < page.size(); ++f) {
    page[f] = definition_shows_page(document.xref_formats[f].definition) ? 1 : 0;
    any = any || page[f];
  }
  if (!any) page.clear();
  return page;
}

// Whether `ref` shows its target's page, by page_formats' table `page` of the document's formats.
bool shows_page(const Document& document, const std::vector<char>& page, const Shared<CrossRef>& ref) {
  if (!ref) return false;
  for (std::size_t f = 0; f < page.size(); ++f)
    if (document.xref_formats[f].name == ref->format) return page[f] != 0;
  return false;
}

}  // namespace

bool shows_pages(const Document& document, const Story& story) {
  if (story.xrefs.empty()) return false;
  const std::vector<char> page = page_formats(document);
  if (page.empty()) return false;
  return std::ranges::any_of(story.xrefs, [&](const Shared<CrossRef>& ref) { return shows_page(document, page, ref); });
}

bool shows_own_pages(const Document& document, const Story& story) {
  if (story.xrefs.empty() || story.anchors.empty()) return false;
  const std::vector<char> page = page_formats(document);
  if (page.empty()) return false;
  std::vector<std::uint64_t> own;
  own.reserve(story.anchors.size());
  for (const Shared<TextAnchor>& anchor : story.anchors)
    if (anchor) own.push_back(anchor->id);
  std::ranges::sort(own);
  return std::ranges::any_of(story.xrefs, [&](const Shared<CrossRef>& ref) {
    return shows_page(document, page, ref) && std::ranges::binary_search(own, ref->target);
  });
}

bool shows_pages_of(const Document& document, const Story& story, std::size_t end,
                    std::span<const std::uint64_t> anchors) {
  if (story.xrefs.empty() || anchors.empty()) return false;
  const std::vector<char> page = page_formats(document);
  if (page.empty()) return false;
  const std::string_view text = std::string_view(story.text).substr(0, std::min(end, story.text.size()));
  std::size_t k = 0;
  for (std::size_t at = qv::story::find_char(text, qv::story::XREF_MARK); at != std::string_view::npos && k < story.xrefs.size();
       at = qv::story::find_char(text, qv::story::XREF_MARK, at + 1), ++k) {
    const Shared<CrossRef>& ref = story.xrefs[k];
    if (ref && std::ranges::binary_search(anchors, ref->target) && shows_page(document, page, ref)) return true;
  }
  return false;
}

}  // namespace qv::compose::xref
