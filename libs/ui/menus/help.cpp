#include "ui/menus/help.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/ascii.hpp"
#include "engine/help/links.hpp"
#include "ui/app.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

UiResult open_help_link(ui::DesignApp& app, std::string url) {
  json::Object out;
  out.insert_or_assign("url", json::Value(url));
  open_web_page(app.ui_state, std::move(url));
  return json::Value(std::move(out));
}

// The five fixed links: the command's name after "help." is the link key.
template <const char* Id>
UiResult help_link(ui::DesignApp& app, const json::Value&) {
  const std::string_view key = std::string_view(Id).substr(std::string_view("help.").size());
  const std::optional<std::string_view> url = links::get(key);
  if (!url) return std::unexpected("no help link `" + std::string(key) + "`");
  return open_help_link(app, std::string(*url));
}

constexpr char kHelpDiscord[] = "help.discord";
constexpr char kHelpAppPage[] = "help.appPage";
constexpr char kHelpGithub[] = "help.github";
constexpr char kHelpIssues[] = "help.issues";
constexpr char kHelpWebsite[] = "help.website";

// A product key: ASCII letters, digits and hyphens, at least one. Nothing else may reach an address.
bool product_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; });
}

// "help.app" {app}: the maker's page for a product key.
UiResult help_app(ui::DesignApp& app, const json::Value& params) {
  const std::optional<std::string_view> key = text_param(params, "app");
  if (!key || !product_key(*key)) return std::unexpected(std::string("help.app: give `app` (e.g. \"brenholt\")"));
  return open_help_link(app, links::page_of(*key));
}

// "help.about" {open?, tab?}: the tab named ASCII case-insensitively; an unknown name changes nothing.
// The answer is whether the window is open now.
UiResult help_about(ui::DesignApp& app, const json::Value& params) {
  ui::UiState& s = app.ui_state;
  if (const std::optional<std::string_view> tab = text_param(params, "tab")) {
    static constexpr std::array<std::string_view, 3> kTabs{"about", "contributors", "models"};
    std::optional<std::uint8_t> found;
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
      if (ascii::equals_ignore_case(*tab, kTabs[i])) found = static_cast<std::uint8_t>(i);
    }
    if (!found) {
      return std::unexpected("help.about: unknown tab `" + std::string(*tab) + "` (about, contributors, models)");
    }
    s.about_tab = *found;
  }
  s.about = flag_param(params, "open").value_or(true);
  return json::Value(s.about);
}

constexpr UiHandler kHelpHandlers[] = {
    {kHelpDiscord, help_link<kHelpDiscord>}, {kHelpAppPage, help_link<kHelpAppPage>}, {kHelpGithub, help_link<kHelpGithub>},
    {kHelpIssues, help_link<kHelpIssues>},   {kHelpWebsite, help_link<kHelpWebsite>}, {"help.app", help_app},
    {"help.about", help_about},
};

}  // namespace

std::span<const UiHandler> help_handlers() { return kHelpHandlers; }

}  // namespace qv::menus
