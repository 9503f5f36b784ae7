/*
 * Carries out panel commands by editing a local copy of the docking layout and writing it to the
 * interface state after the last step that can fail. A command name leads either to a word for
 * change or to one raw action for layout_command. Both take the layout from working_layout, alter
 * it through the docking library's actions and then store the layout, the cleaned remembered
 * places, the older floating list and the focus together. Errors return early as text, so a new
 * step that can fail belongs before the first assignment to the state.
 */
#include "ui/panel_docking/commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "dock/json.hpp"
#include "ui/app.hpp"
#include "ui/state.hpp"

namespace qv::ui::panel_docking {

namespace {

namespace m = docking::model;
using Fail = std::unexpected<std::string>;

constexpr std::string_view kInvalidStored = "saved panel layout is invalid; reset the workspace first";
constexpr std::string_view kBadAction = "docking action contains an unknown panel or an excessive split path";
// Remembered places a command keeps: a hand-edited file cannot make every later write grow.
constexpr std::size_t kMaxRemembered = 64;

Fail dock_failure(m::DockError e) { return Fail(std::string(error_text(e))); }

// The callers here hand in a working or trial copy, so what a refused action leaves behind is
// dropped with that copy.
std::expected<void, std::string> apply_action(Layout& layout, const Action& action) {
  if (auto r = layout.apply(action); !r) return dock_failure(r.error());
  return {};
}

// The layout a command works on: the stored one, or the older state's while none is stored.
std::expected<Layout, std::string> working_layout(const UiState& state) {
  // Nothing is stored at this point: the derived layout becomes the state's own only when the
  // command assigns state.docking.
  if (!state.docking) return legacy(state);
  // An invalid stored layout stops the command instead of giving way to the derived one, so the
  // saved arrangement is not silently replaced.
  if (!valid(*state.docking)) return Fail(std::string(kInvalidStored));
  return *state.docking;
}

// The remembered places worth keeping: those of panels, under their canonical ids (the first in key
// order wins), at most kMaxRemembered.
docking::Locations remembered(const docking::Locations& stored) {
  docking::Locations out;
  for (const auto& [key, location] : stored) {
    // The limit counts what was kept, so keys that name no panel do not use it up.
    if (out.size() >= kMaxRemembered) break;
    if (const std::optional<std::string_view> id = normalize(key)) out.try_emplace(std::string(*id), location);
  }
  return out;
}

const json::Value* member(const json::Value& params, std::string_view key) { return params.find(key); }

// The canonical id a member names, if it is a text naming a panel.
std::optional<std::string> panel_member(const json::Value* v) {
  // A missing member, a value that is not text and a name that is no panel all end as none. A
  // caller that must tell absence from a bad value tests the pointer first, as to_target and
  // placement do.
  if (v == nullptr) return std::nullopt;
  const std::optional<std::string_view> text = v->as_string();
  if (!text) return std::nullopt;
  const std::optional<std::string_view> id = normalize(*text);
  if (!id) return std::nullopt;
  return std::string(*id);
}

// Floating windows are not searched, so a panel that is open but floating counts as absent. "dock"
// uses this to decide whether a remembered anchor can still take a panel back.
bool in_docked_tree(const Layout& layout, const std::string& panel) {
  if (!layout.root) return false;
  std::vector<std::string> members;
  m::node_members(*layout.root, members);
  return std::ranges::find(members, panel) != members.end();
}

// Reads the older list, so it describes the new layout only after store_floating has run.
json::Value floating_ids(const UiState& state) {
  json::Array ids;
  for (const auto& [id, corner] : state.floating) ids.push_back(json::Value(id));
  return json::Value(std::move(ids));
}

// The destination steps of "dock" and "move": the anchor named (or the first other docked panel),
// then the panel moved there by the placement.
std::expected<void, std::string> to_target(Layout& layout, const std::string& panel, const json::Value& params) {
  std::optional<std::string> anchor;
  const json::Value* named = member(params, "anchor");
  // "onto" is read only when "anchor" is absent: a bad "anchor" is an error even with a good
  // "onto" beside it.
  if (named == nullptr) named = member(params, "onto");
  if (named != nullptr) {
    anchor = panel_member(named);
    if (!anchor) return Fail("anchor must name a registered panel");
  } else {
    anchor = first_root(layout, panel);
  }
  // Read before any action, so a bad zone is reported even when there turns out to be no anchor to
  // apply it to.
  auto where = placement(params);
  if (!where) return Fail(std::move(where.error()));
  // Without an anchor the docked tree holds no other panel. A panel that is already in the layout
  // is closed first, so that the open below acts on a layout without it; the placement has nothing
  // to refer to and is not used.
  if (!anchor) {
    if (layout.contains(panel)) {
      if (auto r = apply_action(layout, Action(Action::Close{panel})); !r) return r;
    }
    return apply_action(layout, Action(Action::Open{panel, std::nullopt}));
  }
  // A closed panel is opened first, so that the move has a panel to act on.
  if (auto r = ensure(layout, panel); !r) return r;
  return apply_action(layout, Action(Action::Move{panel, *anchor, std::move(*where)}));
}

// The panel ids an action names, each of which must be canonical.
std::vector<const std::string*> action_panels(const Action& action) {
  // The pointers lead into the action passed in and hold only while it lives unchanged.
  std::vector<const std::string*> ids;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        // Picks up every action type with a member called panel, so a new one of that shape is
        // checked without a change here. An id held in a member of another name needs a branch of
        // its own, as the anchors below have.
        if constexpr (requires { a.panel; }) ids.push_back(&a.panel);
        if constexpr (std::is_same_v<A, Action::Move> || std::is_same_v<A, Action::OpenAt>) {
          ids.push_back(&a.anchor);
          if (a.placement.kind == Placement::Kind::Tab && a.placement.before) ids.push_back(&*a.placement.before);
        }
        if constexpr (std::is_same_v<A, Action::Open>) {
          if (a.anchor) ids.push_back(&*a.anchor);
        }
      },
      action.value);
  return ids;
}

