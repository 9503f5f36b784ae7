// Copying page items under fresh ids, from another document or from a snapshot of the same one:
// the one road by which commands make copies of items.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/command.hpp"
#include "engine/detail/cell_texts.hpp"
#include "engine/object/creation.hpp"

namespace qv::cmd::object {
namespace {

// Fresh ids for an item and its members at every depth, each group before its members.
void fresh_ids(Item& item, std::uint64_t& next_id) {
  std::vector<Item*> stack{&item};
  while (!stack.empty()) {
    Item* it = stack.back();
    stack.pop_back();
    it->id = ItemId{ids::take(next_id)};
    if (Content::Group* g = it->content.group()) {
      for (auto m = g->items.rbegin(); m != g->items.rend(); ++m) {
        if (*m) stack.push_back(&make_mut(*m));
      }
    }
  }
}

bool holds_objects(const Story& story, int depth) {
  if (depth > assets::kMaxWalkDepth) return false;
  if (!story.objects.empty()) return true;
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) {
      if (holds_objects(cell.text, depth + 1)) return true;
    }
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& n : *notes) {
      if (n && holds_objects(n->text, depth + 1)) return true;
    }
  }
  return false;
}

// The objects anchored in a copied story, in its table cells and its notes are items too: they take
// fresh ids, so that no two items of the document share one. Only what holds them is made private.
void fresh_object_ids(Story& story, std::uint64_t& next_id, int depth) {
  if (depth > assets::kMaxWalkDepth) return;
  if (!story.objects.empty()) {
    for (Shared<AnchoredObject>& o : story.objects.edit()) {
      if (o) fresh_ids(make_mut(o).item, next_id);
    }
  }
  qv::detail::change_cell_texts(
      story, [&](const Story& text) { return holds_objects(text, depth + 1); },
      [&](Story& text) { fresh_object_ids(text, next_id, depth + 1); });
  for (auto* notes : {&story.notes, &story.endnotes}) {
    for (Shared<Footnote>& n : notes->edit()) {
      if (n && holds_objects(n->text, depth + 1)) fresh_object_ids(make_mut(n).text, next_id, depth + 1);
    }
  }
}

void adopt(Document& dest, const Document& source, AssetId& id) {
  if (const std::optional<AssetId> adopted = dest.adopt_asset(source, id)) id = *adopted;
}

// The copy of source story `s` under the fresh id `n`, its assets adopted, its anchored items
// renumbered and its tables under new keys (a key names its table in the whole document, and the
// original may stand beside the copy); its thread starts empty.
Story copy_story(Document& dest, const Document& source, StoryId s, StoryId n) {
  const Story* original = source.story(s);
  Story story = original ? *original : Story(n);
  adopt_story(dest, source, story);
  story.rekey_tables(dest.next_id);
  story.frames.clear();
  story.id = n;
  return story;
}

}  // namespace

void adopt_story(Document& dest, const Document& source, Story& story) {
  AssetMapping mapping;
  for (const AssetId ref : assets::story_asset_refs(story)) {
    if (mapping.contains(ref)) continue;
    const std::optional<AssetId> adopted = dest.adopt_asset(source, ref);
    if (adopted && *adopted != ref) mapping.emplace(ref, *adopted);
  }
  if (!mapping.empty()) assets::remap_story(story, mapping, 0);
  if (holds_objects(story, 0)) fresh_object_ids(story, dest.next_id, 0);
}

void renumber(Document& dest, const Document& source, Item& item, StoryMap& stories) {
  // On a work list, each group before its members: groups nest as deep as commands built them.
  std::vector<Item*> stack{&item};
  while (!stack.empty()) {
    Item& it = *stack.back();
    stack.pop_back();
    const ItemId original = it.id;
    it.id = ItemId{ids::take(dest.next_id)};
    if (it.media && it.media->poster) adopt(dest, source, *it.media->poster);
    if (Graphic* g = it.content.graphic()) {
      adopt(dest, source, g->asset);
    } else if (Content::Group* members = it.content.group()) {
      for (auto m = members->items.rbegin(); m != members->items.rend(); ++m) {
        if (*m) stack.push_back(&make_mut(*m));
      }
    } else if (TextFrame* frame = it.content.text()) {
      const StoryId s = frame->story;
      auto found = stories.stories.find(s);
      if (found == stories.stories.end()) {
        const StoryId n{ids::take(dest.next_id)};
        dest.stories.insert_or_assign(n, share(copy_story(dest, source, s, n)));
        found = stories.stories.emplace(s, n).first;
      }
      frame->story = found->second;
      dest.story_mut(found->second)->frames.edit().push_back(it.id);
      stories.frames.emplace_back(original, it.id);
    }
  }
}

EngineResult<std::vector<ItemId>> duplicate_from(Document& dest, const Document& source, std::span<const ItemId> ids,
                                                 SpreadRef spread, Vec2 offset) {
  std::vector<ItemId> out;
  if (ids.empty()) return out;
  StoryMap stories;
  const std::vector<std::optional<ItemLocation>> found = source.find_each(ids);
  for (const std::optional<ItemLocation>& at : found) {
    const Item* original = at ? source.item_at(*at) : nullptr;
    if (!original) continue;
    Item copy = *original;
    // A member copied alone lands where it is seen, outside the groups that placed it.
    if (at->path.size() > 1) copy.xf = source.parent_xf(*at) * copy.xf;
    copy.xf.e += offset.x;
    copy.xf.f += offset.y;
    if (!all_finite(copy.xf)) return std::unexpected(bad("object", "the copy's position is out of range"));
    renumber(dest, source, copy, stories);
    const bool layer_exists = std::any_of(dest.layers.begin(), dest.layers.end(),
                                          [&](const Layer& l) { return l.id == copy.layer; });
    if (!layer_exists) copy.layer = dest.layers.empty() ? LayerId{0} : dest.layers.front().id;
    const auto inserted = dest.insert_item(spread, std::move(copy));
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    out.push_back(*inserted);
  }

  // Copied frames of one story follow the source thread's order, whatever order they were named in:
  // threading them as named would scramble the text.
  if (!stories.frames.empty()) {
    std::unordered_map<ItemId, ItemId> source_of;
    for (const auto& [from, to] : stories.frames) source_of.emplace(to, from);
    for (const auto& [s, n] : stories.stories) {
      const Story* original = source.story(s);
      if (!original || original->frames.size() < 2) continue;
      std::unordered_map<ItemId, std::size_t> place;
      for (std::size_t k = 0; k < original->frames.size(); ++k) place.emplace(original->frames[k], k);
      const auto rank = [&](ItemId copy) {
        const auto p = place.find(source_of.at(copy));
        return p == place.end() ? std::numeric_limits<std::size_t>::max() : p->second;
      };
      std::vector<ItemId>& frames = dest.story_mut(n)->frames.edit();
      std::stable_sort(frames.begin(), frames.end(), [&](ItemId a, ItemId b) { return rank(a) < rank(b); });
    }
  }
  return out;
}

}  // namespace qv::cmd::object
