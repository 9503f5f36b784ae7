#include "compose/xref_index.hpp"

#include <algorithm>
#include <memory>
#include <optional>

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
    const bool direct = !story.xrefs.empty() || vars::holds_running_header(document, story);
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

std::string xref_text(const Document& document, const CrossRef& ref, const XrefIndex* index) {
  std::optional<qv::xref::XrefValues> values = document.xref_values(ref.target);
  if (!values) return "??";
  values->page_number.assign(1, '?');  // not = "?": g++ 12 warns falsely of an overlapping copy
  if (index)
    if (const auto it = index->pages.find(ref.target); it != index->pages.end()) values->page_number = it->second.name;
  const auto format = std::find_if(document.xref_formats.begin(), document.xref_formats.end(),
                                   [&](const XrefFormat& f) { return f.name == ref.format; });
  return qv::xref::expand(format == document.xref_formats.end() ? std::string_view("<fullPara />")
                                                                  : std::string_view(format->definition),
                          *values);
}

}  // namespace qv::compose::xref
