// The message ("alert"): what an opening, an import or a command has to tell, under a title the
// opener gives, with the file it is about as a heading. OK alone closes it.
#include "ui/dialogs/alert.hpp"

#include <string>

#include "kit/rtl.hpp"
#include "kit/text.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"

namespace qv::ui::dialogs {

namespace {

struct AlertFields {
  static constexpr Text file{"file"};
  static constexpr Text message{"message"};
};

}  // namespace

void alert(CommandContext app, Context& ctx, Dialog& d) {
  using F = AlertFields;
  const std::string file = F::file(d);
  // The file is the message's heading, in the semibold face at 13 points, isolated so that a
  // right-to-left name keeps its own order among the text around it.
  if (!file.empty()) {
    const Color32 ink = Tokens::get_or_dark(ctx).text;
    LayoutJob job = LayoutJob::simple(rtl::isolate(file), theme::semibold(13.0f), ink);
    job.paragraph_direction = ParagraphDirection::first_strong;  // a file's name
    (void)rtl::label(ctx, job);
  }
  if (F::message(d).empty()) return;
  // An import's warnings come one a line.
  wrapped_text(chrome::shown_lines(app.ui_state.language, F::message(d)), 420);
}

}  // namespace qv::ui::dialogs
