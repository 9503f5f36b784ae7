#include "ui/state.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace qv::ui {
namespace state_test {

// What a read of ui.json takes and what makes it ignore the whole file.
TEST(UiStateFile, ReadsTheMembersItUsesAndRefusesWrongForms) {
  struct Case {
    std::string_view text;
    bool ok;
    std::function<bool(const UiState&)> check;
  };
  const Case cases[] = {
      {"{}", true, [](const UiState& s) { return s.brightness == Brightness::MediumDark && s.ui_scale == 1.0f; }},
      {R"({"uiScale": 2, "brightness": "Light", "units": {"points": null}})", true,
       [](const UiState& s) { return s.ui_scale == 2.0f && s.brightness == Brightness::Light && s.units == "points"; }},
      {R"({"colorSettings": null, "screenMode": "presentation", "hiddenPanels": 2})", true,
       [](const UiState& s) { return !s.color_settings && s.presentation() && s.panels_hidden(); }},
      {R"(["Light"])", true, [](const UiState& s) { return s.brightness == Brightness::Light; }},
      // Members the record does not have are dropped; the record's other members are kept as read.
      {R"({"bogus": [1], "rulers": false, "docking": {"a": 1}})", true,
       [](const UiState& s) { return !s.kept.find("bogus") && s.kept.find("rulers") && !s.docking; }},
      {R"({"brightness": null})", false, {}},
      {R"({"units": "pica"})", false, {}},
      {R"({"hiddenPanels": 300})", false, {}},
      {R"({"uiScale": 1e39})", false, {}},
      {R"({"hiddenPanels": 1.5})", false, {}},
      {R"({"guides": "no"})", false, {}},
      {R"({"pendingUrls": [1]})", false, {}},
      // Queued addresses are checked but never read back: a settings file opens no pages.
      {R"({"pendingUrls": ["https://a.example/"]})", true, [](const UiState& s) { return s.pending_urls.empty(); }},
      {R"({"shortcuts": {"app.save": "Cmd+Alt+S", "view.zoomIn": ""}})", true,
       [](const UiState& s) {
         return s.shortcuts == std::map<std::string, std::string, std::less<>>{{"app.save", "Cmd+Alt+S"},
                                                                              {"view.zoomIn", ""}};
       }},
      {R"({"shortcuts": {"app.save": null}})", false, {}},
      {R"({"hiddenMenuItems": ["View/Rulers", "File/Close"], "showFullMenus": true, "flattener": "low",
           "formattingAffectsText": true})",
       true,
       [](const UiState& s) {
         return s.hidden_menu_items == std::vector<std::string>{"View/Rulers", "File/Close"} && s.show_full_menus &&
                s.flattener == "low" && s.formatting_affects_text && !s.kept.find("flattener");
       }},
      {R"({"hiddenMenuItems": "View/Rulers"})", false, {}},
      {R"({"hiddenMenuItems": [1]})", false, {}},
      {R"({"flattener": null})", false, {}},
      {R"({"showFullMenus": 1})", false, {}},
      {R"({"shortcuts": ["Cmd+S"]})", false, {}},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,"
       "40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57]",
       false, {}},
      {"5", false, {}},
      {"{", false, {}},
  };
  for (const Case& c : cases) {
    auto s = UiState::from_preferences_json(c.text);
    ASSERT_EQ(s.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(c.check(*s)) << c.text;
    }
  }
}

TEST(UiStateFile, WritesInTableOrderAndReadsBackTheSame) {
  auto s = UiState::from_preferences_json(
      R"({"rulers": false, "uiScale": 1.1, "language": "ja", "pendingUrls": ["https://x"], "scripts": [["a", "b"]]})");
  ASSERT_TRUE(s.has_value());
  s->status = "not stored";
  auto text = s->to_json();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("\"uiScale\": 1.1,"), text->find("\"uiScale\""));  // the 32-bit value, shortest
  EXPECT_LT(text->find("\"rulers\""), text->find("\"guides\""));
  EXPECT_LT(text->find("\"scripts\""), text->find("\"language\""));
  EXPECT_EQ(text->back(), '}');
  EXPECT_EQ(text->find("not stored"), std::string::npos);
  auto again = UiState::from_preferences_json(*text);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->to_json(), text);
  EXPECT_NE(text->find("\"pendingUrls\": []"), std::string::npos);

  s->shortcuts = {{"window.split", "Cmd+Alt+J"}};
  s->hidden_menu_items = {"Edit/Copy", "View/Rulers"};
  s->show_full_menus = true;
  s->flattener = "high";
  text = s->to_json();
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\"hiddenMenuItems\": [\n    \"Edit/Copy\",\n    \"View/Rulers\"\n  ],\n  \"showFullMenus\": true,"),
            std::string::npos);
  again = UiState::from_preferences_json(*text);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->shortcuts, s->shortcuts);
  EXPECT_EQ(again->hidden_menu_items, s->hidden_menu_items);
  EXPECT_TRUE(again->show_full_menus);
  EXPECT_EQ(again->flattener, "high");

  s->ui_scale = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(s->to_json().has_value());
}

TEST(PrefsFile, WritesAllMembersAndReadsThemBack) {
  Prefs p;
  p.recovery_minutes = 2.5;
  p.favorite_fonts = {"Source Sans 3"};
  p.autocorrect_list = {{"teh", "the"}};
  auto text = prefs_file_text(p);
  ASSERT_TRUE(text.has_value());
  auto value = json::parse(*text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->if_object()->size(), 22u);
  auto back = prefs_from_file(*text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, p);

  EXPECT_EQ(prefs_from_file(R"({"unknown": 1, "recoveryMinutes": 3})")->recovery_minutes, 3.0);
  for (std::string_view bad : {R"({"recoveryMinutes": "3"})", R"({"polygonSides": -1})",
                               R"({"autocorrectList": [["a"]]})", "[]", "nope"}) {
    EXPECT_FALSE(prefs_from_file(bad).has_value()) << bad;
  }
}

}  // namespace state_test
}  // namespace qv::ui
