// Ruby ("ruby"): the reading set over the selected text, or removed by an empty text.
#include "ui/dialogs/ruby.hpp"

#include <string>
#include <utility>

#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The body and the OK handler both name the field through this constant, so the text typed in one
// is the text sent by the other.
struct RubyFields {
  static constexpr Text text{"text"};
};

}  // namespace

void ruby(CommandContext app, Context& ctx, Dialog& d) {
  grid::row_caption(app.ui_state.language, ctx, "Ruby:");
  text_field(ctx, d, RubyFields::text, 200);
  const std::string hint(i18n::tr(app.ui_state.language, "Set over the selected text; empty removes it."));
  rtl::label(ctx, rtl::plain(ctx, hint, FontId{11.0f, FontFamily::proportional()}, grid::muted(ctx)));
}

// An empty text is sent like any other, since it is the request to remove the reading. The
// command's result goes back unchanged, errors included.
Result confirm_ruby(CommandContext app, Dialog& d) {
  json::Object args;
  args.insert_or_assign("text", RubyFields::text(d));
  return app.run("type.ruby", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
