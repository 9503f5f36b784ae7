// Generate QR Code ("qrCode"): the kind of code, the texts it encodes for that kind and its colour
// (a swatch of the document).
// Nothing here runs a command until OK; texts typed for another kind stay in the dialog.
#include "ui/dialogs/qr_code.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct QrCodeFields {
  static constexpr Text type{"type"};  // a key of kQrTypes; any other text shows as "url"
  static constexpr Text color{"color"};
  // The texts each kind encodes are named by its row of kQrTypes.
};

struct QrField {
  const char* label;
  const char* key;
};

// The kinds of QR code, in list order, with the fields each encodes. Web Hyperlink and Plain Text
// share "content", so a URL typed for one shows under the other.
struct QrType {
  const char* key;
  const char* name;
  std::array<QrField, 5> fields;
  std::size_t count;
};
constexpr QrType kQrTypes[] = {
    {"url", i18n::mark("Web Hyperlink"), {{{i18n::mark("URL:"), "content"}}}, 1},
    {"text", i18n::mark("Plain Text"), {{{i18n::mark("Text:"), "content"}}}, 1},
    {"sms",
     i18n::mark("Text Message"),
     {{{i18n::mark("Cell Number:"), "number"}, {i18n::mark("Message:"), "message"}}},
     2},
    {"email",
     i18n::mark("Email"),
     {{{i18n::mark("Email Address:"), "to"},
       {i18n::mark("Subject:"), "subject"},
       {i18n::mark("Message:"), "body"}}},
     3},
    {"vcard",
     i18n::mark("Business Card"),
     {{{i18n::mark("Name:"), "name"},
       {i18n::mark("Organization:"), "org"},
       {i18n::mark("Phone:"), "phone"},
       {i18n::mark("Email:"), "email"},
       {i18n::mark("URL:"), "url"}}},
     5},
};

// The row of kQrTypes a "type" text shows: its own, Web Hyperlink for any other text (letter case
// counts).
const QrType& qr_type_of(std::string_view key) {
  for (const QrType& t : kQrTypes) {
    if (key == t.key) return t;
  }
  return kQrTypes[0];
}

}  // namespace

void seed_qr_code(Dialog& d) {
  using F = QrCodeFields;
  fill_defaults(d, {{F::type, json::Value("url")}, {"content", json::Value("https://")}, {F::color, json::Value("[Black]")}});
}

std::string_view shown_qr_type(const Dialog& d) { return qr_type_of(QrCodeFields::type(d)).key; }

void qr_code(CommandContext app, Context& ctx, Dialog& d) {
  using F = QrCodeFields;
  const std::string_view language = app.ui_state.language;
  // The rows below follow the type as the frame began, so that a choice changes them next frame.
  const QrType& type = qr_type_of(F::type(d));
  grid::row_caption(language, ctx, "Type:");
  std::vector<Choice> types;
  for (const QrType& t : kQrTypes) types.push_back({t.key, t.name});
  translated_combo_showing(language, ctx, d, F::type, types, std::string(i18n::tr(language, type.name)), 160);
  if (!grid::begin("qr_fields", 2)) return;
  for (std::size_t i = 0; i < type.count; ++i) {
    grid::row_label(language, ctx, type.fields[i].label);
    text_field(ctx, d, type.fields[i].key, 260);
  }
  // The code's colour is one of the document's swatches, picked by the name the interface shows (the
  // built-in ones translated); the command is sent the stored name. The list is made only while it is
  // open, from the swatches of the moment.
  grid::row_label(language, ctx, "Color:");
  const auto colours = [&app, language] { return swatch_choices(app.session(), language); };
  combo_listing(ctx, d, F::color, colours, std::string(panels::swatch_label(language, F::color(d))), 160);
  grid::end();
}

// A new QR code goes on the page in view when nothing is selected: a square of 144 points, 36 in from
// the page's top left corner, in the coordinates of the spread holding the page (past the last page,
// the first). A selected empty frame or code takes it instead, so nothing is added then. The kind
// sent is the one the face shows.
Result confirm_qr_code(DesignApp& app, Dialog& d) {
  json::Object args;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (!key.starts_with("_")) args.insert_or_assign(key, m.value);  // the interface's own are not sent
  }
  args.insert_or_assign("type", std::string(shown_qr_type(d)));
  const DocState* doc = app.session().active_doc();
  if (doc != nullptr && doc->selection.items.empty()) {
    const Document& document = *doc->document;
    std::optional<qv::detail::PageAt> at = qv::detail::page_at(document, canvas::current_page(app).value_or(0));
    if (!at) at = qv::detail::page_at(document, 0);
    const double x = at ? at->page->x : 0;
    args.insert_or_assign("rect", json::Value(json::Array{x + 36, 36.0, x + 180, 180.0}));
    args.insert_or_assign("spread", static_cast<std::uint64_t>(at ? at->spread : 0));
  }
  Result r = app.run("object.qrCode", json::Value(std::move(args)));
  if (!r) {
    // A refused code (a selection that cannot hold one, say) comes back as typed, the error beside.
    app.ui_state.status = r.error();
    app.ui_state.dialog = std::move(d);
  }
  return r;
}

}  // namespace qv::ui::dialogs
