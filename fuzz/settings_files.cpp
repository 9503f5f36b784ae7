// ui.json and prefs.json: any bytes read as a record or fail cleanly, and what a record writes reads
// back to the same record (the same text for the interface state, an equal record for the
// preferences). The docking repair runs on whatever parses, and only ever removes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "engine/prefs.hpp"
#include "fuzz/fuzz_target.hpp"
#include "ui/prefs/docking_repair.hpp"
#include "ui/state.hpp"

QV_FUZZ_TARGET(settings_files) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto state = qv::ui::UiState::from_preferences_json(bytes)) {
    if (!state->pending_urls.empty()) std::abort();  // a settings file opens no pages
    if (auto text = state->to_json()) {
      auto again = qv::ui::UiState::from_preferences_json(*text);
      if (!again || again->to_json() != text) std::abort();
    }
  }
  if (auto prefs = qv::Prefs::deserialize(bytes)) {
    if (auto text = prefs->serialize()) {
      auto again = qv::Prefs::deserialize(*text);
      if (!again || !(*again == *prefs)) std::abort();
      if (!(qv::Prefs::from_value(prefs->to_value()) == *prefs)) std::abort();
    }
  }
  if (auto value = qv::json::parse(bytes, {.max_depth = 1000})) {
    const std::size_t before = qv::json::to_compact(*value).value_or("").size();
    qv::ui::prefs::recover_docking(*value);
    if (qv::json::to_compact(*value).value_or("").size() > before) std::abort();
  }
}