// Null for an action without a panel member; otherwise the pointer leads into the action, which
// must outlive it.
const std::string* action_panel(const Action& action) {
  return std::visit(
      [](const auto& a) -> const std::string* {
        if constexpr (requires { a.panel; }) {
          return &a.panel;
        } else {
          return nullptr;
        }
      },
      action.value);
}

CommandResult layout_command(DesignApp& app, const json::Value& params) {
  UiState& state = app.ui_state;
  const json::Value* given = params.if_object() != nullptr ? member(params, "action") : nullptr;
  if (given == nullptr) return Fail("action is required");
  auto read = json::Codec<Action>::read(*given, json::Setting::direct);
  if (!read) return Fail(read.error().text());
  const Action& action = *read;
  for (const std::string* id : action_panels(action)) {
    // A raw action is applied as written, without the normalising that change does, so a label or
    // another spelling must be stopped here.
    if (!canonical(*id)) return Fail(std::string(kBadAction));
  }
  // The library refuses a path this long as well, but as a size limit: the command names its own.
  if (const auto* resize = std::get_if<Action::ResizeSplit>(&action.value); resize && resize->path.size() >= m::kMaxPath) {
    // A path of exactly kMaxPath steps is already refused; the longest that passes here has
    // kMaxPath - 1.
    return Fail(std::string(kBadAction));
  }
  auto layout = working_layout(state);
  if (!layout) return Fail(std::move(layout.error()));
  const std::string* panel = action_panel(action);
  // Read before the action runs, because afterwards the panel no longer has this place. Close
  // records a docked or a floating place, Float only a docked one, so floating a panel that
  // already floats keeps the docked place recorded earlier.
  std::optional<Location> place;
  if (const auto* close = std::get_if<Action::Close>(&action.value)) {
    if (auto l = layout->location(close->panel)) place = std::move(*l);
  } else if (const auto* to_float = std::get_if<Action::Float>(&action.value)) {
    if (auto l = layout->location(to_float->panel); l && !l->floating) place = std::move(*l);
  }
  if (auto r = apply_action(*layout, action); !r) return Fail(std::move(r.error()));

  // From here on nothing returns an error. The cleaned map replaces the stored one even when the
  // action adds no place.
  docking::Locations places = remembered(state.docking_hidden);
  if (place && panel != nullptr) places.insert_or_assign(*panel, std::move(*place));
  state.docking_hidden = std::move(places);
  // The local layout is moved from here, so the lines below read state.docking.
  state.docking = std::move(*layout);
  store_floating(state, *state.docking);
  const bool opens = std::holds_alternative<Action::Activate>(action.value) ||
                     std::holds_alternative<Action::Open>(action.value) ||
                     std::holds_alternative<Action::OpenAt>(action.value);
  // An opening action turns to its panel and expands the dock to show it. Other actions drop the
  // focus only if its panel has left the layout, so resizing a split keeps it.
  if (opens && panel != nullptr) {
    state.focused_panel = *panel;
    state.reveal_panel = *panel;
    state.dock_expanded = true;
  } else if (state.focused_panel && !state.docking->contains(*state.focused_panel)) {
    state.focused_panel.reset();
  }
  state.open_panel.reset();
  json::Object result;
  result.insert_or_assign("layout", docking::to_value(*state.docking));
  return json::Value(std::move(result));
}

