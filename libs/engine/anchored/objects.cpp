// Anchored objects: the placement arguments, finding an object by its story and index or at the
// insertion point, anchoring items in text, and the insert, options, release and list commands.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/anchored_object.hpp"

namespace qv::cmd::anchored {
namespace {

constexpr std::string_view kMark = "\xEE\x80\x8E";  // U+E00E, the object marker
constexpr std::string_view kRelativeNames = "anchor|textFrame|columnEdge|pageMargin|pageEdge";

// A number under `key` that is finite; anything else counts as absent.
std::optional<double> number(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  const std::optional<double> d = v ? v->as_f64() : std::nullopt;
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// A reference point from a non-negative integer, capped at the last of the nine points.
std::optional<std::uint8_t> ref_point(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  const std::optional<std::uint64_t> n = v ? v->as_u64() : std::nullopt;
  if (!n) return std::nullopt;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 8));
}

std::optional<AnchorRelative> relative_of(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, AnchorRelative>, 5> names{{
      {"anchor", AnchorRelative::anchor},
      {"textFrame", AnchorRelative::textFrame},
      {"columnEdge", AnchorRelative::columnEdge},
      {"pageMargin", AnchorRelative::pageMargin},
      {"pageEdge", AnchorRelative::pageEdge},
  }};
  for (const auto& [n, r] : names) {
    if (n == name) return r;
  }
  return std::nullopt;
}

// A present `key` must name a relative position; its absence keeps `value`.
EngineResult<void> read_relative(const json::Value& params, std::string_view key, AnchorRelative& value) {
  const json::Value* v = params.find(key);
  if (!v) return {};
  const json::String* s = v->if_string();
  const std::optional<AnchorRelative> r = s ? relative_of(*s) : std::nullopt;
  if (!r) return std::unexpected(bad("anchored", "`" + std::string(key) + "`: " + std::string(kRelativeNames)));
  value = *r;
  return {};
}

json::Value object_of(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

// Byte offset of the `index`-th object marker of the text; none when the text has fewer.
std::optional<std::size_t> marker_pos(std::string_view text, std::size_t index) {
  std::size_t at = story::find_char(text, story::OBJECT_MARK);
  for (std::size_t k = 0; k < index && at != std::string_view::npos; ++k) {
    at = story::find_char(text, story::OBJECT_MARK, at + kMark.size());
  }
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool mark_at(std::string_view text, std::size_t at) {
  return at <= text.size() && text.size() - at >= kMark.size() && text.substr(at, kMark.size()) == kMark;
}

// The caret after an edit in `story`: the frame it was shown in stays while the story is the same.
TextSel caret_in(const Document& doc, const Selection& before, StoryId story, std::size_t pos) {
  TextSel t;
  t.story = story;
  t.anchor = t.focus = pos;
  if (before.text && before.text->story == story && !before.text->cell) {
    t.frame = before.text->frame;
  } else if (const Story* s = doc.story(story); s && !s->frames.empty()) {
    t.frame = s->frames.front();
  }
  return t;
}

}  // namespace

EngineResult<AnchorPosition> position_param(const json::Value& params, const AnchorPosition& current) {
  AnchorPosition out = current;
  if (const json::Value* v = params.find("position")) {
    if (const json::String* s = v->if_string()) {
      AnchorPosition::Kind kind;
      if (*s == "inline") {
        kind = AnchorPosition::Kind::inline_;
      } else if (*s == "aboveLine") {
        kind = AnchorPosition::Kind::aboveLine;
      } else if (*s == "custom") {
        kind = AnchorPosition::Kind::custom;
      } else {
        return std::unexpected(bad("anchored", "unknown position `" + s->str() + "`"));
      }
      if (kind != current.kind()) {
        switch (kind) {
          case AnchorPosition::Kind::inline_: out = AnchorPosition::Inline{}; break;
          case AnchorPosition::Kind::aboveLine: out = AnchorPosition::AboveLine{}; break;
          case AnchorPosition::Kind::custom: {
            AnchorPosition::Custom c;
            c.x_relative = AnchorRelative::textFrame;
            c.y_relative = AnchorRelative::anchor;
            out = c;
            break;
          }
        }
      }
    }
  }
  if (auto* in = std::get_if<AnchorPosition::Inline>(&out.value)) {
    if (const auto y = number(params, "yOffset")) in->y_offset = *y;
  } else if (auto* above = std::get_if<AnchorPosition::AboveLine>(&out.value)) {
    if (const json::Value* v = params.find("align")) {
      if (const json::String* s = v->if_string()) {
        if (*s == "left") {
          above->align = AnchorAlign::left;
        } else if (*s == "center") {
          above->align = AnchorAlign::center;
        } else if (*s == "right") {
          above->align = AnchorAlign::right;
        } else {
          return std::unexpected(bad("anchored", "unknown align `" + s->str() + "`"));
        }
      }
    }
    if (const auto d = number(params, "spaceBefore")) above->space_before = *d;
    if (const auto d = number(params, "spaceAfter")) above->space_after = *d;
  } else if (auto* c = std::get_if<AnchorPosition::Custom>(&out.value)) {
    if (auto ok = read_relative(params, "xRelative", c->x_relative); !ok) return std::unexpected(ok.error());
    if (auto ok = read_relative(params, "yRelative", c->y_relative); !ok) return std::unexpected(ok.error());
    if (const auto d = number(params, "xOffset")) c->x_offset = *d;
    if (const auto d = number(params, "yOffset")) c->y_offset = *d;
    if (const auto p = ref_point(params, "objectPoint")) c->object_point = *p;
    if (const auto p = ref_point(params, "refPoint")) c->ref_point = *p;
    if (const json::Value* v = params.find("keepWithinColumn")) {
      if (const std::optional<bool> b = v->as_bool()) c->keep_within_column = *b;
    }
  }
  return out;
}

EngineResult<ObjectRef> object_ref(const Session& session, const json::Value& params, std::string_view command) {
  const std::optional<std::uint64_t> story = id_param(params, "story");
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (story && index) {
    if (*index > SIZE_MAX) return ObjectRef{StoryId{*story}, SIZE_MAX};
    return ObjectRef{StoryId{*story}, static_cast<std::size_t>(*index)};
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<TextSel>& t = d->selection.text;
  if (!t || t->cell) {
    return std::unexpected(bad(command, "give `story` and `index`, or put the insertion point next to an anchored object"));
  }
  const Story* s = d->document->story(t->story);
  if (!s) return std::unexpected(bad(command, "no such story"));
  const std::string_view text = s->text;
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(t->anchor, t->focus), text.size()));
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(t->anchor, t->focus), text.size()));
  std::optional<std::size_t> at;
  if (mark_at(text, start)) {
    at = start;
  } else if (start >= kMark.size() && mark_at(text, start - kMark.size())) {
    at = start - kMark.size();
  } else {
    const std::size_t found = story::find_char(text, story::OBJECT_MARK, start);
    if (found != std::string_view::npos && found + kMark.size() <= end) at = found;
  }
  if (!at) return std::unexpected(bad(command, "no anchored object at the insertion point"));
  return ObjectRef{t->story, story::count_char(text.substr(0, *at), story::OBJECT_MARK)};
}

