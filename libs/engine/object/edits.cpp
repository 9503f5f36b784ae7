// The edit routines of the object commands and the handlers of the flag, fill-and-stroke, label and
// layer commands built on them.
#include <algorithm>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/reading.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

// Builds the result object of the edit commands; 7 gives {"changed": 7}. What the number means is
// the caller's choice: `set_flag` passes the count of ids it was given, `edit_unlocked` the count
// of items it really changed.
json::Value changed(std::size_t n) {
  json::Object o;
  o.insert_or_assign("changed", json::Value(static_cast<std::uint64_t>(n)));
  return json::Value(std::move(o));
}

// Whether a layer of that id exists and is locked; an id naming no layer counts as unlocked.
bool layer_locked(const Document& doc, LayerId id) {
  const auto it = std::find_if(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == id; });
  return it != doc.layers.end() && it->locked;
}

// Both locks count, the item's own and its layer's. A group around the item is not consulted.
bool editable(const Document& doc, const Item& item) { return !item.locked && !layer_locked(doc, item.layer); }

// A swatch name as a person might mistype it: trimmed, without its leading "[" and trailing "]", in
// lower case.
std::string swatch_key(std::string_view name) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = name.find_first_not_of(kSpace);
  // A blank name yields an empty key. Going on would call `substr` with npos, which throws.
  if (first == std::string_view::npos) return {};
  // The trim comes before the brackets go, so a blank inside them stays. For " [Black] " the first
  // kept index is 1 and the last 7, so 7 characters remain, "[Black]", and the key ends as
  // "black".
  name = name.substr(first, name.find_last_not_of(kSpace) - first + 1);
  while (name.starts_with('[')) name.remove_prefix(1);
  while (name.ends_with(']')) name.remove_suffix(1);
  return detail::to_lower(name);
}

}  // namespace

// ---- Routines ----

EngineResult<json::Value> set_flag(Session& session, std::span<const ItemId> targets, const Change& change,
                                   bool clear_selection) {
  // Locks are not looked at here: `set_flags` must be able to unlock an item that is locked.
  // Commands that have to respect locks go through `edit_unlocked`.
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    // One walk finds every target, not one walk each; the changes move no item, so the places stay
    // good while they are made.
    const std::vector<std::optional<ItemLocation>> found = doc.find_each(targets);
    for (const std::optional<ItemLocation>& at : found) {
      // An id that names no item has no place; it is passed over without failing the command.
      if (!at) continue;
      if (Item* item = doc.item_mut_at(*at)) change(*item);
    }
    // The whole selection is reset, not just the targets, so nothing that was just locked or
    // hidden stays selected.
    if (clear_selection) selection = Selection{};
    // The number of ids given, not a tally of the loop above.
    return changed(targets.size());
  });
}

// Locked and unknown items are skipped silently, and the returned count is the only sign of it:
// with every target locked the command still succeeds with 0. The ids should be distinct, since a
// repeated one is changed twice and a second swap would put the swatches back.
EngineResult<json::Value> edit_unlocked(Session& session, std::span<const ItemId> targets, const Change& change) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::size_t n = 0;
    for (const ItemId id : targets) {
      const Item* item = doc.item(id);
      // Tested on the const item, so a skipped item is never requested in its mutable form.
      if (!item || !editable(doc, *item)) continue;
      change(*doc.item_mut(id));
      ++n;
    }
    return changed(n);
  });
}

// Reaches the items standing directly on the document's spreads. Members of groups and items on
// the `parents` spreads keep their flags, and the selection is left as it is.
EngineResult<json::Value> all_flag(Session& session, const Change& change) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
      Spread* spread = doc.spread_mut(SpreadRef::doc(i));
      for (Shared<Item>& item : spread->items) change(make_mut(item));
    }
    return json::Value();
  });
}

// The targets are resolved before the edit begins, so a failure to read them leaves the document
// untouched.
EngineResult<json::Value> set_flag_on_targets(Session& session, const json::Value& params, const Change& change,
                                              bool clear_selection) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return set_flag(session, *targets, change, clear_selection);
}

