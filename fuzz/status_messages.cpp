// Messages as the status bar and the alerts show them: any bytes, a warning list of any lines in any
// of the interface languages, are shown without failing; each line stays a line of its own, and every
// name the most general form takes is a piece of the message as written.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "ui/chrome/messages.hpp"

QV_FUZZ_TARGET(status_messages) {
  static constexpr std::string_view kLanguages[] = {"en", "de", "fr", "es", "ja", "zh", "ar", "it", "pt_BR", "uk"};
  if (data.empty()) return;
  const std::string_view language = kLanguages[data[0] % std::size(kLanguages)];
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const std::string lines = qv::ui::chrome::shown_lines(language, text);
  if (std::ranges::count(lines, '\n') < std::ranges::count(text, '\n')) std::abort();
  const std::string_view first = text.substr(0, std::min(text.find('\n'), text.size()));
  for (const std::string& name : qv::ui::chrome::message_names(first)) {
    if (first.find(name) == std::string_view::npos) std::abort();
  }
  (void)qv::ui::chrome::message_texts(first);
}
