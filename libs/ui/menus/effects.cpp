/*
 * Gives the command handlers their parameter reads, document lookups and shared effects. The
 * effects only change state: a canvas is marked stale or an address queued, and the window acts on
 * it later. The lookups return raw pointers into the session's state, with null or an error when
 * no document is active.
 */
#include "ui/menus/effects.hpp"

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/state.hpp"

namespace qv::menus {

std::optional<bool> flag_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_bool() : std::nullopt;
}

std::optional<double> number_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_f64() : std::nullopt;
}

// The result is a view of the text held in `params`, so `params` must outlive it.
std::optional<std::string_view> text_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_string() : std::nullopt;
}

bool toggle(bool& flag, const json::Value& params) {
  // {"on": true} leaves a true flag true, so repeating it changes nothing, while {} turns true
  // into false.
  flag = flag_param(params, "on").value_or(!flag);
  return flag;
}

UiResult open_dialog(ui::DesignApp& app, std::string id, const json::Value& fields) {
  ui::dialogs::set_dialog(app, ui::Dialog::new_(std::move(id), fields));
  return json::Value();
}

void refresh_canvas(ui::Panes& panes) {
  panes.canvas.stale = true;
  if (panes.spare_canvas) panes.spare_canvas->first.stale = true;
}

void open_web_page(ui::UiState& state, std::string url) {
  state.pending_urls.push_back(std::move(url));
}

UiResult not_available_yet(std::string_view id) {
  return std::unexpected("`" + std::string(id) + "` is not available yet");
}

std::expected<const DocState*, std::string> active_document(const Session& session) {
  const DocState* d = session.active_doc();
  if (d == nullptr) return std::unexpected(std::string("no document open"));
  return d;
}

// Gives the same text as active_document, so a disabled entry and a refused command state one
// reason.
std::optional<std::string> needs_document(const ui::DesignApp& app) {
  if (app.session().active_doc() == nullptr) return std::string("no document open");
  return std::nullopt;
}

const qv::Item* first_selected(const Session& session) {
  const DocState* d = session.active_doc();
  // Only the front id is looked up; if it resolves to null, later ids are not tried.
  return d != nullptr && !d->selection.items.empty() ? d->document->item(d->selection.items.front()) : nullptr;
}

}  // namespace qv::menus