// One editable item is enough, which matches `edit_unlocked`: it changes the editable part of a
// mixed selection and skips the rest.
CheckResult has_editable_selection(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (d->selection.items.empty()) return std::unexpected(std::string("nothing selected"));
  for (const ItemId id : d->selection.items) {
    const Item* item = d->document->item(id);
    if (item && editable(*d->document, *item)) return {};
  }
  return std::unexpected(std::string("the selected objects are locked"));
}

// Only swatch and tint trade places; weight and the other stroke settings stay with the stroke. A
// fill of "[Black]" at 0.5 and a stroke of "[None]" at 1 with weight 0 become a "[None]" fill at 1
// and a "[Black]" stroke at 0.5 with the default weight.
void swap_fill_stroke(Item& item) {
  std::swap(item.fill.swatch, item.stroke.swatch);
  std::swap(item.fill.tint, item.stroke.tint);
  // Without a weight the colour just moved to the stroke would not show. A positive weight is
  // kept.
  if (item.stroke.swatch != "[None]" && item.stroke.weight <= 0) item.stroke.weight = Stroke().weight;
}

void default_fill_stroke(Item& item) {
  item.fill.swatch = "[None]";
  item.fill.tint = 1;
  item.stroke.swatch = "[Black]";
  item.stroke.tint = 1;
  // A stroke that already has a weight keeps it: 3 stays 3, while 0 takes the default.
  if (item.stroke.weight <= 0) item.stroke.weight = Stroke().weight;
}

// Only an exact name passes. The loose comparison by `swatch_key` serves the message alone:
// "black" still fails, but the error suggests `[Black]` if that swatch exists. When several
// swatches share a key, the first in the list is suggested.
EngineResult<void> known_swatch(std::span<const Swatch> swatches, std::string_view name, std::string_view command,
                                std::string_view key) {
  if (std::any_of(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == name; })) return {};
  std::string suggestion;
  if (!swatches.empty()) {
    const std::string wanted = swatch_key(name);
    const auto it = std::find_if(swatches.begin(), swatches.end(),
                                 [&](const Swatch& s) { return swatch_key(s.name) == wanted; });
    if (it != swatches.end()) suggestion = " (did you mean `" + it->name + "`?)";
  }
  return std::unexpected(bad(command, std::string(key) + ": no swatch named `" + std::string(name) + "`" + suggestion +
                                          "; create one with `swatch.create` and use its returned name"));
}

// ---- Handlers ----

EngineResult<json::Value> match_attributes(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.matchAttributes";
  const std::optional<std::uint64_t> from = id_param(params, "from");
  if (!from) return std::unexpected(bad(kName, "missing from"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Item* source = d->document->item(ItemId{*from});
  if (!source) return std::unexpected(EngineError::from(DocError::NoSuchItem{ItemId{*from}}));
  // A copy: the edit works on another document.
  const Item look = *source;
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        // The source may be among its own targets; it already has this look.
        if (item.id == look.id) return;
        // Each part is replaced whole, so the stroke brings its weight along with its colour.
        // Path, content, layer and the lock and hide flags are not touched.
        item.fill = look.fill;
        item.stroke = look.stroke;
        item.corners = look.corners;
        item.opacity = look.opacity;
        item.blend = look.blend;
        item.effects = look.effects;
        // The text wrap is part of the look the params text promises.
        item.wrap = look.wrap;
      },
      false);
}

EngineResult<json::Value> lock(Session& session, const json::Value& params) {
  return set_flag_on_targets(session, params, [](Item& item) { item.locked = true; }, true);
}

EngineResult<json::Value> hide(Session& session, const json::Value& params) {
  return set_flag_on_targets(session, params, [](Item& item) { item.hidden = true; }, true);
}

EngineResult<json::Value> unlock_all(Session& session, const json::Value&) {
  return all_flag(session, [](Item& item) { item.locked = false; });
}

EngineResult<json::Value> show_all(Session& session, const json::Value&) {
  return all_flag(session, [](Item& item) { item.hidden = false; });
}

EngineResult<json::Value> set_flags(Session& session, const json::Value& params) {
  const std::optional<bool> hidden = bool_param(params, "hidden");
  const std::optional<bool> locked = bool_param(params, "locked");
  // The selection is dropped only when a flag is turned on: {"hidden": false, "locked": true}
  // clears it, {"hidden": false} alone keeps it.
  const bool clear = hidden.value_or(false) || locked.value_or(false);
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        // An absent flag leaves the item's own value, so the two can be set independently.
        if (hidden) item.hidden = *hidden;
        if (locked) item.locked = *locked;
      },
      clear);
}

