// New Document ("newDocument"): a new document's page size, pages, columns, margins and bleed, and
// whether it starts with a primary text frame. Lengths stay the text typed until OK reads them, a
// bare number as picas.
#include "ui/dialogs/new_document.hpp"

#include <cstdint>
#include <utility>

#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs {

namespace {

struct NewDocumentFields {
  static constexpr Text preset{"preset"};
  static constexpr Picas width{"width"}, height{"height"};
  static constexpr Number pages{"pages"};
  static constexpr Flag facing_pages{"facingPages"};
  static constexpr Number columns{"columns"};
  static constexpr Picas gutter{"gutter"};
  static constexpr Picas margin_top{"marginTop"}, margin_bottom{"marginBottom"}, margin_inside{"marginInside"},
      margin_outside{"marginOutside"};
  static constexpr Picas bleed{"bleed"};
  static constexpr Flag primary_text_frame{"primaryTextFrame"};
};

}  // namespace

void seed_new_document(Dialog& d) {
  using F = NewDocumentFields;
  const auto text = [](std::string_view t) { return json::Value(t); };
  const auto num = [](std::uint64_t n) { return json::Value(n); };
  fill_defaults(d, {{F::preset, text("Letter")},
                    {F::width, text("51p0")},
                    {F::height, text("66p0")},
                    {F::pages, num(1)},
                    {F::facing_pages, true},
                    {F::columns, num(1)},
                    {F::gutter, text("1p0")},
                    {F::margin_top, text("3p0")},
                    {F::margin_bottom, text("3p0")},
                    {F::margin_inside, text("3p0")},
                    {F::margin_outside, text("3p0")},
                    {F::bleed, text("0p0")},
                    {F::primary_text_frame, false}});
}

Result confirm_new_document(DesignApp& app, Dialog& d) {
  using F = NewDocumentFields;
  json::Object margins;
  margins.insert_or_assign("top", length_or(d, F::margin_top, 36));
  margins.insert_or_assign("bottom", length_or(d, F::margin_bottom, 36));
  margins.insert_or_assign("inside", length_or(d, F::margin_inside, 36));
  margins.insert_or_assign("outside", length_or(d, F::margin_outside, 36));
  json::Object args;
  args.insert_or_assign("width", length_or_null(d, F::width));
  args.insert_or_assign("height", length_or_null(d, F::height));
  args.insert_or_assign("pages", count(d, F::pages, 1));
  args.insert_or_assign("facingPages", F::facing_pages(d));
  args.insert_or_assign("columns", count(d, F::columns, 1));
  args.insert_or_assign("gutter", length_or(d, F::gutter, 12));
  args.insert_or_assign("margins", json::Value(std::move(margins)));
  args.insert_or_assign("bleed", length_or(d, F::bleed, 0));
  args.insert_or_assign("primaryTextFrame", F::primary_text_frame(d));
  return app.run("file.new", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
