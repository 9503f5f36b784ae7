// The document's consistency check: the invariants the rest of the system relies on, run on every
// document read from a file or built by an importer before anything else sees it. It reports the
// first broken one and repairs nothing.
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/detail/rev.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

std::unexpected<DocError> fail(std::string text) { return std::unexpected(DocError::other(std::move(text))); }

bool finite_positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::expected<void, DocError> Document::check() const {
  // Styles: composite-font scales divide and size glyphs, mojikumi spacing is summed into lines.
  if (styles) {
    for (const attrs::CompositeFont& font : styles->composite_fonts) {
      for (const attrs::CompositeFontEntry& e : font.entries) {
        if (!finite_positive(e.relative_size) || !finite_positive(e.horizontal_scale) ||
            !finite_positive(e.vertical_scale) || !std::isfinite(e.baseline_shift)) {
          return fail("invalid composite font metrics: " + font.name);
        }
      }
    }
    for (const attrs::MojikumiTable& table : styles->mojikumi_tables) {
      for (const attrs::MojikumiAki& aki : table.overrides) {
        if (!std::isfinite(aki.minimum) || !std::isfinite(aki.desired) || !std::isfinite(aki.maximum)) {
          return fail("non-finite mojikumi spacing: " + table.name);
        }
      }
    }
  }

  // Top-level items of the document spreads, then of the parent spreads: the order of Document::find,
  // so that with unique ids the first item of an id here is the one find gives.
  std::vector<const Item*> tops;
  for (const auto* list : {&spreads, &parents}) {
    for (const Shared<Spread>& s : *list) {
      if (!s) continue;
      for (const Shared<Item>& top : s->items) {
        if (top) tops.push_back(top.get());
      }
    }
  }

  // Unique item ids, by walking each top-level item whole.
  std::unordered_map<ItemId, const Item*> items(tops.size());
  std::uint64_t largest = 0;
  for (const Item* top : tops) {
    std::optional<ItemId> repeat;
    // A member nested deeper than every other walk over groups goes is refused, not visited.
    const bool within = top->walk(
        [&](const Item& it) {
          if (!items.emplace(it.id, &it).second) repeat = it.id;
          largest = std::max(largest, it.id.value);
        },
        static_cast<std::size_t>(limits::MAX_NESTING));
    if (!within) {
      return fail("groups nested more than " + std::to_string(limits::MAX_NESTING) + " levels deep in " +
                  to_string(top->id));
    }
    if (repeat) return fail("duplicate item id " + to_string(*repeat));
  }

  // Stories in key order: sound themselves, filed under their own ids, their threads naming text
  // frames that name them back, their tables under keys no other story uses: a key names its table
  // in the whole document (a command given only the key takes the first story holding it), and new
  // keys come from the counter like ids.
  std::unordered_set<ItemId> listed;
  std::unordered_set<std::uint64_t> table_keys;
  std::uint64_t largest_key = 0;
  for (const auto& [key, story] : stories) {
    if (!story) return std::unexpected(DocError(DocError::NoSuchStory{key}));
    if (auto ok = story->check(); !ok) return fail(std::move(ok.error()));
    if (story->id != key) {
      return fail("story key " + std::to_string(key.value) + " != id " + std::to_string(story->id.value));
    }
    for (const ItemId frame : story->frames) {
      const auto found = items.find(frame);
      if (found == items.end()) return std::unexpected(DocError(DocError::NoSuchItem{frame}));
      const TextFrame* text = found->second->content.text();
      if (!text || text->story != key) {
        return fail("frame " + to_string(frame) + " in story " + to_string(key) + " points at " +
                    debug_string(text ? std::optional<StoryId>(text->story) : std::nullopt));
      }
      listed.insert(frame);
    }
    for (const auto& [table_key, table] : story->tables) {
      if (!table_keys.insert(table_key).second) {
        return fail("table key " + std::to_string(table_key) + " repeated in " + to_string(key));
      }
      largest_key = std::max(largest_key, table_key);
    }
  }

  // Every text frame in its story's thread. After the loop above, a frame is listed only by the story
  // it names, so being listed at all says that story exists and holds it.
  for (const Item* top : tops) {
    std::optional<ItemId> stray;
    top->walk([&](const Item& it) {
      if (it.content.text() && !listed.contains(it.id)) stray = it.id;
    });
    if (stray) return fail("text frame " + to_string(*stray) + " not in its story's thread");
  }

  // Items anchored in text, at any depth of table cells and notes, are items too: their ids are
  // unique among the spread items and each other. Id 0 is exempt: it is the placeholder a marker's
  // object gets when nothing is known of it (text set wholesale), and no counter gives it. One work
  // list over the stories, which passed their own check above, so their nesting is within bounds.
  std::unordered_set<ItemId> anchored;
  std::vector<std::pair<const Story*, int>> texts;
  for (const auto& [top_key, story] : stories) {
    texts.emplace_back(story.get(), 0);
    while (!texts.empty()) {
      const auto [text, depth] = texts.back();
      texts.pop_back();
      if (depth > limits::MAX_NESTING) {
        return fail("notes and tables nested more than " + std::to_string(limits::MAX_NESTING) +
                    " levels deep");
      }
      for (const Shared<AnchoredObject>& o : text->objects) {
        if (!o) continue;
        std::optional<ItemId> repeat;
        const bool within = o->item.walk(
            [&](const Item& it) {
              if (it.id.value == 0) return;
              if (items.contains(it.id) || !anchored.insert(it.id).second) repeat = it.id;
              largest = std::max(largest, it.id.value);
            },
            static_cast<std::size_t>(limits::MAX_NESTING));
        if (!within) {
          return fail("groups nested more than " + std::to_string(limits::MAX_NESTING) + " levels deep in " +
                      to_string(o->item.id));
        }
        if (repeat) return fail("duplicate item id " + to_string(*repeat));
      }
      for (const auto& [table_key, table] : text->tables) {
        if (!table) continue;
        for (const Cell& cell : table->cells) texts.emplace_back(&*cell.text, depth + 1);
      }
      for (const auto* notes : {&text->notes, &text->endnotes}) {
        for (const Shared<Footnote>& n : *notes) {
          if (n) texts.emplace_back(&n->text, depth + 1);
        }
      }
    }
  }

  // The counter: every id given so far came from it, and it stays exact as a JSON number.
  if (next_id < largest) return fail("next_id behind existing ids");
  if (next_id < largest_key) return fail("next_id behind table key " + std::to_string(largest_key));
  if (next_id > ids::kMaxNextId) return fail("next_id " + std::to_string(next_id) + " out of range");
  return {};
}

