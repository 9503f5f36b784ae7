#pragma once
// The web addresses the application points people to: its support chat, the maker's website, this
// application's page there, the source repository and its issue tracker. They are settings of the
// build (the QV_LINK_* cache values), compiled into one generated file; nothing here checks them, so
// whoever opens one in a browser must check its scheme first (the shell opens only http, https and
// mailto addresses).
//
// "app.links" gives them all to control clients and the interface.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qv::links {

// {"appPage", "discord", "github", "issues", "website"}: every key with its address, also when two
// share one. The result of "app.links".
json::Value all();
// The address of one of the five keys, compared exactly; none for any other text.
std::optional<std::string_view> get(std::string_view key);
// The web page of an application key: the website, its slug and "/". A key missing from the build's
// slug table is its own slug, less the build's application-key suffix when it ends with it.
std::string page_of(std::string_view app_key);

}  // namespace qv::links
