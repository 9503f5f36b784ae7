// ui.json and prefs.json: any bytes read as a record or fail cleanly, and what a record writes reads back
// to the same text.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "ui/state.hpp"

QV_FUZZ_TARGET(settings_files) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto state = qv::ui::UiState::from_preferences_json(bytes)) {
    if (auto text = state->to_json()) {
      auto again = qv::ui::UiState::from_preferences_json(*text);
      if (!again || again->to_json() != text) std::abort();
    }
  }
  if (auto prefs = qv::ui::prefs_from_file(bytes)) {
    if (auto text = qv::ui::prefs_file_text(*prefs)) {
      auto again = qv::ui::prefs_from_file(*text);
      if (!again || !(*again == *prefs)) std::abort();
    }
  }
}
