// The docking JSON: a layout, the remembered locations of closed panels and an action, as ui.json and
// "window.panel.layout" carry them. The whole text is read as every docking type (each that reads
// writes a text that reads back equal); as an object, its "layout", "hidden" and "action" members
// are read, the layout validated, the action applied (a refused one must leave the text byte for
// byte), every remembered location restored on a copy, and each panel's location taken, closed and
// restored: it must come back (a layout without empty groups exactly, but for the active tabs and
// the order of floating windows). Both written forms of a valid layout must read back equal.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "dock/json.hpp"
#include "dock/model.hpp"
#include "dock/tests/layout_evened.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

namespace dm = qv::docking::model;
using DockJsonLayout = dm::Layout<std::string>;
using DockJsonNode = dm::Node<std::string>;
using DockJsonAction = dm::Action<std::string>;

std::string dock_json_text(const DockJsonLayout& l) {
  auto t = qv::docking::settings_text(l);
  if (!t) std::abort();  // a valid layout always has a settings text
  return *t;
}

// A permission answer that varies with the key, so that refusals are met too.
dm::Permissions dock_json_permissions(const std::string& key) {
  const std::size_t h = key.size() + (key.empty() ? 0 : static_cast<unsigned char>(key[0]));
  return {h % 7 != 1, h % 5 != 2, h % 11 != 3, h % 13 != 4};
}

void dock_json_layout(DockJsonLayout layout, const qv::json::Value* hidden, const qv::json::Value* action) {
  if (!layout.validate()) {
    // An invalid layout refuses every change and leaves it as it was.
    if (action) {
      if (auto a = qv::json::read<DockJsonAction>(*action)) {
        const DockJsonLayout before = layout;
        if (layout.apply(*a) || !(layout == before)) std::abort();
      }
    }
    return;
  }
  // Both forms read back equal.
  const std::string text = dock_json_text(layout);
  const auto from_text = qv::docking::from_text<DockJsonLayout>(text);
  if (!from_text || !(*from_text == layout)) std::abort();
  const auto from_value = qv::json::read<DockJsonLayout>(qv::docking::to_value(layout));
  if (!from_value || !(*from_value == layout)) std::abort();

  if (action) {
    if (auto a = qv::json::read<DockJsonAction>(*action)) {
      DockJsonLayout changed = layout;
      const auto r = changed.apply_with_permissions(*a, dock_json_permissions);
      if (!changed.validate()) std::abort();
      if (!r && dock_json_text(changed) != text) std::abort();
    }
  }
  if (hidden) {
    if (auto locations = qv::json::read<qv::docking::Locations>(*hidden)) {
      for (const auto& [key, location] : *locations) {
        DockJsonLayout restored = layout;
        const auto r = restored.restore(key, location);
        if (!restored.validate()) std::abort();
        if (!r && dock_json_text(restored) != text) std::abort();
      }
    }
  }
  const auto panels = layout.panels();
  const bool exact = !qv::docking::test::has_empty_group(layout);
  for (std::size_t i = 0; i < panels.size() && i < 16; ++i) {
    const std::string& panel = *panels[i];
    const auto location = layout.location(panel);
    if (!location) std::abort();  // a panel of a valid layout has a location
    qv::fuzz::json_round_trip<dm::Location<std::string>>(qv::docking::to_value(*location), qv::json::Setting::direct);
    DockJsonLayout closed = layout;
    if (!closed.apply(DockJsonAction::Close{panel}) || closed.contains(panel)) std::abort();
    if (!closed.restore(panel, *location)) std::abort();  // where it was is still there
    if (exact && !(qv::docking::test::evened(closed) == qv::docking::test::evened(layout))) std::abort();
  }
}

}  // namespace

QV_FUZZ_TARGET(dock_json) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // The kit's default depth, which the round trips write back under.
  auto parsed = qv::json::parse(text);
  if (!parsed) return;
  const qv::json::Value& v = *parsed;
  using qv::fuzz::json_round_trip;
  constexpr auto direct = qv::json::Setting::direct;
  auto whole = json_round_trip<DockJsonLayout>(v, direct);
  json_round_trip<DockJsonNode>(v, direct);
  json_round_trip<dm::StackEntry<std::string>>(v, direct);
  json_round_trip<dm::Floating<std::string>>(v, direct);
  json_round_trip<dm::Location<std::string>>(v, direct);
  json_round_trip<dm::Placement<std::string>>(v, direct);
  json_round_trip<dm::Zone>(v, direct);
  json_round_trip<dm::SplitAxis>(v, direct);
  json_round_trip<dm::SplitSize>(v, direct);
  json_round_trip<DockJsonAction>(v, direct);
  json_round_trip<qv::docking::Locations>(v, direct);

  if (whole) dock_json_layout(std::move(*whole), nullptr, nullptr);
  if (!v.if_object()) return;
  const qv::json::Value* layout = v.find("layout");
  if (!layout) return;
  if (auto l = json_round_trip<DockJsonLayout>(*layout, direct)) dock_json_layout(std::move(*l), v.find("hidden"), v.find("action"));
}
