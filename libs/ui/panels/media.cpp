// The Media panel, on the toolkit's item calls.
#include "ui/panels/media.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

// Its own namespace: the panels of this namespace are compiled together.
namespace media_panel {
namespace {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Media: ";

// One check box: `key` names both the member read from the answer of "media.get" and the one sent
// back in "media.options", so the two commands must spell it alike. `label` is the English text
// handed to `i18n::tr`.
struct Option {
  std::string_view key;
  std::string_view label;
};
constexpr std::array<Option, 3> kOptions{{{"playOnPageLoad", "Play on Page Load"},
                                          {"loop", "Loop"},
                                          {"controls", "Show Controls"}}};

// A missing member and one that is no boolean both read as false, so an incomplete answer shows an
// unticked box rather than failing.
bool flag_of(const json::Value& answer, std::string_view key) {
  const json::Value* v = answer.find(key);
  return v && v->as_bool().value_or(false);
}

}  // namespace
}  // namespace media_panel

void media(CommandContext app, Context& ui) {
  using namespace media_panel;
  // The ImGui calls below act on the current context, so this one is made current before the
  // window is looked at.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  // Held until the end of the function: `answer` below refers into it, and is still read after
  // commands have run.
  const std::shared_ptr<const json::Value> got = selection_query(app.session(), ui, "media.get");
  if (!got || !got->if_object()) {
    (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Select a placed video or sound (File › Place a .mp4, .mov, .mp3, .wav …)."),
                                    FontId{11.0f, FontFamily::proportional()}, dialogs::grid::muted(ui)));
    return;
  }
  const json::Value& answer = *got;
  // The kind, an em dash and the name, such as "video — clip.mp4".
  const std::string heading = std::string(text_of(answer, "kind")) + " \u2014 " + std::string(text_of(answer, "name"));
  (void)rtl::label(ui, rtl::plain(ui, heading, FontId{12.0f, FontFamily::proportional()},
                                  Tokens::get_or_dark(ui).text_strong));
  // A changed box sends its own key alone, so ticking Loop leaves the other two options out of the
  // command. `on` is a local copy; the box's lasting state is whatever the next answer says.
  for (const Option& o : kOptions) {
    bool on = flag_of(answer, o.key);
    if (widgets::checkbox(ui, on, i18n::tr(lang, o.label)).changed) {
      (void)app.run("media.options", object_of({{o.key, json::Value(on)}}));
    }
  }
  (void)rtl::label(ui, std::string(i18n::tr(lang, "Poster")));
  ImGui::SameLine();
  if (button(ui, i18n::tr(lang, "Choose Image…"), "media_poster")) {
    // Without a file picker in the services the button acts as if the user had cancelled: no path,
    // no command.
    const std::optional<std::filesystem::path> path =
        app.services.pick_file ? app.services.pick_file("place", lang) : std::nullopt;
    if (path) {
      json::Value args = object_of({{"poster", object_of({{"path", json::Value(path->string())}})}});
      // A refused poster is reported in the status line, unlike the other commands here, whose
      // results are dropped.
      if (auto done = app.run("media.options", std::move(args)); !done) {
        app.ui_state.status = std::string(media_panel::kPrefix) + done.error();
      }
    }
  }
  // None is offered only while the answer holds a poster that is not null. The answer predates a
  // poster chosen just above, so the button follows in a later frame.
  const json::Value* poster = answer.find("poster");
  if (poster && !poster->is_null()) {
    ImGui::SameLine();
    // Takes the poster off by sending an explicit null; leaving the member out would not tell the
    // command to change it.
    if (small_button(ui, i18n::tr(lang, "None"), "media_poster_none")) {
      (void)app.run("media.options", object_of({{"poster", json::Value()}}));
    }
  }
  (void)rtl::label(ui, rtl::plain(ui, i18n::tr(lang, "Plays in EPUB export; print and PDF show the poster."),
                                  FontId{10.5f, FontFamily::proportional()}, dialogs::grid::muted(ui)));
}

}  // namespace qv::ui::panels::interactive
