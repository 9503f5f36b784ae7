// Go to Page ("goToPage"): the name of a page as the document numbers it ("iv", "A-3"), resolved on OK.
#include "ui/dialogs/go_to_page.hpp"

#include <optional>
#include <string>

#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct GoToPageFields {
  static constexpr Text page{"page"};  // the name as typed; "1" when the field is missing
};

}  // namespace

void seed_go_to_page(Dialog& d) { fill_defaults(d, {{GoToPageFields::page, json::Value("1")}}); }

void go_to_page(CommandContext app, Context& ctx, Dialog& d) {
  grid::row_caption(app.ui_state.language, ctx, "Page");
  text_field(ctx, d, GoToPageFields::page, 80);
}

Result confirm_go_to_page(DesignApp& app, Dialog& d) {
  using F = GoToPageFields;
  const std::string page = F::page.in(d) ? F::page(d) : std::string("1");
  const std::optional<std::size_t> index = app.session().resolve_page(page);
  if (!index) return std::unexpected("no page \"" + page + "\"");
  canvas::go_to_page(app, *index);
  return json::Value();
}

}  // namespace qv::ui::dialogs