std::expected<std::size_t, DocError> anchor_items(Document& doc, StoryId story, std::size_t pos, std::vector<Item> items,
                                                  const AnchorPosition& placement) {
  if (!doc.story(story)) return std::unexpected(DocError(DocError::NoSuchStory{story}));
  if (items.empty()) return story::snap(doc.story(story)->text, pos);
  Story& s = *doc.story_mut(story);
  const std::size_t at = story::snap(s.text, pos);
  // All the markers go in as one insertion, which makes an empty object in place for each, and the
  // items then fill those: one pass over the text and the object list however many items come.
  // Inserting them one at a time leaves the same story, but for its change counter raised once per
  // item, at a cost growing with the items times the text.
  const std::size_t first = std::min(s.marks_before(story::OBJECT_MARK, at), s.objects.size());
  std::string marks;
  marks.reserve(items.size() * kMark.size());
  for (std::size_t k = 0; k < items.size(); ++k) marks += kMark;
  s.insert(at, marks);
  for (std::size_t k = 0; k < items.size() && first + k < s.objects.size(); ++k) {
    Item& item = items[k];
    const Rect box = item.bounds();
    // A box with an edge that is not a number leaves the item where it is rather than spoil its
    // transform.
    if (std::isfinite(box.x0) && std::isfinite(box.y0)) item.xf = Affine::translate(-box.x0, -box.y0) * item.xf;
    s.objects.edit()[first + k] = share(AnchoredObject(std::move(item), placement));
  }
  return at + marks.size();
}

