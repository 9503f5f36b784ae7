// The Library panel's conveyor part, library buttons and item rows, on the toolkit's item calls and
// the list clipper the link panels share.
#include "ui/panels/library.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/memory.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/style.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::library {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace library_panel {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Library: ";
constexpr float kSmallText = 10.5f;

// Runs a command of the panel; a failure leaves "Library: " and its text as the status message when
// `prefixed`, else the text DesignApp::run put there.
void run(CommandContext app, std::string_view command, json::Value args, bool prefixed) {
  auto done = app.run(command, std::move(args));
  if (!done && prefixed) app.ui_state.status = std::string(kPrefix) + done.error();
}

// The last answer of "library.list" and the library revision it was asked at. Revisions are never
// given out twice and every change of the library raises it, so an equal revision means an equal
// answer: the list is asked when the library changes, not every frame.
struct Listing {
  std::uint64_t revision = 0;
  std::shared_ptr<const EngineResult<json::Value>> listed;  // null until asked
};

// The library's list, asked of the session itself only when its revision moved since the last ask.
// Shared, so that a row's command changing the library leaves the list this frame draws whole.
std::shared_ptr<const EngineResult<json::Value>> listing(Session& session, Context& ui) {
  Listing& memo = ui.memory().get_temp_mut_or_default<Listing>(Id::from_name("library_listing"));
  if (!memo.listed || memo.revision != session.library_revision) {
    memo.revision = session.library_revision;
    memo.listed = std::make_shared<const EngineResult<json::Value>>(
        session.execute("library.list", json::Value(json::Object{})));
  }
  return memo.listed;
}

bool has_selected_object(const Session& session) {
  const DocState* doc = session.active_doc();
  return doc != nullptr && !doc->selection.items.empty();
}

// The engine names a conveyor entry by its object's kind, in English as the control channel keeps
// it ("conveyor.list"); the panel shows the word in the interface's language, under a context of its
// own, since some of the words have other senses as plain texts ("line" as a line of text). Each word
// is written out in its call so the translation check finds it; any other name is shown as it is.
std::array<std::pair<std::string_view, std::string_view>, 8> shown_kinds(std::string_view language) {
  return {{{"ellipse", i18n::tr_context(language, "ellipse", "object kind")},
          {"group", i18n::tr_context(language, "group", "object kind")},
          {"image", i18n::tr_context(language, "image", "object kind")},
          {"line", i18n::tr_context(language, "line", "object kind")},
          {"path", i18n::tr_context(language, "path", "object kind")},
          {"polygon", i18n::tr_context(language, "polygon", "object kind")},
          {"rectangle", i18n::tr_context(language, "rectangle", "object kind")},
          {"text frame", i18n::tr_context(language, "text frame", "object kind")}}};
}

// The conveyor's heading and names, or the hint while it is empty.
void conveyor(CommandContext app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const auto& entries = app.session().conveyor;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const std::string heading = std::string(i18n::tr(lang, "Conveyor")) + " (" + std::to_string(entries.size()) + ")";
  (void)rtl::label(ui, LayoutJob::simple_singleline(
                           heading, theme::semibold(ui.style().text_style(TextStyle::Body).size), t.text_strong));
  if (entries.empty()) {
    (void)rtl::label(ui, LayoutJob::simple(std::string(i18n::tr(lang, "Collect objects with the Content Collector (B); "
                                                                      "place them with the Content Placer.")),
                                           FontId{kSmallText, FontFamily::proportional()}, t.text_muted, width));
    return;
  }
  const auto kinds = shown_kinds(lang);
  std::string names;
  for (const auto& entry : entries) {
    if (!names.empty()) names += ", ";
    const auto kind = std::ranges::find_if(kinds, [&](const auto& k) { return k.first == entry.first; });
    names += kind == kinds.end() ? std::string_view(entry.first) : kind->second;
  }
  (void)rtl::label(ui, LayoutJob::simple(std::move(names), FontId{kSmallText, FontFamily::proportional()}, t.text, width));
  if (panels::small_button(ui, i18n::tr(lang, "Clear"), "conveyor_clear")) {
    run(app, "conveyor.clear", json::Value(json::Object{}), false);
  }
}

