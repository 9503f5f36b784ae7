// The build's help links as the help commands, the About window and "app.links" read them: exact keys,
// the chat falling back to the issue tracker, the product pages of application keys.
#include <gtest/gtest.h>

#include <string>

#include "engine/help/link_values.hpp"
#include "engine/help/links.hpp"
#include "engine/session.hpp"

namespace qv {
namespace help_links_test {

TEST(HelpLinks, KeysCompareExactly) {
  struct Case {
    const char* key;
    bool found;
  };
  const Case cases[] = {{"discord", true},  {"website", true},       {"appPage", true},  {"github", true},
                        {"issues", true},   {"Discord", false},      {"appage", false},  {"APPPAGE", false},
                        {"help.discord", false}, {"", false},        {"issues ", false}, {"links", false}};
  for (const Case& c : cases) EXPECT_EQ(links::get(c.key).has_value(), c.found) << c.key;
}

TEST(HelpLinks, AddressesOfTheBuild) {
  // The default settings: no chat address of its own, so the chat is the issue tracker.
  ASSERT_TRUE(links::values::kDiscord.empty());
  const std::string github(links::values::kGithub);
  EXPECT_EQ(*links::get("issues"), github + "/issues");
  EXPECT_EQ(*links::get("discord"), *links::get("issues"));
  EXPECT_EQ(*links::get("website"), links::values::kWebsite);
  EXPECT_TRUE(links::get("website")->ends_with('/'));
  EXPECT_EQ(*links::get("appPage"), links::page_of(links::values::kAppKey));

  // "app.links" has exactly the five keys, also with two of them sharing an address.
  const json::Value all = links::all();
  ASSERT_NE(all.if_object(), nullptr);
  EXPECT_EQ(all.if_object()->size(), 5u);
  for (const char* key : {"discord", "website", "appPage", "github", "issues"}) {
    const json::Value* v = all.find(key);
    ASSERT_NE(v, nullptr) << key;
    EXPECT_EQ(v->as_string(), links::get(key)) << key;
  }
  Session session;
  const auto ran = session.execute("app.links", json::Value(json::Object()));
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(*ran, all);
}

TEST(HelpLinks, ProductPages) {
  const std::string site(links::values::kWebsite);
  struct Case {
    std::string key, page;
  };
  const Case cases[] = {
      {"quorvel", site + "design/"},            // from the slug table
      {"paint", site + "paint/"},               // missing, no suffix: its own slug
      {"paint-app", site + "paint/"},           // missing, the suffix dropped
      {"-app", site + "/"},                     // nothing but the suffix
      {"app", site + "app/"},                   // shorter than the suffix
      {"quorvel-app", site + "quorvel/"},       // the suffix dropped, the table not asked again
      {"", site + "/"},
  };
  ASSERT_EQ(links::values::kSlugs, "quorvel=design");
  ASSERT_EQ(links::values::kAppSuffix, "-app");
  for (const Case& c : cases) EXPECT_EQ(links::page_of(c.key), c.page) << c.key;
}

}  // namespace help_links_test
}  // namespace qv
