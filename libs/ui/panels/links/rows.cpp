// The rows of the Hyperlinks and Bookmarks panels, on the toolkit's item calls and its list clipper.
#include "ui/panels/links/rows.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/dialogs/grid.hpp"

namespace qv::ui::panels::interactive::rows {

namespace {

// Left free at both ends of the name, hence taken twice from the width the text may fill.
constexpr float kNameInset = 4.0f;

// Call it directly after the item it describes: the rectangle, id and states are those of the
// toolkit's last item. When nothing is recording it returns before building the label string.
void record(Context& ui, WidgetRole role, std::string_view label, bool enabled) {
  if (!ui.widget_recording()) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ui.record_widget({Id{ImGui::GetItemID()},
                    role,
                    std::string(label),
                    {{a.x, a.y}, {b.x, b.y}},
                    {enabled, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}});
}

}  // namespace

std::string counted_from_one(std::uint64_t index) {
  // Adding 1 to the largest index would wrap to 0, so its successor is written out as text. Index
  // 0 gives "1".
  if (index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return std::to_string(index + 1);
}

// The button's width is reserved first and the name gets the rest. With 200 available, a button of
// 40 and a spacing of 8, the name is 152 wide and the button starts at 160.
RowAction name_row(Context& ui, std::size_t index, std::string_view name, std::string_view remove_label) {
  RowAction out;
  // Each row uses the same "##name" id, so the pushed index is what keeps their clicks apart. The
  // toolkit takes an int, hence the clamp.
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string remove = dialogs::grid::caption(ui, remove_label, "delete");
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float remove_width =
      ImGui::CalcTextSize(remove.c_str(), nullptr, true).x + style.FramePadding.x * 2.0f;
  // At least 1, because the toolkit reads a width of 0 as "fill the rest of the row", which would
  // cover the button.
  const float name_width = std::max(width - remove_width - style.ItemSpacing.x, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The toolkit would take a "##" in the name for the start of an id: the row has no text of its own,
  // and the name is painted over it as it stands.
  out.name =
      ImGui::Selectable("##name", false, ImGuiSelectableFlags_AllowItemOverlap, ImVec2(name_width, 0.0f));
  // Read before the button is drawn, after which the toolkit's last item is no longer the name.
  out.hovered = ImGui::IsItemHovered();
  record(ui, WidgetRole::Button, name, true);
  // A name scrolled out of sight is neither shaped nor painted, though its item still takes up its
  // space.
  if (ImGui::IsItemVisible()) {
    const Tokens t = Tokens::get_or_dark(ui);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const Rect box{{a.x, a.y}, {b.x, b.y}};
    // Cut with an ellipsis where the row ends.
    const GalleyPtr g = rtl::truncated(ui, name, FontId{12.0f, FontFamily::proportional()}, t.text,
                                       box.width() - 2.0f * kNameInset, ParagraphDirection::first_strong);
    ui::detail::WidgetPainter p(ui);
    ui::detail::paint_galley(*p, g, {box.min.x + kNameInset, box.center().y}, Align2::left_center(), t.text);
  }
  // The name's item has moved the cursor to the next line, so the saved start brings it back up to
  // this row, at its right end.
  ImGui::SetCursorScreenPos(ImVec2(at.x + width - remove_width, at.y));
  out.remove = ImGui::SmallButton(rtl::display_order(remove).c_str());
  record(ui, WidgetRole::Button, remove_label, true);
  ImGui::PopID();
  return out;
}

void empty_list(Context& ui, std::string_view text) {
  const LayoutJob job =
      LayoutJob::simple(std::string(text), FontId{11.0f, FontFamily::proportional()},
                        Tokens::get_or_dark(ui).text_muted, std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  (void)rtl::label(ui, job);
}

// The clipper works out positions from one row height, so rows must be equally tall. The callback
// must not count on being called for every index.
void in_view(std::size_t count, const std::function<void(std::size_t)>& row) {
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(count, INT32_MAX)));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(static_cast<std::size_t>(i));
  }
}

}  // namespace qv::ui::panels::interactive::rows
