// Keeping the swatch list: "swatch.addUnnamed", "swatch.delete", the colour group commands and the
// ink commands, run through Session::execute on the colour fixture document, each as a table of
// cases with exact messages; and random runs with undo and redo.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "color_fixture.hpp"
#include "random_run.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::colour_rows;
using test::colour_run;
using test::colour_session;
using test::colour_swatch;
using test::ColourRow;
using test::js;

// The groups as "name: a, b | name: ..." for comparing with the expected outcome.
std::string groups_text(const Session& s) {
  std::string out;
  for (const ColorGroup& g : s.active_doc()->document->color_groups) {
    if (!out.empty()) out += " | ";
    out += g.name + ":";
    for (const std::string& n : g.swatches) out += " " + n;
  }
  return out;
}

// Two spot inks and a process colour besides the swatches of a new document.
void add_inks(Session& s) {
  for (const std::string_view p : {R"({"color": {"c": 0, "m": 100, "y": 0, "k": 0}, "spot": true, "name": "Rubine"})",
                                   R"({"color": {"c": 100, "m": 0, "y": 0, "k": 0}, "spot": true, "name": "Reflex"})",
                                   R"({"color": [0, 128, 0], "name": "Leaf"})"}) {
    ASSERT_TRUE(s.execute("swatch.create", js(p))) << p;
  }
}