EngineResult<json::Value> fill(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.fill";
  if (!params.if_object()) return std::unexpected(bad(kName, "missing swatch"));
  std::optional<std::string> swatch;
  // A swatch that is not a string counts as absent. The command then goes on if there is a tint
  // and fails below if there is none.
  if (const json::Value* v = params.find("swatch"); v && v->if_string()) swatch = *v->if_string();
  std::optional<float> tint;
  if (const json::Value* v = params.find("tint"); v && !v->is_null()) {
    const std::optional<double> t = v->is_number() ? v->as_f64() : std::nullopt;
    // Written as a negated range so that NaN is refused too; `*t < 0 || *t > 1` would let it
    // through.
    if (!t || !(*t >= 0 && *t <= 1)) return std::unexpected(bad(kName, "`tint` is 0..1"));
    tint = static_cast<float>(*t);
  }
  if (!swatch && !tint) return std::unexpected(bad(kName, "missing swatch"));
  if (swatch) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    // Checked before the edit, so an unknown name changes no item.
    if (EngineResult<void> ok = known_swatch(d->document->swatches, *swatch, kName, "swatch"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        if (swatch) {
          item.fill.swatch = *swatch;
          // A new swatch starts at full tint unless one is given: an item at 0.3 that receives
          // only a swatch ends at 1.
          item.fill.tint = tint.value_or(1.0f);
        } else {
          // Reached only without a swatch, and then the check above guarantees that a tint is
          // there.
          item.fill.tint = *tint;
        }
      },
      false);
}

EngineResult<json::Value> swap_fill_stroke_cmd(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  // Unlike `fill`, this skips locked items, and its count covers only those swapped.
  return edit_unlocked(session, *targets, swap_fill_stroke);
}

EngineResult<json::Value> default_fill_stroke_cmd(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return edit_unlocked(session, *targets, default_fill_stroke);
}

EngineResult<json::Value> find_by_label(Session& session, const json::Value& params) {
  // Without a `label` the search is for the empty label, so it finds the items that have none.
  const std::string label = str_param(params, "label").value_or(std::string());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  json::Array ids;
  // Each item before its members, depth first, on a work list: groups nest as deep as a file made
  // them, and the stack must not follow.
  std::vector<const Item*> stack;
  const auto walk = [&](const std::vector<Shared<Spread>>& spreads) {
    for (const Shared<Spread>& spread : spreads) {
      // Pushed in reverse so that they are popped in list order. With a group A of B and C
      // followed by D, the stack gives A, then B and C, then D.
      for (auto it = spread->items.rbegin(); it != spread->items.rend(); ++it) stack.push_back(it->get());
      while (!stack.empty()) {
        const Item* item = stack.back();
        stack.pop_back();
        if (item->label == label) ids.emplace_back(item->id.value);
        if (const auto* group = item->content.group()) {
          for (auto m = group->items.rbegin(); m != group->items.rend(); ++m) stack.push_back(m->get());
        }
      }
    }
  };
  walk(d->document->spreads);
  // Matches on the document's spreads come before those on `parents`. The stack is empty after
  // each spread, so both walks can share it.
  walk(d->document->parents);
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(ids)));
  return json::Value(std::move(o));
}

EngineResult<json::Value> set_layer(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "object.setLayer";
  // A layer id naming no layer would leave the items on a layer nothing draws or lists.
  const std::optional<std::uint64_t> layer = id_param(params, "layer");
  if (!layer) return std::unexpected(bad(kName, "missing layer"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const auto& layers = d->document->layers;
  if (std::none_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.id.value == *layer; })) {
    return std::unexpected(bad(kName, "no layer " + std::to_string(*layer)));
  }
  // Only the targets themselves move to the layer; members of a targeted group keep their own
  // `layer` value.
  return set_flag_on_targets(session, params, [&](Item& item) { item.layer = LayerId{*layer}; }, false);
}

}  // namespace qv::cmd::object
