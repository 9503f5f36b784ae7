// The placeholder hook of every edit. It lies on the road of nearly every command, so it does no work
// for a document without placeholders, one walk of the items for all frame placeholders, and for a
// text placeholder a comparison at its stored range in the story's own text; only the stories where
// that fails are searched, each once for all of its missing markers.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/datamerge/datamerge.hpp"

namespace qv::cmd::datamerge {
namespace {

constexpr std::string_view kMarkerOpen = "<<";
constexpr std::string_view kMarkerClose = ">>";

std::size_t marker_size(std::string_view field) {
  return field.size() + kMarkerOpen.size() + kMarkerClose.size();
}

bool on_boundary(std::string_view text, std::uint64_t at) {
  return at >= text.size() || !story::is_continuation(text[static_cast<std::size_t>(at)]);
}

// Whether text [start, end) is exactly "<<field>>", compared in place.
bool marker_at(std::string_view text, std::uint64_t start, std::uint64_t end, std::string_view field) {
  if (start > end || end > text.size() || end - start != marker_size(field)) return false;
  if (!on_boundary(text, start) || !on_boundary(text, end)) return false;
  const std::string_view at = text.substr(static_cast<std::size_t>(start), marker_size(field));
  return at.starts_with(kMarkerOpen) && at.ends_with(kMarkerClose) &&
         at.substr(kMarkerOpen.size(), field.size()) == field;
}

// Where the marker of each of several fields occurs in one text, all fields in one pass
// (Aho-Corasick). The hook keeps a placeholder only when its marker occurs once, counting as the
// left-to-right search does: an occurrence, then the next one starting at or after its end. So only
// the leftmost and rightmost occurrence of each marker matter: there are two non-overlapping ones
// exactly when the rightmost starts at or past the end of the leftmost. Each automaton state notes
// the first and last text position it was in; a marker ends wherever a state is in, whose suffix
// chain leads to the marker's state, so folding those notes down the suffix links in reverse
// breadth-first order gives every marker its extremes. Work: the text once, plus the markers' bytes.
//
// Every marker starts with "<", so from the start state the scan jumps to the next "<"; markers start
// on an ASCII byte and end after one, always on character boundaries of UTF-8 text.
class MarkerScan {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // Adds the marker of `field`; gives its number.
  std::size_t add(std::string_view field) {
    std::uint32_t node = 0;
    const auto step = [&](std::string_view bytes) {
      for (const char c : bytes) node = child_or_new(node, static_cast<unsigned char>(c));
    };
    step(kMarkerOpen);
    step(field);
    step(kMarkerClose);
    ends_.push_back(node);
    sizes_.push_back(marker_size(field));
    return ends_.size() - 1;
  }

  // Scans `text`; then `occurrence(k)` answers for marker k.
  void scan(std::string_view text) {
    link();
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    first_.assign(nodes_.size(), none);
    last_.assign(nodes_.size(), 0);
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (state == 0) {
        i = text.find(kMarkerOpen.front(), i);
        if (i == std::string_view::npos) break;
      }
      const auto c = static_cast<unsigned char>(text[i]);
      std::uint32_t next = child(state, c);
      while (next == kNone && state != 0) {
        state = nodes_[state].fail;
        next = child(state, c);
      }
      state = next == kNone ? 0 : next;
      if (state != 0) {
        first_[state] = std::min(first_[state], i + 1);
        last_[state] = std::max(last_[state], i + 1);
      }
    }
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      const std::uint32_t f = nodes_[*it].fail;
      first_[f] = std::min(first_[f], first_[*it]);
      last_[f] = std::max(last_[f], last_[*it]);
    }
    scanned_ = true;
  }

