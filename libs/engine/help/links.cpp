/*
 * Answers lookups of the application's addresses from the values compiled into the build. get()
 * returns views, so composed addresses are kept in function statics, while page_of() returns a new
 * string each time.
 */
#include "engine/help/links.hpp"

#include <array>
#include <utility>

#include "engine/help/link_values.hpp"

namespace qv::links {

namespace {

std::string_view issues_address() {
  // Built on the first call and kept for the rest of the run, because the returned view points
  // into it.
  static const std::string issues = std::string(values::kGithub) + "/issues";
  return issues;
}

std::string_view discord_address() {
  return values::kDiscord.empty() ? issues_address() : values::kDiscord;
}

std::string_view app_page_address() {
  static const std::string page = page_of(values::kAppKey);
  return page;
}

// The slug of a key in the build's table ("key=slug;key=slug"); none when the table lacks it.
std::optional<std::string_view> table_slug(std::string_view key) {
  std::string_view rest = values::kSlugs;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t eq = entry.find('=');
    // The first entry with the key wins, and an entry without "=" is skipped. In "a=x;b=y" the key
    // "b" gives "y".
    if (eq != std::string_view::npos && entry.substr(0, eq) == key) return entry.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> get(std::string_view key) {
  if (key == "discord") return discord_address();
  if (key == "website") return values::kWebsite;
  if (key == "appPage") return app_page_address();
  if (key == "github") return values::kGithub;
  if (key == "issues") return issues_address();
  return std::nullopt;
}

json::Value all() {
  json::Object out;
  for (const std::string_view key : {"appPage", "discord", "github", "issues", "website"}) {
    // The dereference requires get() to know each key in this list; add a new key there first.
    out.insert_or_assign(key, json::Value(std::string(*get(key))));
  }
  return json::Value(std::move(out));
}

std::string page_of(std::string_view app_key) {
  std::string_view slug = app_key;
  if (const std::optional<std::string_view> s = table_slug(app_key)) {
    slug = *s;
  } else if (!values::kAppSuffix.empty() && app_key.ends_with(values::kAppSuffix)) {
    slug = app_key.substr(0, app_key.size() - values::kAppSuffix.size());
  }
  // The website value ends in "/", so the slug follows directly.
  std::string out(values::kWebsite);
  out += slug;
  out += '/';
  return out;
}

}  // namespace qv::links
