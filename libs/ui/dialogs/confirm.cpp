// The confirmation step: the open dialog taken out of the interface, its entry found by id and run.
// Confirming closes the dialog whatever the outcome; only the entries that put it back (with the
// error in "status", for another try) leave one open. The reads the entries share sit here too.
#include "ui/dialogs/confirm.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf8.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

std::uint64_t whole(const Dialog& d, std::string_view key, double low, std::uint64_t fallback) {
  const std::optional<double> n = d.n(key);
  if (!n) return d.field(key) == nullptr ? fallback : static_cast<std::uint64_t>(std::max(low, 0.0));
  const double v = std::trunc(std::max(*n, low));
  if (v <= 0) return 0;
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

std::uint64_t count(const Dialog& d, std::string_view key, std::uint64_t fallback) {
  if (d.field(key) == nullptr) return fallback;
  return whole(d, key, 0, 0);
}

json::Value length_or_null(const Dialog& d, std::string_view key) {
  const std::optional<double> v = d.m(key);
  return v ? json::Value(*v) : json::Value();
}

double length_or(const Dialog& d, std::string_view key, double fallback) { return d.m(key).value_or(fallback); }

Result put_back(CommandContext app, Dialog& d, Result failed) {
  d.set(kStatus, failed.error());
  // Confirming took the keyboard from the field it was in: the dialog gives it to its first field
  // again, as when it opened, so that the next keys correct a value rather than go nowhere.
  d.focus_first = true;
  app.ui_state.dialog = std::move(d);
  return failed;
}

Result put_back_on_failure(CommandContext app, Dialog& d, Result result) {
  if (result) return result;
  return put_back(app, d, std::move(result));
}

std::string file_name_from_title(std::string_view title) {
  std::string out;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(title, at);
    if (c == U'/' || c == U'\\' || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
    out.append(title.substr(start, at - start));
  }
  const std::size_t first = out.find_first_not_of('.');
  out.erase(0, first == std::string::npos ? out.size() : first);
  if (utf8::trim_white_space(out).empty()) return "Untitled";
  return utf8::lossy(out);
}

Result close_only(CommandContext, Dialog&) { return json::Value(); }

std::expected<json::Value, std::string> confirm(DesignApp& app) {
  if (!app.ui_state.dialog) return std::unexpected(std::string("no dialog open"));
  Dialog d = std::move(*app.ui_state.dialog);
  app.ui_state.dialog.reset();
  // A placement the asynchronous picker chose survives only its own Place PDF dialog.
  if (!(d.id == "pdfImport" && d.b("async"))) app.file_picking.pending_pdf_import.reset();
  const DialogEntry* e = entry(d.id);
  if (e != nullptr && e->confirm_app != nullptr) return e->confirm_app(app, d);
  if (e == nullptr || e->confirm == nullptr) return std::unexpected("unknown dialog " + d.id);
  return e->confirm(app, d);
}

}  // namespace qv::ui::dialogs