json::Value with_panel(std::string_view id) {
  json::Object o;
  o.insert_or_assign("panel", json::Value(id));
  return json::Value(std::move(o));
}

}  // namespace

Layout legacy(const UiState& state) {
  static constexpr std::array<std::string_view, 3> kDocked{"properties", "pages", "layers"};
  m::Node<std::string>::Tabs group;
  for (std::string_view id : kDocked) group.panels.emplace_back(id);
  const auto tab = std::ranges::find(kDocked, state.dock_tab);
  // An unknown dock tab falls back to index 0, "properties"; "layers" gives 2.
  group.active = tab == kDocked.end() ? 0 : static_cast<std::size_t>(tab - kDocked.begin());
  Layout layout;
  // Looks at the group and the windows as they stand now, so it is asked again before each
  // addition. The windows made here hold one panel each, so front() is enough.
  const auto held = [&](const std::string& id) {
    return std::ranges::find(group.panels, id) != group.panels.end() ||
           std::ranges::any_of(layout.floating, [&](const auto& w) { return w.panels.front() == id; });
  };
  for (const auto& [name, corner] : state.floating) {
    const std::optional<std::string_view> id = normalize(name);
    if (!id) continue;
    const std::string canonical_id(*id);
    const auto bounded = [](float v) { return std::isfinite(v) && std::fabs(v) <= m::kMaxCoordinate; };
    // A skipped entry does not count as held: a later entry for the same panel with a usable
    // corner, or the fly-out, can still place it.
    if (held(canonical_id) || !bounded(corner[0]) || !bounded(corner[1])) continue;
    // The older list knows only a corner, so each window gets the same size: (50, 80) becomes {50,
    // 80, 280, 360}.
    layout.floating.push_back({{canonical_id}, 0, {corner[0], corner[1], 280.0f, 360.0f}});
  }
  // Comes after the windows, so a panel that already floats or is a dock tab stays there and the
  // active tab is unchanged. Otherwise it becomes the fourth tab, and active is 4 - 1 = 3.
  if (state.open_panel) {
    if (const std::optional<std::string_view> id = normalize(*state.open_panel)) {
      const std::string canonical_id(*id);
      if (!held(canonical_id)) {
        group.panels.push_back(canonical_id);
        group.active = group.panels.size() - 1;
      }
    }
  }
  layout.root = m::Node<std::string>(std::move(group));
  return layout;
}

void store_floating(UiState& state, const Layout& layout) {
  // Rebuilt from nothing, so a panel that no longer floats drops out. A window at (100, 60) with
  // two panels gives two entries with that same corner; its size and grouping stay only in the
  // layout.
  state.floating.clear();
  for (const auto& window : layout.floating) {
    for (const std::string& id : window.panels) state.floating.emplace_back(id, std::array<float, 2>{window.rect[0], window.rect[1]});
  }
}

