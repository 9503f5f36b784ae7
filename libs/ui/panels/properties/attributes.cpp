// The Attributes panel's grid of checkboxes, on the toolkit's table.
#include "ui/panels/properties/attributes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::properties {

namespace {

// The attributes in display order: the command's key and the label.
struct Attribute {
  std::string_view key, label;
};
constexpr std::array<Attribute, 4> kAttributes{{{"overprintFill", "Overprint Fill"},
                                                {"overprintStroke", "Overprint Stroke"},
                                                {"nonprinting", "Nonprinting"},
                                                {"overprintGap", "Overprint Gap"}}};

using Flags = std::array<bool, kAttributes.size()>;

Flags flags_of(const Item& item) {
  return {item.fill.overprint, item.stroke.overprint, item.nonprinting, item.stroke.gap_overprint};
}

// The first selected object's flags and the version they were read from (the uid is never given out
// twice, the revisions rise with every change of the document and of the selection); none when no
// object is selected or the first id names none.
struct AttributesMemo {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  std::optional<Flags> flags;
};

std::optional<Flags> first_selected_flags(Context& ui, const DocState& d) {
  AttributesMemo& memo = ui.memory().get_temp_mut_or_default<AttributesMemo>(Id::from_name("attributes_panel"));
  if (memo.uid != d.uid || memo.revision != d.revision || memo.selection_revision != d.selection_revision) {
    memo.uid = d.uid;
    memo.revision = d.revision;
    memo.selection_revision = d.selection_revision;
    memo.flags.reset();
    // Document::item looks on the document and the parent spreads and into groups.
    if (!d.selection.items.empty()) {
      if (const Item* item = d.document->item(d.selection.items.front())) memo.flags = flags_of(*item);
    }
  }
  return memo.flags;
}

}  // namespace

void attributes_panel(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  const DocState* d = app.session().active_doc();
  const std::optional<Flags> flags = d != nullptr ? first_selected_flags(ui, *d) : std::nullopt;
  if (!flags) {
    (void)rtl::label(ui, i18n::tr(lang, "Select an object."));
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
  if (ImGui::BeginTable("attributes_panel", 2, ui::detail::mirrorable_table(ImGuiTableFlags_SizingFixedFit))) {
    for (std::size_t i = 0; i < kAttributes.size(); ++i) {
      ImGui::TableNextColumn();
      bool on = (*flags)[i];
      ImGui::PushID(static_cast<int>(i));
      if (widgets::checkbox(ui, on, i18n::tr(lang, kAttributes[i].label)).changed) {
        (void)app.run("object.attributes", panels::object_of({{kAttributes[i].key, json::Value(on)}}));
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace qv::ui::properties