std::size_t Document::renew_table_keys() {
  // First the keys that stay, so that the counter can be raised past all of them before any is given.
  std::unordered_set<std::uint64_t> kept;
  std::vector<std::pair<StoryId, std::uint64_t>> renewed;
  std::uint64_t largest = 0;
  for (const auto& [key, story] : stories) {
    if (!story) continue;
    for (const auto& [table_key, table] : story->tables) {
      if (table_key > ids::kMaxNextId || !kept.insert(table_key).second) {
        renewed.emplace_back(key, table_key);
      } else {
        largest = std::max(largest, table_key);
      }
    }
  }
  if (renewed.empty() && next_id >= largest) return 0;
  next_id = std::max(next_id, largest);
  for (const auto& [story_key, table_key] : renewed) {
    Story& story = *story_mut(story_key);
    const std::uint64_t key = ids::take(next_id);  // past every key kept, so no story holds it
    auto& tables = story.tables.edit();
    const auto held = tables.find(table_key);
    if (held == tables.end()) continue;
    Shared<Table> table = std::move(held->second);
    tables.erase(held);
    if (table && table->id != key) make_mut(table).id = key;
    tables.insert_or_assign(key, std::move(table));
    for (ParaFormat& f : story.paras)
      if (f.table == table_key) f.table = key;
    detail::bump_rev(story.rev);
  }
  return renewed.size();
}

}  // namespace qv
