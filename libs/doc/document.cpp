#include "doc/document.hpp"

#include <algorithm>

#include "doc/numbering.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"

namespace qv {

Document::Document() : styles(share(styles::Styles{})) {}
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const Story* Document::story(StoryId id) const {
  const Shared<Story>* s = stories.get(id);
  return s ? s->get() : nullptr;
}

Story* Document::story_mut(StoryId id) {
  Shared<Story>* s = stories.get(id);
  return s ? &make_mut(*s) : nullptr;
}

styles::Styles& Document::styles_mut() { return make_mut(styles); }

const Spread* Document::spread(SpreadRef which) const {
  const auto& list = which.kind == SpreadRef::Kind::parent ? parents : spreads;
  return which.index < list.size() ? list[which.index].get() : nullptr;
}

Spread* Document::spread_mut(SpreadRef which) {
  auto& list = which.kind == SpreadRef::Kind::parent ? parents : spreads;
  return which.index < list.size() ? &make_mut(list[which.index]) : nullptr;
}

const Swatch* Document::swatch(std::string_view name) const {
  const auto it = std::find_if(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == name; });
  return it == swatches.end() ? nullptr : &*it;
}

StrokeType Document::stroke_kind(const StrokeType& type) const { return qv::stroke_kind(stroke_styles, type); }

bool Document::drawn_on_layer(const Item& item, std::size_t layer) const {
  if (layer >= layers.size()) return false;
  if (item.layer == layers[layer].id) return true;
  if (layer + 1 != layers.size()) return false;
  return std::none_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == item.layer; });
}

InkManager::Resolved InkManager::resolve(std::string_view ink) const {
  std::string_view current = ink;
  for (int step = 0; step < kMaxAliasSteps; ++step) {
    const auto alias = std::find_if(aliases.begin(), aliases.end(), [&](const auto& a) { return a.first == current; });
    if (alias == aliases.end() || alias->second == current) break;
    current = alias->second;
  }
  const bool process =
      all_to_process || std::find(to_process.begin(), to_process.end(), current) != to_process.end();
  return {std::string(current), process};
}

namespace {

// The section with the largest start not after `page`, the last in the list of those sharing it.
const Section* governing_section(const std::vector<Section>& sections, std::size_t page) {
  const Section* best = nullptr;
  for (const Section& s : sections) {
    if (s.start <= page && (!best || s.start >= best->start)) best = &s;
  }
  return best;
}

}  // namespace

std::uint32_t Document::page_number(std::size_t page) const {
  // Each section without a start number continues from the page before it, which lies in an earlier
  // section: follow that chain back (a loop, not recursion, for documents with many sections) and add
  // up the pages. Arithmetic wraps in 32 bits.
  std::uint32_t offset = 0;
  for (;;) {
    const Section* s = governing_section(sections, page);
    if (!s) return offset + static_cast<std::uint32_t>(page) + 1;
    const auto into = static_cast<std::uint32_t>(page - s->start);
    if (s->start_number) return offset + into + *s->start_number;
    if (s->start == 0) return offset + static_cast<std::uint32_t>(page) + 1;
    offset += into + 1;
    page = s->start - 1;
  }
}

std::string Document::page_name(std::size_t page) const {
  const Section* s = governing_section(sections, page);
  if (!s) return std::to_string(page + 1);
  std::string number = attrs::format(s->style, page_number(page));
  return s->include_prefix ? s->prefix + number : number;
}

}  // namespace qv
