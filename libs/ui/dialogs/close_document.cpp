// The unsaved-changes question ("closeDocument"): asked before a document with changes closes, on its
// own or as one step of a quit. Save saves it first (through the in-app path picker when it has no
// file yet, the question waiting behind it), Don't Save closes it as it is, Cancel keeps it open.
#include "ui/dialogs/close_document.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/export_jobs.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct CloseDocumentFields {
  static constexpr Json uid{"uid"};            // the document asked about
  static constexpr Text title{"title"};        // its title, for the question
  static constexpr Flag quitting{"quitting"};  // asked as a step of a quit
  static constexpr Flag discard{"discard"};    // Don't Save was pressed
  static constexpr Text status{"status"};      // why a save failed
};

// The close question. `waiting`: the in-app path picker is asking where to save, and the question
// waits behind it. `save_failed`: activating or saving the document failed, and the question stays to
// show why.
Result answer_close_question(DesignApp& app, const Dialog& d, bool& waiting, bool& save_failed) {
  using F = CloseDocumentFields;
  const json::Value* uid_v = F::uid(d);
  std::optional<std::uint64_t> uid;
  if (uid_v != nullptr && uid_v->kind() == json::Kind::unsigned_integer) uid = uid_v->as_u64();
  const bool discard = F::discard(d);
  const auto index_of = [&](std::uint64_t u) -> std::optional<std::size_t> {
    const auto& docs = app.session().docs;
    for (std::size_t i = 0; i < docs.size(); ++i) {
      if (docs[i].uid == u) return i;
    }
    return std::nullopt;
  };
  if (F::quitting(d)) {
    if (!uid) return std::unexpected(std::string("Missing document in quit confirmation"));
    Result r = app.confirm_quit_document(*uid, discard);
    waiting = r && app.saving_through_picker(*uid);
    return r;
  }
  std::optional<std::size_t> index = uid ? index_of(*uid) : std::nullopt;
  if (!index) return json::Value();
  json::Object args;
  args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  if (!discard) {
    const JobsInHand in_hand(app.exports);  // whether the save left the document saved is read next
    for (const std::string_view step : {"file.activate", "app.save"}) {
      Result r = app.run(step, step == "app.save" ? json::Value(json::Object()) : json::Value(args));
      if (!r) {
        save_failed = true;
        return r;
      }
    }
    if (app.saving_through_picker(*uid)) {
      waiting = true;
      return json::Value();
    }
    index = index_of(*uid);
    if (!index || app.session().docs[*index].dirty()) return json::Value();  // the save was cancelled
    args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  }
  return app.run("file.close", json::Value(std::move(args)));
}

}  // namespace

void close_document(CommandContext app, Context&, Dialog& d) {
  using F = CloseDocumentFields;
  std::string text(i18n::tr(app.ui_state.language,
                            "\u201c{}\u201d has changes that are not saved. Save them before closing?"));
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, F::title(d));
  wrapped_text(text, 360);
  // Why a save failed, while the question waits for another answer.
  if (const std::string status = F::status(d); !status.empty()) {
    ImGui::Spacing();
    wrapped_text(chrome::shown_message(app.ui_state.language, status), 360);
  }
}

Result confirm_close_document(DesignApp& app, Dialog& d) {
  bool waiting = false, save_failed = false;
  Result r = answer_close_question(app, d, waiting, save_failed);
  // The question stays, as it was, while the picker asks where to save or to show why the save failed.
  if ((waiting || save_failed) && !app.ui_state.dialog) {
    d.fields.erase(CloseDocumentFields::discard);
    if (save_failed) d.set(CloseDocumentFields::status, r.error());
    app.ui_state.dialog = std::move(d);
  }
  return r;
}

}  // namespace qv::ui::dialogs