  // The range of marker k when it occurs exactly once, as the search counts.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> occurrence(std::size_t k) const {
    if (!scanned_) return std::nullopt;
    const std::uint32_t node = ends_[k];
    const std::size_t size = sizes_[k];
    if (first_[node] == std::numeric_limits<std::size_t>::max()) return std::nullopt;
    const std::size_t start = first_[node] - size;
    if (last_[node] - size >= start + size) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{start, start + size};
  }

 private:
  struct Node {
    std::vector<std::pair<unsigned char, std::uint32_t>> children;  // for the breadth-first walk
    std::uint32_t fail = 0;
  };

  static std::uint64_t edge_key(std::uint32_t node, unsigned char c) {
    return (std::uint64_t{node} << 8) | c;
  }

  std::uint32_t child(std::uint32_t node, unsigned char c) const {
    const auto it = edges_.find(edge_key(node, c));
    return it == edges_.end() ? kNone : it->second;
  }

  std::uint32_t child_or_new(std::uint32_t node, unsigned char c) {
    if (const std::uint32_t existing = child(node, c); existing != kNone) return existing;
    const auto made = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_[node].children.emplace_back(c, made);
    edges_.emplace(edge_key(node, c), made);
    return made;
  }

  // The suffix links, in breadth-first order (kept for the fold after the scan).
  void link() {
    order_.clear();
    for (const auto& [c, v] : nodes_[0].children) order_.push_back(v);
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::uint32_t u = order_[k];
      for (const auto& [c, v] : nodes_[u].children) {
        std::uint32_t f = nodes_[u].fail;
        std::uint32_t target = child(f, c);
        while (target == kNone && f != 0) {
          f = nodes_[f].fail;
          target = child(f, c);
        }
        nodes_[v].fail = target == kNone || target == v ? 0 : target;
        order_.push_back(v);
      }
    }
  }

  std::vector<Node> nodes_ = std::vector<Node>(1);
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::size_t> sizes_;
  std::vector<std::uint32_t> order_;
  std::vector<std::size_t> first_, last_;
  bool scanned_ = false;
};

// The stories holding text placeholders whose marker left its stored range, each with its scan and
// the marker number of each field searched for.
struct MarkerSearches {
  struct OneStory {
    MarkerScan scan;
    std::unordered_map<std::string_view, std::size_t> fields;
  };
  std::unordered_map<std::uint64_t, OneStory> stories;

  // Notes that `field` is to be found in `story`; gives its marker number there.
  std::size_t want(StoryId story, std::string_view field) {
    OneStory& s = stories[story.value];
    const auto [it, added] = s.fields.try_emplace(field, 0);
    if (added) it->second = s.scan.add(field);
    return it->second;
  }
};

std::string_view story_text(const Document& doc, StoryId id) {
  const Story* s = doc.story(id);
  return s ? std::string_view(s->text) : std::string_view();
}

}  // namespace

void sync_placeholders(Document& doc) {
  std::vector<Placeholder>& list = doc.data_merge.placeholders;
  if (list.empty()) return;
  const std::vector<Placeholder> before = std::move(list);
  list.clear();

  // What each placeholder comes to: kept, dropped, or waiting for its story's search.
  enum class Fate : std::uint8_t { keep, drop, search };
  std::vector<Fate> fate(before.size(), Fate::drop);
  std::vector<std::size_t> marker(before.size(), 0);
  std::vector<ItemId> items;
  MarkerSearches searches;
  for (std::size_t k = 0; k < before.size(); ++k) {
    const Placeholder& p = before[k];
    if (const auto* item = std::get_if<TextOrItem::Item>(&p.anchor.value)) {
      items.push_back(item->id);
      continue;
    }
    const auto& place = std::get<TextOrItem::Text>(p.anchor.value);
    const std::string_view text = story_text(doc, place.story);
    if (p.role != PlaceholderRole::text) {
      fate[k] = place.start <= place.end && place.end <= text.size() ? Fate::keep : Fate::drop;
    } else if (marker_at(text, place.start, place.end, p.field)) {
      fate[k] = Fate::keep;
    } else if (!text.empty()) {
      fate[k] = Fate::search;
      marker[k] = searches.want(place.story, p.field);
    }
  }
  // One walk of the document's items for all frame placeholders.
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(items);
  for (auto& [story, search] : searches.stories) search.scan.scan(story_text(doc, StoryId{story}));

  list.reserve(before.size());
  std::size_t next_item = 0;
  for (std::size_t k = 0; k < before.size(); ++k) {
    const Placeholder& p = before[k];
    if (std::holds_alternative<TextOrItem::Item>(p.anchor.value)) {
      const std::optional<ItemLocation>& at = found[next_item++];
      if (at && doc.item_at(*at)) list.push_back(p);
      continue;
    }
    if (fate[k] == Fate::keep) {
      list.push_back(p);
    } else if (fate[k] == Fate::search) {
      const auto& place = std::get<TextOrItem::Text>(p.anchor.value);
      if (const auto range = searches.stories.at(place.story.value).scan.occurrence(marker[k])) {
        Placeholder moved = p;
        moved.anchor = TextOrItem::Text{place.story, range->first, range->second};
        list.push_back(std::move(moved));
      }
    }
  }
}

}  // namespace qv::cmd::datamerge