TEST(SwatchDelete, RemovesSwatchAndGroupMembersOnly) {
  auto s = colour_session();
  add_inks(*s);
  DocState& d = *s->active_doc();
  {
    Document doc = *d.document;
    doc.item_mut(ItemId{41})->fill.swatch = "Rubine";
    doc.color_groups = {ColorGroup{"A", {"Rubine", "Leaf"}}, ColorGroup{"B", {"Rubine"}}};
    // A second swatch of the same name: both go.
    doc.swatches.push_back(Swatch{"Leaf", SwatchValue::Color{Color::rgb(0, 1, 0), ColorType::Process}, false, true, false});
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  const std::size_t count = d.document->swatches.size();
  constexpr ColourRow rows[] = {
      {"swatch.delete", R"({"name": "[Black]"})", "invalid parameters for `swatch.delete`: special swatches can't be deleted"},
      {"swatch.delete", R"({"name": "[None]"})", "invalid parameters for `swatch.delete`: special swatches can't be deleted"},
      {"swatch.delete", R"({"name": "Nobody"})", "null"},
      {"swatch.delete", "{}", "null"},
      {"swatch.delete", R"({"name": "rubine"})", "null"},  // names are exact bytes
      {"swatch.delete", R"({"name": "Rubine"})", "null"},
      {"swatch.delete", R"({"name": "Leaf"})", "null"},
  };
  colour_rows(*s, rows);
  EXPECT_EQ(d.document->swatches.size(), count - 3);
  EXPECT_FALSE(colour_swatch(*s, "Rubine"));
  EXPECT_FALSE(colour_swatch(*s, "Leaf"));
  EXPECT_EQ(groups_text(*s), "A: | B:");
  // The frame still names the deleted ink, which now resolves to nothing.
  EXPECT_EQ(d.document->item(ItemId{41})->fill.swatch, "Rubine");
  EXPECT_FALSE(swatch::resolve(d.document->swatches, "Rubine", 1));
  // Undo gives the swatches and the groups back.
  test::text_undo_step(d, false);
  EXPECT_TRUE(colour_swatch(*s, "Leaf"));
  EXPECT_EQ(groups_text(*s), "A: Leaf | B:");
}

TEST(SwatchAddUnnamed, ListsEveryHiddenSwatch) {
  auto s = colour_session();
  s->active_doc()->selection.items = {ItemId{41}};
  constexpr ColourRow rows[] = {
      {"swatch.addUnnamed", "{}", R"({"added":0})"},
      {"object.color", R"({"color": [255, 0, 0]})", R"({"swatch":"R=255 G=0 B=0"})"},
      {"object.color", R"({"color": "#00f", "target": "stroke"})", R"({"swatch":"R=0 G=0 B=255"})"},
      {"object.gradient", "{}",
       R"({"kind":"linear","stops":[{"color":"#ffffff","location":0,"midpoint":50,"opacity":100},)"
       R"({"color":"#000000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient"})"},
      {"swatch.addUnnamed", "{}", R"({"added":3})"},
      {"swatch.addUnnamed", "[]", R"({"added":0})"},
  };
  colour_rows(*s, rows);
  for (const std::string_view name : {"R=255 G=0 B=0", "R=0 G=0 B=255", "Gradient"}) {
    const Swatch& sw = *colour_swatch(*s, name);
    EXPECT_FALSE(sw.hidden) << name;
    EXPECT_FALSE(sw.named) << name;  // it keeps its automatic name
  }
}

TEST(ColorGroups, NewMoveUngroupRename) {
  auto s = colour_session();
  add_inks(*s);
  struct Case {
    std::string_view name, params, expect, groups;
  };
  constexpr Case cases[] = {
      {"swatch.newColorGroup", R"({"swatches": ["[Paper]"]})",
       "invalid parameters for `swatch.newColorGroup`: `[Paper]` can't go in a group", ""},
      {"swatch.newColorGroup", R"({"swatches": ["Leaf", "Nope"]})",
       "invalid parameters for `swatch.newColorGroup`: `Nope` can't go in a group", ""},
      {"swatch.newColorGroup", R"({"swatches": ["Rubine", 3, "Leaf", "Rubine"]})", R"({"name":"Color Group 1"})",
       "Color Group 1: Rubine Leaf Rubine"},
      {"swatch.newColorGroup", R"({"name": "", "swatches": ["Leaf"]})", R"({"name":""})",
       "Color Group 1: Rubine Rubine | : Leaf"},
      {"swatch.newColorGroup", R"({"name": "Color Group 3"})", R"({"name":"Color Group 3"})",
       "Color Group 1: Rubine Rubine | : Leaf | Color Group 3:"},
      {"swatch.newColorGroup", R"({"name": "Color Group 3"})",
       "invalid parameters for `swatch.newColorGroup`: a group named `Color Group 3` exists",
       "Color Group 1: Rubine Rubine | : Leaf | Color Group 3:"},
      // Without a name: the smallest free number.
      {"swatch.newColorGroup", "{}", R"({"name":"Color Group 2"})",
       "Color Group 1: Rubine Rubine | : Leaf | Color Group 3: | Color Group 2:"},
      {"swatch.moveToGroup", R"({"swatches": ["Leaf", "[Black]", "Gone", "Reflex"], "group": "Color Group 3"})", "null",
       "Color Group 1: Rubine Rubine | : | Color Group 3: Leaf Reflex | Color Group 2:"},
      {"swatch.moveToGroup", R"({"swatches": ["Leaf"], "group": "Nope"})",
       "invalid parameters for `swatch.moveToGroup`: no color group `Nope`",
       "Color Group 1: Rubine Rubine | : | Color Group 3: Leaf Reflex | Color Group 2:"},
      {"swatch.moveToGroup", R"({"swatches": ["Rubine"], "group": null})", "null",
       "Color Group 1: | : | Color Group 3: Leaf Reflex | Color Group 2:"},
      {"swatch.moveToGroup", R"({"swatches": ["Reflex"], "group": 7})", "null",
       "Color Group 1: | : | Color Group 3: Leaf | Color Group 2:"},
      {"swatch.renameColorGroup", R"({"name": "Color Group 3", "to": "   "})",
       "invalid parameters for `swatch.renameColorGroup`: can't rename to ``",
       "Color Group 1: | : | Color Group 3: Leaf | Color Group 2:"},
      {"swatch.renameColorGroup", R"({"name": "Color Group 3", "to": "Color Group 3"})",
       "invalid parameters for `swatch.renameColorGroup`: can't rename to `Color Group 3`",
       "Color Group 1: | : | Color Group 3: Leaf | Color Group 2:"},
      {"swatch.renameColorGroup", R"({"name": "Nope", "to": "Brand"})",
       "invalid parameters for `swatch.renameColorGroup`: no color group `Nope`",
       "Color Group 1: | : | Color Group 3: Leaf | Color Group 2:"},
      {"swatch.renameColorGroup", R"({"name": "Color Group 3", "to": "  Brand "})", "null",
       "Color Group 1: | : | Brand: Leaf | Color Group 2:"},
      {"swatch.ungroupColorGroup", R"({"name": "Brand"})", "null", "Color Group 1: | : | Color Group 2:"},
      {"swatch.ungroupColorGroup", R"({"name": "Brand"})",
       "invalid parameters for `swatch.ungroupColorGroup`: no color group `Brand`", "Color Group 1: | : | Color Group 2:"},
      {"swatch.ungroupColorGroup", "{}", "null", "Color Group 1: | Color Group 2:"},
      {"swatch.ungroupColorGroup", R"({"name": "Color Group 1"})", "null", "Color Group 2:"},
      {"swatch.ungroupColorGroup", R"({"name": "Color Group 2"})", "null", ""},
      {"swatch.renameColorGroup", R"({"name": "Color Group 2", "to": "X"})",
       "invalid parameters for `swatch.renameColorGroup`: no color group `Color Group 2`", ""},
  };
  DocState& d = *s->active_doc();
  for (const Case& c : cases) {
    const DocPtr before = d.document;
    EXPECT_EQ(colour_run(*s, c.name, js(c.params)), c.expect) << c.name << " " << c.params;
    EXPECT_EQ(groups_text(*s), c.groups) << c.name << " " << c.params;
    if (c.expect.starts_with("invalid")) {
      EXPECT_EQ(d.document, before) << c.params;
    }
    EXPECT_TRUE(d.document->check()) << c.params;
  }
  // The swatches themselves never moved or changed.
  EXPECT_TRUE(colour_swatch(*s, "Leaf") && colour_swatch(*s, "Rubine") && colour_swatch(*s, "Reflex"));
  // Color Group 1 and Color Group 3 taken: the next free one is 2.
  Document doc = *d.document;
  doc.color_groups = {ColorGroup{"Color Group 1", {}}, ColorGroup{"Color Group 3", {}}};
  d.document = std::make_shared<const Document>(std::move(doc));
  EXPECT_EQ(colour_run(*s, "swatch.newColorGroup", js("{}")), R"({"name":"Color Group 2"})");
}

TEST(Inks, ListAndOptions) {
  auto s = colour_session();
  add_inks(*s);
  constexpr ColourRow rows[] = {
      {"ink.list", "{}",
       R"({"allToProcess":false,"inks":[{"alias":null,"name":"Rubine","process":false},)"
       R"({"alias":null,"name":"Reflex","process":false}]})"},
      {"ink.options", R"({"ink": "Leaf", "toProcess": true})", "invalid parameters for `ink.options`: `Leaf` isn't a spot ink"},
      {"ink.options", R"({"ink": "Nope"})", "invalid parameters for `ink.options`: `Nope` isn't a spot ink"},
      {"ink.options", R"({"ink": "Rubine", "alias": "Rubine"})",
       "invalid parameters for `ink.options`: can't alias to `Rubine`"},
      {"ink.options", R"({"ink": "Rubine", "alias": "Leaf"})", "invalid parameters for `ink.options`: can't alias to `Leaf`"},
      // A refusal after allToProcess was read changes nothing either.
      {"ink.options", R"({"allToProcess": true, "ink": "Nope"})",
       "invalid parameters for `ink.options`: `Nope` isn't a spot ink"},
      {"ink.options", R"({"ink": "Reflex", "toProcess": true})", "null"},
      {"ink.options", R"({"ink": "Reflex", "toProcess": true})", "null"},
      {"ink.options", R"({"ink": "Rubine", "alias": "Reflex"})", "null"},
      {"ink.options", R"({"ink": "Rubine", "alias": 5})", "null"},
      // An ink aliased to an ink printed as process prints as process.
      {"ink.list", "{}",
       R"({"allToProcess":false,"inks":[{"alias":"Reflex","name":"Rubine","process":true},)"
       R"({"alias":null,"name":"Reflex","process":true}]})"},
      {"ink.options", R"({"ink": "Reflex", "toProcess": false})", "null"},
      {"ink.options", R"({"ink": "Rubine", "alias": null})", "null"},
      {"ink.options", R"({"toProcess": true, "alias": "Reflex"})", "null"},  // no ink: nothing
      {"ink.list", "{}",
       R"({"allToProcess":false,"inks":[{"alias":null,"name":"Rubine","process":false},)"
       R"({"alias":null,"name":"Reflex","process":false}]})"},
      {"ink.options", R"({"allToProcess": true})", "null"},
      {"ink.list", "{}",
       R"({"allToProcess":true,"inks":[{"alias":null,"name":"Rubine","process":true},)"
       R"({"alias":null,"name":"Reflex","process":true}]})"},
  };
  colour_rows(*s, rows);
  const InkManager& inks = s->active_doc()->document->inks;
  EXPECT_TRUE(inks.to_process.empty());
  EXPECT_TRUE(inks.aliases.empty());
}

// Random runs of the list commands with undo and redo: the check passes after every step, a refusal
// changes nothing, and undoing everything gives back the start.
TEST(SwatchListRandom, CommandsWithUndoAndRedo) {
  struct Step {
    std::string_view name, params;
  };
  constexpr Step steps[] = {
      {"swatch.delete", R"({"name": "Leaf"})"},
      {"swatch.delete", R"({"name": "[Paper]"})"},
      {"swatch.addUnnamed", "{}"},
      {"object.color", R"({"color": [10, 20, 30], "ids": [41]})"},
      {"swatch.newColorGroup", R"({"swatches": ["Rubine", "Leaf"]})"},
      {"swatch.newColorGroup", R"({"name": "Brand", "swatches": ["Reflex"]})"},
      {"swatch.moveToGroup", R"({"swatches": ["Leaf", "Reflex"], "group": "Brand"})"},
      {"swatch.moveToGroup", R"({"swatches": ["Rubine"]})"},
      {"swatch.ungroupColorGroup", R"({"name": "Brand"})"},
      {"swatch.renameColorGroup", R"({"name": "Color Group 1", "to": "Brand"})"},
      {"ink.options", R"({"ink": "Rubine", "alias": "Reflex", "toProcess": true})"},
      {"ink.options", R"({"allToProcess": true, "ink": "Reflex", "alias": null})"},
      {"swatch.create", R"({"color": "#0f0", "name": "Leaf"})"},
  };
  const auto start = [](std::uint32_t) {
    auto s = colour_session();
    add_inks(*s);
    s->active_doc()->history.undo.clear();
    return s;
  };
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    if (rng() % 5 == 0) {
      test::text_undo_step(*s.active_doc(), rng() % 2 == 0);
      return std::nullopt;
    }
    const Step& next = steps[rng() % std::size(steps)];
    return test::RandomCommand{std::string(next.name), js(next.params)};
  };
  // No name is in two groups.
  const auto one_group_each = [](Session& s, const std::string& where) {
    const DocState& d = *s.active_doc();
    std::map<std::string, std::size_t> group_of;
    for (std::size_t g = 0; g < d.document->color_groups.size(); ++g) {
      for (const std::string& n : d.document->color_groups[g].swatches) {
        const auto [it, fresh] = group_of.try_emplace(n, g);
        EXPECT_TRUE(fresh || it->second == g) << where << ": " << n << " in two groups";
      }
    }
  };
  test::random_command_runs({.seeds = 10, .steps = 40, .undo_all_to_start = true}, start, step, one_group_each);
}

}  // namespace
}  // namespace qv
