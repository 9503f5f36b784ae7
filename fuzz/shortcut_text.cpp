// Shortcut texts as ui.json's overrides hold them: any bytes parse to a shortcut or to none, and show
// as a display text, without failing. A text that parses writes a canonical text that parses back to
// the same shortcut (Control is never written), and the display keeps the text's key part.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "kit/input.hpp"
#include "ui/menus/shortcuts.hpp"

QV_FUZZ_TARGET(shortcut_text) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const std::string shown = qv::menus::shortcut_text(text);
  const std::size_t plus = text.rfind('+');
  const std::string_view key = text.ends_with('+')              ? "+"
                               : plus == std::string_view::npos ? text
                                                                : text.substr(plus + 1);
  if (!shown.ends_with(key)) std::abort();
  const auto parsed = qv::menus::parse_shortcut(text);
  if (!parsed) return;
  qv::ui::Modifiers m;
  m.command = parsed->command;
  m.alt = parsed->alt;
  m.shift = parsed->shift;
  const std::string canonical = qv::menus::shortcut_string(m, parsed->key);
  auto back = qv::menus::parse_shortcut(canonical);
  if (!back || back->ctrl) std::abort();
  back->ctrl = parsed->ctrl;
  if (*back != *parsed) std::abort();
}
