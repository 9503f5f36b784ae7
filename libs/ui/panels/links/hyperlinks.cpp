// The Hyperlinks panel: the address field, New, and the rows of the document's hyperlinks.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_write.hpp"
#include "engine/interactive/commands.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/links/links.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

namespace {

// Used twice in the address row: for the item's width and for the mirrored scope around it. The
// two must agree.
constexpr float kFieldWidth = 170.0f;
constexpr std::string_view kMailto = "mailto:";
// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Hyperlinks: ";

// Whether "hyperlink.create" has something to start from in the selection, by the command's own rule.
bool can_link(CommandContext app) {
  // With no active document there is nothing to link from, so New is disabled instead of the
  // selection being read through a null pointer.
  const DocState* d = app.session().active_doc();
  return d != nullptr && cmd::interactive::selection_source(d->selection).has_value();
}

// The address field, bound to the one buffer of the application, and New.
void new_link_row(CommandContext app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  const Id buffer_id = Id::from_name("new_hyperlink_url");
  // Edited where it is kept: a frame copies nothing of it.
  std::string& address =
      ui.memory().get_temp_mut_or_insert_with<std::string>(buffer_id, [] { return std::string("https://"); });
  ImGui::SetNextItemWidth(kFieldWidth);
  {
    // The inner braces end this scope right after the field, so New on the same row is laid out
    // outside it.
    const ui::detail::MirroredItem mirrored(kFieldWidth);
    // The size passed is the string's whole buffer, its capacity plus the terminating zero. When
    // the text outgrows it, the toolkit calls grow_string with the string as user data, so the
    // edit goes on in the enlarged buffer.
    ImGui::InputText("##new_hyperlink_url", address.data(), address.capacity() + 1,
                     ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &address);
  }
  dialogs::record_item(ui, WidgetRole::TextField, "new_hyperlink_url");
  ImGui::SameLine();
  // Taken before the button is drawn, so one answer decides both whether New can be clicked and
  // whether its tooltip shows.
  const bool enabled = can_link(app);
  const bool clicked = button(ui, i18n::tr(lang, "New"), "new_hyperlink", enabled);
  if (enabled && ImGui::IsItemHovered()) {
    ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Hyperlink from the selected text or frames"));
  }
  if (clicked) {
    // The typed address stays in the field whether or not the command succeeds, and the status
    // text is replaced here only on failure.
    if (auto made = app.run("hyperlink.create", new_link_args(address)); !made) {
      app.ui_state.status = std::string(kPrefix) + made.error();
    }
  }
}

}  // namespace

// Both the kind and the type of the value must fit: a "page" with the value 0 reads "Page 1" in
// English, while a "url" whose value is a number falls through to the JSON form.
std::string destination_text(const json::Value* dest, std::string_view language) {
  const json::Value* kind = dest && dest->if_object() ? dest->find("kind") : nullptr;
  const json::Value* value = dest && dest->if_object() ? dest->find("value") : nullptr;
  const std::optional<std::string_view> k = kind ? kind->as_string() : std::nullopt;
  if (k && value) {
    const std::optional<std::string_view> text = value->as_string();
    if (*k == "url" && text) return std::string(*text);
    if (*k == "email" && text) return std::string(kMailto) + std::string(*text);
    if (const std::optional<std::uint64_t> page = value->as_u64(); *k == "page" && page) {
      std::string form(i18n::tr(language, "Page {page}"));
      // The 6 is the length of "{page}". A translation without that placeholder is returned
      // unchanged.
      if (const std::size_t at = form.find("{page}"); at != std::string::npos) form.replace(at, 6, rows::counted_from_one(*page));
      return form;
    }
  }
  if (dest == nullptr) return "null";
  return json::to_compact(*dest).value_or("null");
}

json::Value new_link_args(const std::string& address) {
  // For example "mailto:ann" gives {"email": "ann"} and a bare "mailto:" gives an empty email,
  // while "Mailto:ann" is sent whole as a url.
  if (address.starts_with(kMailto))
    return object_of({{"email", json::Value(address.substr(kMailto.size()))}});
  return object_of({{"url", json::Value(address)}});
}

void hyperlinks(CommandContext app, Context& ui) {
  // Must come before the other toolkit calls, since they act on whichever context is current.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  new_link_row(app, ui);
  ImGui::Separator();
  // After New, so that a link made in this frame is in this frame's list.
  const std::shared_ptr<const json::Value> listed = listing(app.session(), ui, "hyperlink.list");
  // The local shared pointer keeps this frame's list alive to the end of the loop, even when a
  // row's command changes the document midway.
  const json::Array& entries = array_of(listed);
  if (entries.empty()) {
    rows::empty_list(ui, i18n::tr(lang, "No hyperlinks. Select text or a frame, type a URL and click New."));
    return;
  }
  const std::string_view remove = i18n::tr(lang, "Delete");
  rows::in_view(entries.size(), [&](std::size_t i) {
    const json::Value& entry = entries[i];
    const std::string_view name = text_of(entry, "name");
    const rows::RowAction row = rows::name_row(ui, i, name, remove);
    if (row.hovered) {
      // An entry that is no object, or has no "dest", passes null on and its tooltip reads "null".
      const json::Value* dest = entry.if_object() ? entry.find("dest") : nullptr;
      ui::detail::one_row_tooltip(ui, destination_text(dest, lang));
    }
    // Rows are addressed by the hyperlink's own id, not by position, so a deletion earlier in the
    // list can't make a later click hit the wrong link.
    const json::Value id = member(entry, "id");
    if (row.name) (void)app.run("hyperlink.goToSource", object_of({{"id", id}}));
    if (row.remove) (void)app.run("hyperlink.delete", object_of({{"id", id}}));
  });
}

}  // namespace qv::ui::panels::interactive