namespace {

constexpr std::size_t kNoStep = static_cast<std::size_t>(-1);

// What the walk of take_items knows of a named item: the first item of its id in the order
// Document::find searches.
struct NamedItem {
  const Item* item = nullptr;
  Affine parent_xf;            // Document::parent_xf of its place
  std::size_t above = kNoStep;  // the first step (index in the ids) naming a group that holds it
  bool holds_text = false;      // it or a member at any depth is a text frame
};

// One open group of the walk: its members, the next to visit and what the members inherit.
struct OpenList {
  const std::vector<Shared<Item>>* list;
  std::size_t next = 0;
  Affine xf;                    // the parent transform of the members
  std::size_t above = kNoStep;  // the first step naming the group or a group holding it
  const Item* group = nullptr;  // null for a spread's own list
  NamedItem* named = nullptr;   // the group's entry when it is named
  bool text = false;            // a text frame among the members, at any depth
  bool leads = false;           // a named item lies below the group, which is on the way to it
};

}  // namespace

EngineResult<std::vector<Item>> take_items(Document& doc, std::span<const ItemId> ids) {
  std::unordered_map<ItemId, std::size_t> first_step;
  for (std::size_t k = 0; k < ids.size(); ++k) first_step.emplace(ids[k], k);

  // One walk over every item, depth first and each group before its members as find goes, on a work
  // list of the open groups. It notes each named item with its parent transform, whether it holds a
  // text frame, the first step naming a group above it, and the unnamed groups between a named item
  // and the nearest named group above it (each marked once: the marking stops at a group already on
  // the way), which a copy of that group must open to leave the item out.
  std::unordered_map<ItemId, NamedItem> named;
  std::unordered_set<const Item*> named_items;
  std::unordered_set<const Item*> on_the_way;
  std::vector<OpenList> open;
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& spread : *list) {
      if (!spread) continue;
      open.assign(1, OpenList{&spread->items});
      while (!open.empty()) {
        OpenList& at = open.back();
        if (at.next == at.list->size()) {
          const bool text = at.text;
          NamedItem* group = at.named;
          open.pop_back();
          if (group) group->holds_text = group->holds_text || text;
          if (!open.empty()) open.back().text = open.back().text || text;
          continue;
        }
        const Item* it = (*at.list)[at.next++].get();
        if (!it) continue;
        const bool is_text = it->content.text() != nullptr;
        at.text = at.text || is_text;
        NamedItem* entry = nullptr;
        std::size_t above = at.above;
        if (const auto step = first_step.find(it->id); step != first_step.end() && !named.contains(it->id)) {
          entry = &named.emplace(it->id, NamedItem{it, at.xf, at.above, is_text}).first->second;
          named_items.insert(it);
          for (std::size_t k = open.size(); k-- > 0 && open[k].group && !open[k].leads && !open[k].named;) {
            open[k].leads = true;
            on_the_way.insert(open[k].group);
          }
          above = std::min(above, step->second);
        }
        const Content::Group* members = it->content.group();
        if (members && !members->items.empty()) {
          const Affine xf = at.xf * it->xf;  // `at` dangles once the list grows
          open.push_back(OpenList{&members->items, 0, xf, above, it, entry});
        }
      }
    }
  }

  // Refusals in the order of the ids, first those the document as it stands gives, then those of
  // taking the items out one after another: an id named again, or one inside a group named before
  // it, is gone by its turn.
  for (const ItemId id : ids) {
    const auto found = named.find(id);
    if (found == named.end()) return std::unexpected(bad("anchored.insert", "no item " + std::to_string(id.value)));
    if (found->second.holds_text) return std::unexpected(bad("anchored.insert", "text frames can't be anchored yet"));
  }
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const NamedItem& n = named.at(ids[k]);
    if (first_step.at(ids[k]) != k || n.above < k) {
      return std::unexpected(EngineError::from(DocError(DocError::NoSuchItem{ids[k]})));
    }
  }

  // Every named item below a named group is named before it and has left it by the group's turn: the
  // group's copy opens the groups on the way and leaves those items out, making only those private.
  std::vector<Item> copies;
  copies.reserve(ids.size());
  for (const ItemId id : ids) {
    const NamedItem& n = named.at(id);
    Item copy = *n.item;
    if (Content::Group* g = copy.content.group()) {
      std::vector<std::vector<Shared<Item>>*> lists{&g->items};
      while (!lists.empty()) {
        std::vector<Shared<Item>>& items = *lists.back();
        lists.pop_back();
        std::erase_if(items, [&](const Shared<Item>& m) { return m && named_items.contains(m.get()); });
        for (Shared<Item>& m : items) {
          if (m && on_the_way.contains(m.get())) lists.push_back(&make_mut(m).content.group()->items);
        }
      }
    }
    copy.xf = n.parent_xf * copy.xf;
    copies.push_back(std::move(copy));
  }
  doc.remove_items(ids);
  return copies;
}