std::expected<Placement, std::string> placement(const json::Value& params) {
  // When "before" is present, "zone" is not read at all, so a bad zone beside it goes unreported.
  if (const json::Value* before = member(params, "before")) {
    std::optional<std::string> id = panel_member(before);
    if (!id) return Fail("before must name a panel");
    return Placement::tab(std::move(*id));
  }
  const json::Value* zone = member(params, "zone");
  if (zone == nullptr) return Placement::tab();
  const std::optional<std::string_view> name = zone->as_string();
  if (!name) return Fail("zone must be a string");
  if (*name == "tab") return Placement::tab();
  static constexpr std::pair<std::string_view, m::Zone> kZones[] = {{"center", m::Zone::Center},
                                                                    {"left", m::Zone::Left},
                                                                    {"right", m::Zone::Right},
                                                                    {"top", m::Zone::Top},
                                                                    {"bottom", m::Zone::Bottom}};
  for (const auto& [text, z] : kZones) {
    if (*name == text) return Placement::split(z);
  }
  return Fail("zone must be tab, center, left, right, top or bottom");
}

std::expected<float, std::string> number(const json::Value& params, std::string_view name, float fallback) {
  const json::Value* v = params.if_object() != nullptr ? member(params, name) : nullptr;
  if (v == nullptr) return fallback;
  // A value that is not a number fails just as an infinite one does. The range is tested on the
  // double, before narrowing to float: 1000000 passes, 1000001 does not.
  const std::optional<double> d = v->is_number() ? v->as_f64() : std::nullopt;
  if (!d || !std::isfinite(*d) || std::fabs(*d) > 1e6) return Fail(std::string(name) + " must be a finite coordinate");
  return static_cast<float>(*d);
}

std::optional<std::string> first_root(const Layout& layout, const std::string& panel) {
  if (!layout.root) return std::nullopt;
  std::vector<std::string> members;
  m::node_members(*layout.root, members);
  for (std::string& id : members) {
    // The panel cannot be its own neighbour, so it is passed over: with "properties" and "pages"
    // docked, asking for "properties" gives "pages".
    if (id != panel) return std::move(id);
  }
  return std::nullopt;
}

std::expected<void, std::string> ensure(Layout& layout, const std::string& panel) {
  return apply_action(layout, Action(Action::Open{panel, first_root(layout, panel)}));
}