// One item: its name, then Place and Delete at the right end, vertically centred on one line. The
// commands get the entry's "index" exactly as the list gave it.
void item_row(DesignApp& app, Context& ui, std::size_t row, const json::Value& entry) {
  const std::string_view lang = app.ui_state.language;
  const Tokens t = Tokens::get_or_dark(ui);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(row, INT32_MAX)));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float height = ImGui::GetTextLineHeight();
  const auto button_width = [&](std::string_view label, std::string_view id) {
    const std::string caption = dialogs::grid::caption(ui, label, id);
    return ImGui::CalcTextSize(caption.c_str(), nullptr, true).x + style.FramePadding.x * 2.0f;
  };
  const float delete_width = button_width(i18n::tr(lang, "Delete"), "delete");
  const float place_width = button_width(i18n::tr(lang, "Place"), "place");
  const float place_left = at.x + width - delete_width - style.ItemSpacing.x - place_width;

  // The name only shows: an item reaches a page through Place alone.
  const std::string name = item_name(entry);
  const GalleyPtr text = rtl::truncated(ui, name, ui.style().text_style(TextStyle::Body), t.text,
                                        std::max(place_left - at.x - style.ItemSpacing.x, 1.0f), ParagraphDirection::first_strong);
  const float text_height = text->rows.empty() ? 0.0f : text->size().y;
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::max(height - text_height, 0.0f) / 2.0f));
  ui::detail::drop_text_offset();
  (void)rtl::label(ui, text);

  ImGui::SetCursorScreenPos(ImVec2(place_left, at.y));
  const bool place = panels::small_button(ui, i18n::tr(lang, "Place"), "place");
  ImGui::SetCursorScreenPos(ImVec2(at.x + width - delete_width, at.y));
  const bool remove = panels::small_button(ui, i18n::tr(lang, "Delete"), "delete");
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + height + style.ItemSpacing.y));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::PopID();

  if (place) run(app, "library.place", object_of({{"index", member(entry, "index")}}), true);
  if (remove) run(app, "library.remove", object_of({{"index", member(entry, "index")}}), false);
}

}  // namespace library_panel
}  // namespace

std::string item_name(const json::Value& entry) {
  if (entry.if_object() == nullptr) return {};
  const json::Value* name = entry.find("name");
  return name && name->if_string() ? std::string(name->if_string()->str()) : std::string();
}

void show(DesignApp& app, Context& ui) {
  using namespace library_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;

  library_panel::conveyor(app, ui);
  ImGui::Separator();

  if (panels::button(ui, i18n::tr(lang, "New Library\xE2\x80\xA6"), "new_library")) {
    // A cancelled dialog (or none on this platform) still makes a library, one without a file.
    // Without a chooser the path field asks first and makes the library with the path it is given.
    if (app.services.save_file) {
      const std::optional<std::filesystem::path> path = app.services.save_file("Library.qvlib");
      run(app, "library.new", object_of({{"path", path ? json::Value(path->string()) : json::Value()}}), false);
    } else {
      (void)choose_save(app, "Library.qvlib", PathAction{"New Library", "library.new"});
    }
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Open\xE2\x80\xA6"), "open_library")) {
    const std::optional<std::filesystem::path> path = choose_open(app, "library", PathAction{"Open", "library.open"});
    if (path) run(app, "library.open", object_of({{"path", json::Value(path->string())}}), true);
  }

  // After the buttons, so that a library made or opened in this frame is listed in this frame. Asked
  // of the session itself: a failure (no library) shows as the empty state only.
  const std::shared_ptr<const EngineResult<json::Value>> held = library_panel::listing(app.session(), ui);
  const EngineResult<json::Value>& listed = *held;
  if (!listed) {
    interactive::rows::empty_list(ui, i18n::tr(lang, "No library open."));
    return;
  }
  if (panels::button(ui, i18n::tr(lang, "Add Selection"), "add_selection", has_selected_object(app.session()))) {
    run(app, "library.add", json::Value(json::Object{}), true);
  }
  ImGui::Separator();
  const json::Array* entries = listed->if_array();
  if (entries == nullptr || entries->empty()) {
    interactive::rows::empty_list(ui, i18n::tr(lang, "The library is empty. Select objects and Add Selection."));
    return;
  }
  interactive::rows::in_view(entries->size(), [&](std::size_t i) { library_panel::item_row(app, ui, i, (*entries)[i]); });
}

}  // namespace qv::ui::panels::library
