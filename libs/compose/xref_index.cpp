#include "compose/xref_index.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compose/compose.hpp"
#include "compose/running_index.hpp"
#include "doc/document.hpp"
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
    for (const Shared<TextAnchor>& anchor : story.anchors) {
      if (!anchor) continue;
      const std::optional<std::size_t> pos = story.anchor_pos(anchor->id);
      if (!pos) continue;
      const std::optional<vars::Place> at = placer.at(*pos);
      if (!at) continue;
      out.pages.insert_or_assign(anchor->id, Target{at->page, document.page_name(static_cast<std::size_t>(at->page))});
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
  one.page_number = "1";
  other.page_number = "2";
  return qv::xref::expand(definition, one) != qv::xref::expand(definition, other);
}

}  // namespace

std::string xref_text(const Document& document, const CrossRef& ref, const XrefIndex* index) {
  std::optional<qv::xref::XrefValues> values = document.xref_values(ref.target);
  if (!values) return "??";
  values->page_number.assign(1, '?');  // not = "?": g++ 12 warns falsely of an overlapping copy
  if (index)
    if (const auto it = index->pages.find(ref.target); it != index->pages.end()) values->page_number = it->second.name;
  return qv::xref::expand(definition_of(document, ref.format), *values);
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

}  // namespace qv::compose::xref