CommandResult change(DesignApp& app, std::string_view word, const json::Value& params) {
  UiState& state = app.ui_state;
  std::optional<std::string> found = panel_member(member(params, "panel"));
  if (!found) return Fail("panel must name a registered panel");
  const std::string& id = *found;
  auto working = working_layout(state);
  if (!working) return Fail(std::move(working.error()));
  Layout& layout = *working;
  docking::Locations places = remembered(state.docking_hidden);

  std::expected<void, std::string> done;
  if (word == "close") {
    // A panel that is not in the layout has no location, so a place remembered for it earlier is
    // left alone.
    if (auto l = layout.location(id)) places.insert_or_assign(id, std::move(*l));
    done = apply_action(layout, Action(Action::Close{id}));
  } else if (word == "float") {
    std::array<float, 4> rect{};
    constexpr std::array<std::pair<std::string_view, float>, 4> kGeometry{
        {{"x", 400.0f}, {"y", 140.0f}, {"width", 300.0f}, {"height", 400.0f}}};
    // All four numbers are read before the layout is touched. With only x given as 50 the
    // rectangle is {50, 140, 300, 400}.
    for (std::size_t i = 0; i < rect.size(); ++i) {
      auto n = number(params, kGeometry[i].first, kGeometry[i].second);
      if (!n) return Fail(std::move(n.error()));
      rect[i] = *n;
    }
    // A closed panel is opened first, so that there is a docked place to remember for a later
    // "dock". A panel whose location is still a floating one leaves the remembered place as it
    // was.
    done = ensure(layout, id);
    if (done) {
      if (auto l = layout.location(id); l && !l->floating) places.insert_or_assign(id, std::move(*l));
      done = apply_action(layout, Action(Action::Float{id, rect}));
    }
  } else if (word == "move") {
    if (member(params, "anchor") == nullptr && member(params, "onto") == nullptr) {
      return Fail("move requires a destination panel");
    }
    done = to_target(layout, id, params);
  } else if (word == "dock") {
    // Without a named anchor the remembered place is tried first, but only a docked one whose own
    // anchor is still in the docked tree. Otherwise to_target puts the panel beside the first
    // other docked one.
    bool restored = false;
    if (member(params, "anchor") == nullptr && member(params, "onto") == nullptr) {
      const auto place = places.find(id);
      if (place != places.end() && !place->second.floating && place->second.anchor &&
          in_docked_tree(layout, *place->second.anchor)) {
        // Tried on a copy because the panel is closed before it is restored: if the restore is
        // refused, layout still has the panel where it was and to_target starts from there.
        Layout trial = layout;
        if (trial.contains(id)) {
          if (auto r = apply_action(trial, Action(Action::Close{id})); !r) return Fail(std::move(r.error()));
        }
        if (trial.restore(id, place->second)) {
          layout = std::move(trial);
          // The iterator is erased only after restore has read the place it leads to.
          places.erase(place);
          restored = true;
        }
      }
    }
    if (!restored) done = to_target(layout, id, params);
  } else {
    // A closed panel goes back to its remembered place, docked or floating. A refused restore is
    // no error, since ensure opens the panel anyway.
    if (!layout.contains(id)) {
      if (const auto place = places.find(id); place != places.end()) (void)layout.restore(id, place->second);
    }
    done = ensure(layout, id);
    if (done) places.erase(id);
  }
  if (!done) return Fail(std::move(done.error()));

  const bool closing = word == "close";
  state.docking = std::move(layout);
  state.docking_hidden = std::move(places);
  store_floating(state, *state.docking);
  state.open_panel.reset();
  if (closing) {
    // Cleared even when another panel had the focus, unlike a raw Close in layout_command, which
    // keeps the focus of a panel still present.
    state.focused_panel.reset();
    state.reveal_panel.reset();
  } else {
    state.focused_panel = id;
    state.reveal_panel = id;
    state.dock_expanded = true;
  }
  json::Object result;
  result.insert_or_assign("floating", floating_ids(state));
  result.insert_or_assign("layout", docking::to_value(*state.docking));
  result.insert_or_assign("panel", json::Value(id));
  return json::Value(std::move(result));
}

std::optional<CommandResult> command(DesignApp& app, std::string_view name, const json::Value& params) {
  struct Row {
    std::string_view name;
    std::string_view word;
  };
  static constexpr Row kChanges[] = {
      {"window.panel.activate", "activate"}, {"window.panel.dock", "dock"}, {"window.panel.move", "move"},
      {"window.panel.float", "float"},       {"window.panel.close", "close"},
  };
  // These and "window.panel.layout" work with or without a stored layout. The first to succeed
  // stores one, and from then on the two older names below are answered here too.
  for (const Row& row : kChanges) {
    if (row.name == name) return change(app, row.word, params);
  }
  if (name == "window.panel.layout") return layout_command(app, params);
  // The older command handling shows these in the older dock while no layout is stored.
  if (!app.ui_state.docking) return std::nullopt;
  if (name == "window.panel") return change(app, "activate", params);
  if (name == "app.tablePanel") {
    // Presence in the layout decides, not visibility: a Table panel behind another tab is closed,
    // not brought forward.
    const bool shown = app.ui_state.docking->contains(std::string("table"));
    return change(app, shown ? "close" : "activate", with_panel("table"));
  }
  return std::nullopt;
}

std::expected<void, std::string> close_visible(DesignApp& app) {
  UiState& state = app.ui_state;
  if (!state.docking) {
    state.open_panel.reset();
    return {};
  }
  // No focused panel is success, not an error. Since change clears the focus on closing, a second
  // call straight after the first closes nothing.
  if (!state.focused_panel) return {};
  auto r = change(app, "close", with_panel(*state.focused_panel));
  if (!r) return Fail(std::move(r.error()));
  return {};
}

}  // namespace qv::ui::panel_docking
