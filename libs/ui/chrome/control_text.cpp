// The control bar's text mode: the character and paragraph formatting of the text selection.
#include "ui/chrome/control_bar.hpp"

namespace qv::ui::chrome {

void control_text(DesignApp&, Context&) {}

}  // namespace qv::ui::chrome