// ---- Handlers ----

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const json::Value* ids_value = params.find("ids");
  const json::Array* ids_array = ids_value ? ids_value->if_array() : nullptr;
  if (!ids_array) return std::unexpected(bad("anchored.insert", "missing ids"));
  std::vector<ItemId> ids;
  for (const json::Value& v : *ids_array) {
    if (const auto id = v.as_u64()) ids.push_back(ItemId{*id});
  }
  EngineResult<AnchorPosition> placement = position_param(params, AnchorPosition{});
  if (!placement) return std::unexpected(std::move(placement).error());

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  StoryId story;
  std::size_t pos = SIZE_MAX;  // the end of the story, once clamped
  if (const std::optional<std::uint64_t> s = id_param(params, "story")) {
    story = StoryId{*s};
    if (const std::optional<std::uint64_t> p = id_param(params, "pos"); p && *p < SIZE_MAX) {
      pos = static_cast<std::size_t>(*p);
    }
  } else {
    const std::optional<TextSel>& t = d->selection.text;
    if (!t || t->cell) return std::unexpected(bad("anchored.insert", "give `story` or place the insertion point in story text"));
    story = t->story;
    pos = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(t->anchor, t->focus), SIZE_MAX));
  }

  return session.edit([&](Document& edited, Selection& sel) -> EngineResult<json::Value> {
    EngineResult<std::vector<Item>> copies = take_items(edited, ids);
    if (!copies) return std::unexpected(std::move(copies).error());
    const std::expected<std::size_t, DocError> end = anchor_items(edited, story, pos, std::move(*copies), *placement);
    if (!end) return std::unexpected(EngineError::from(end.error()));
    const Selection before = sel;
    sel = Selection{};
    sel.text = caret_in(edited, before, story, *end);
    json::Object o;
    o.insert_or_assign("story", json::Value(story.value));
    o.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(*end)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> options(Session& session, const json::Value& params) {
  EngineResult<ObjectRef> ref = object_ref(session, params, "anchored.options");
  if (!ref) return std::unexpected(std::move(ref).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Story* s = d->document->story(ref->story);
  if (!s || ref->index >= s->objects.size() || !s->objects[ref->index]) {
    return std::unexpected(bad("anchored.options", "no such anchored object"));
  }
  EngineResult<AnchorPosition> placement = position_param(params, s->objects[ref->index]->position);
  if (!placement) return std::unexpected(std::move(placement).error());

  return session.edit([&](Document& edited, Selection&) -> EngineResult<json::Value> {
    Story& story = *edited.story_mut(ref->story);
    AnchoredObject changed = *story.objects[ref->index];
    changed.position = *placement;
    story.objects.edit()[ref->index] = share(std::move(changed));
    ++story.rev;
    return object_of("position", json::to_value(*placement));
  });
}

EngineResult<json::Value> release(Session& session, const json::Value& params) {
  EngineResult<ObjectRef> ref = object_ref(session, params, "anchored.release");
  if (!ref) return std::unexpected(std::move(ref).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const DocPtr doc = d->document;
  const Story* s = doc->story(ref->story);
  if (!s) return std::unexpected(bad("anchored.release", "no such story"));
  if (ref->index >= s->objects.size() || !s->objects[ref->index]) {
    return std::unexpected(bad("anchored.release", "no such anchored object"));
  }
  const std::optional<std::size_t> mark = marker_pos(s->text, ref->index);
  if (!mark) return std::unexpected(bad("anchored.release", "no mark"));

  // Where composition set the object: the frame it was placed in, else (overset text) the origin of
  // the first document spread.
  Affine placed = Affine::identity();
  SpreadRef target = SpreadRef::doc(0);
  const compose::ComposedRef composed = session.cache ? session.cache->get(*doc, ref->story) : nullptr;
  if (composed) {
    for (const compose::FrameText& frame : composed->frames) {
      const auto hit = std::find_if(frame.objects.begin(), frame.objects.end(),
                                    [&](const compose::PlacedObject& o) { return o.index == ref->index; });
      if (hit == frame.objects.end()) continue;
      const std::optional<ItemLocation> at = doc->find(frame.frame);
      const Item* item = at ? doc->item_at(*at) : nullptr;
      if (!item) return std::unexpected(bad("anchored.release", "frame not found"));
      placed = doc->parent_xf(*at) * doc->text_xf(*item) * Affine::translate(hit->x, hit->y);
      target = at->spread;
      break;
    }
  }

  return session.edit([&](Document& edited, Selection& sel) -> EngineResult<json::Value> {
    Story& story = *edited.story_mut(ref->story);
    Item item = story.objects[ref->index]->item;
    item.id = ItemId{ids::take(edited.next_id)};
    item.xf = placed * item.xf;
    const bool layer_exists = std::any_of(edited.layers.begin(), edited.layers.end(),
                                          [&](const Layer& l) { return l.id == item.layer; });
    if (!layer_exists) item.layer = edited.layers.empty() ? LayerId{0} : edited.layers.front().id;
    const std::expected<ItemId, DocError> id = edited.insert_item(target, std::move(item));
    if (!id) return std::unexpected(EngineError::from(id.error()));
    edited.story_mut(ref->story)->delete_(*mark, *mark + kMark.size());
    sel = Selection{};
    sel.items.push_back(*id);
    return object_of("id", json::Value(id->value));
  });
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  json::Array out;
  const auto list_story = [&](StoryId id, const Story& s) {
    std::size_t at = story::find_char(s.text, story::OBJECT_MARK);
    for (std::size_t k = 0; k < s.objects.size() && at != std::string::npos; ++k) {
      if (s.objects[k]) {
        const Rect box = s.objects[k]->item.bounds();
        json::Array size;
        size.reserve(2);
        size.push_back(json::Value(box.width()));
        size.push_back(json::Value(box.height()));
        // In key order and made at once: growing each of a thousand objects a member at a time
        // cost more than finding the markers.
        std::vector<json::Member> m;
        m.reserve(5);
        m.push_back({"index", json::Value(static_cast<std::uint64_t>(k))});
        m.push_back({"pos", json::Value(static_cast<std::uint64_t>(at))});
        m.push_back({"position", json::to_value(s.objects[k]->position)});
        m.push_back({"size", json::Value(std::move(size))});
        m.push_back({"story", json::Value(id.value)});
        out.push_back(json::Value(json::Object::from_members(std::move(m))));
      }
      at = story::find_char(s.text, story::OBJECT_MARK, at + kMark.size());
    }
  };
  if (const std::optional<std::uint64_t> only = id_param(params, "story")) {
    if (const Story* s = doc.story(StoryId{*only})) list_story(StoryId{*only}, *s);
  } else {
    for (const auto& [id, s] : doc.stories) {
      if (s) list_story(id, *s);
    }
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::anchored
