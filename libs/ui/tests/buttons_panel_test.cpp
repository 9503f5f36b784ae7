// The Buttons and Forms panel in the headless harness over recording button and form commands: the
// hint without a selected object; what it shows of the first selected object's action (the closed
// drop-down, the address field, the page field with its range) and of its form field (the rows each
// kind has, the default state of a check box); the command each control sends (an action or a kind
// picked, the page dragged, the address typed, the flags toggled, a text field left); the status line
// of a refused action; the texts painted and their colours; and the choices typed as one text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/buttons.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace buttons_panel_test {

Item object(std::uint64_t id) {
  return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
}

// Item 1 as `first` makes it, item 2 a plain frame, on a document of `pages` pages in one spread.
Document document(const Item& first, std::size_t pages = 3) {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread s;
  for (std::size_t i = 0; i < pages; ++i) {
    Page p;
    p.width = 612;
    p.height = 792;
    s.pages.push_back(p);
  }
  layout_pages(s.pages);
  s.items.push_back(share(Item(first)));
  s.items.push_back(share(object(2)));
  doc.spreads.push_back(share(std::move(s)));
  return doc;
}

Item with_action(ButtonAction a) {
  Item it = object(1);
  it.button = std::move(a);
  return it;
}

Item with_field(FieldKind kind, std::string value = {}, std::vector<std::string> options = {}) {
  Item it = object(1);
  it.form_field = FormField{kind, "Field", std::move(value), std::move(options), false, false, 0};
  return it;
}

struct Panel : testing::PanelRig {
  explicit Panel(const Item& first = object(1), std::size_t pages = 3)
      : PanelRig({"button.set", "form.set", "form.clear"}) {
    body = [this](Context& c) { panels::interactive::buttons(app, c); };
    rec.session().add_document(DocState(document(first, pages), std::nullopt));
    select({1});
  }
  void select(std::vector<std::uint64_t> ids) {
    DocState& d = *rec.session().active_doc();
    d.selection.items.clear();
    for (const std::uint64_t id : ids) d.selection.items.push_back(ItemId{id});
    d.raise_selection_revision();
  }
  std::vector<std::string> recorded(WidgetRole role) const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == role) out.push_back(w.label + (role == WidgetRole::Checkbox && w.state.selected ? "*" : ""));
    }
    return out;
  }
  // A click into the text field `field` and `text` typed, the field kept.
  void start_typing(std::string_view field, std::string_view text) {
    const auto f = h.find(WidgetRole::TextField, field);
    ASSERT_TRUE(f) << field;
    click_at(f->rect.center());
    h.type(text);
    frame();
  }
  // Opens the drop-down showing `shown` and picks the entry `entry`.
  void pick(std::string_view shown, std::string_view entry) {
    ASSERT_TRUE(click(WidgetRole::Button, shown));
    ASSERT_TRUE(h.find(WidgetRole::MenuItem, entry)) << entry;
    ASSERT_TRUE(click(WidgetRole::MenuItem, entry));
  }
};

TEST(ButtonsPanel, OnlyTheHintWithoutASelectedObject) {
  Panel p;
  p.select({});
  p.frame();
  EXPECT_EQ(p.labels(), std::vector<std::string>{"Select an object to make it a button."});
  EXPECT_TRUE(p.recorded(WidgetRole::Button).empty());
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_EQ(p.labels(), std::vector<std::string>{"Select an object to make it a button."});
}

TEST(ButtonsPanel, WhatItShowsOfTheAction) {
  struct Case {
    const char* what;
    Item item;
    std::vector<std::uint64_t> selection;
    const char* shown;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"no button", object(1), {1}, "Not a button", {}},
      {"an id that names no item", object(1), {9, 1}, "Not a button", {}},
      {"next page", with_action(ButtonAction::GoToNextPage{}), {1}, "Go To Next Page", {}},
      {"previous page", with_action(ButtonAction::GoToPreviousPage{}), {1}, "Go To Previous Page", {}},
      {"first page", with_action(ButtonAction::GoToFirstPage{}), {1}, "Go To First Page", {}},
      {"last page, the first of two selected", with_action(ButtonAction::GoToLastPage{}), {1, 2}, "Go To Last Page",
       {}},
      {"a page", with_action(ButtonAction::GoToPage{1}), {1}, "Go To Page", {"button_page"}},
      {"a URL", with_action(ButtonAction::GoToUrl{"https://a.example/"}), {1}, "Go To URL", {"button_url"}},
  };
  for (const Case& c : cases) {
    Panel p(c.item);
    p.select(c.selection);
    p.frame();
    EXPECT_TRUE(p.h.find(WidgetRole::Button, c.shown)) << c.what;
    EXPECT_EQ(p.recorded(WidgetRole::TextField), c.fields) << c.what;
    EXPECT_TRUE(p.h.find(WidgetRole::Button, "Not a form field")) << c.what;
  }
  // The page field shows the page counted from 1, within the document's pages.
  Panel p(with_action(ButtonAction::GoToPage{1}), 4);
  p.frame();
  const auto page = p.h.find(WidgetRole::TextField, "button_page");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->value, 2.0);
  EXPECT_EQ(page->range, (std::pair<double, double>{1.0, 4.0}));
}

TEST(ButtonsPanel, PickingAnActionSendsIt) {
  struct Case {
    Item item;
    const char* shown;
    const char* entry;
    const char* sent;
  };
  const Case cases[] = {
      {object(1), "Not a button", "Go To URL", R"(button.set {"action":"url","page":0,"url":"https://"})"},
      {object(1), "Not a button", "Go To Page", R"(button.set {"action":"page","page":0,"url":"https://"})"},
      {with_action(ButtonAction::GoToPage{2}), "Go To Page", "Go To Next Page",
       R"(button.set {"action":"nextPage","page":2,"url":"https://"})"},
      {with_action(ButtonAction::GoToUrl{"https://a.example/"}), "Go To URL", "Go To URL",
       R"(button.set {"action":"url","page":0,"url":"https://a.example/"})"},
      {with_action(ButtonAction::GoToFirstPage{}), "Go To First Page", "Not a button",
       R"(button.set {"action":"none","page":0,"url":"https://"})"},
  };
  for (const Case& c : cases) {
    Panel p(c.item);
    p.frame();
    p.pick(c.shown, c.entry);
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.entry;
  }
  // A refusal shows in the status line with the panel's prefix.
  Panel p;
  p.rec.answer("button.set", std::unexpected(EngineError::bad_params("button.set", "`url` required")));
  p.frame();
  p.pick("Not a button", "Go To Last Page");
  EXPECT_EQ(p.app.ui_state.status, "Buttons: invalid parameters for `button.set`: `url` required");
}

TEST(ButtonsPanel, TheAddressAndThePage) {
  // An address typed and left with Enter; leaving it unchanged sends nothing.
  Panel p(with_action(ButtonAction::GoToUrl{""}));
  p.frame();
  p.type_into("button_url", "https://b.example/");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(button.set {"action":"url","url":"https://b.example/"})"});
  // The recording command left the document as it was: the field still shows what was typed.
  p.type_into("button_url", "");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(button.set {"action":"url","url":"https://b.example/"})"})
      << "the buffer stays";
  Panel same(with_action(ButtonAction::GoToUrl{"https://a.example/"}));
  same.frame();
  same.type_into("button_url", "");
  EXPECT_TRUE(same.sent().empty());

  // Dragged four points to the right: one page on, counted from 0.
  Panel q(with_action(ButtonAction::GoToPage{0}), 5);
  q.frame();
  const auto field = q.h.find(WidgetRole::TextField, "button_page");
  ASSERT_TRUE(field);
  const Pos2 at = field->rect.center();
  q.h.move_to(at);
  q.frame();
  q.h.press(at);
  q.frame();
  q.h.move_to({at.x + 4.0f, at.y});
  q.frame();
  q.h.release({at.x + 4.0f, at.y});
  q.frame();
  EXPECT_EQ(q.sent(), std::vector<std::string>{R"(button.set {"action":"page","page":1})"});
}

TEST(ButtonsPanel, TheRowsOfEachKind) {
  struct Case {
    Item item;
    const char* shown;
    std::vector<std::string> fields;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {object(1), "Not a form field", {}, {}},
      {with_field(FieldKind::textField), "Text Field", {"form_name", "form_default"}, {"Required", "Multiline"}},
      {with_field(FieldKind::checkBox, "Off"), "Check Box", {"form_name"}, {"Checked by default", "Required"}},
      {with_field(FieldKind::checkBox, ""), "Check Box", {"form_name"}, {"Checked by default", "Required"}},
      {with_field(FieldKind::checkBox, "Yes"), "Check Box", {"form_name"}, {"Checked by default*", "Required"}},
      {with_field(FieldKind::comboBox), "Combo Box", {"form_name", "form_default", "form_choices"}, {"Required"}},
      {with_field(FieldKind::listBox), "List Box", {"form_name", "form_default", "form_choices"}, {"Required"}},
      {with_field(FieldKind::signature), "Signature Field", {"form_name"}, {"Required"}},
  };
  for (const Case& c : cases) {
    Panel p(c.item);
    p.frame();
    EXPECT_TRUE(p.h.find(WidgetRole::Button, c.shown)) << c.shown;
    EXPECT_EQ(p.recorded(WidgetRole::TextField), c.fields) << c.shown;
    EXPECT_EQ(p.recorded(WidgetRole::Checkbox), c.boxes) << c.shown;
  }
}

TEST(ButtonsPanel, FormControlsSendTheirCommands) {
  struct Case {
    const char* what;
    Item item;
    std::function<void(Panel&)> act;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"a kind picked, also the current one", with_field(FieldKind::textField),
       [](Panel& p) {
         p.pick("Text Field", "Combo Box");
         p.pick("Text Field", "Text Field");
       },
       {R"(form.set {"kind":"comboBox"})", R"(form.set {"kind":"textField"})"}},
      {"Not a form field clears", with_field(FieldKind::listBox), [](Panel& p) { p.pick("List Box", "Not a form field"); },
       {"form.clear {}"}},
      {"a plain object made a signature field", object(1),
       [](Panel& p) { p.pick("Not a form field", "Signature Field"); }, {R"(form.set {"kind":"signature"})"}},
      {"Checked by default ticked, then cleared", with_field(FieldKind::checkBox, "Off"),
       [](Panel& p) { p.click(WidgetRole::Checkbox, "Checked by default"); },
       {R"(form.set {"kind":"checkBox","value":"On"})"}},
      {"Checked by default cleared", with_field(FieldKind::checkBox, "On"),
       [](Panel& p) { p.click(WidgetRole::Checkbox, "Checked by default"); },
       {R"(form.set {"kind":"checkBox","value":""})"}},
      {"Required and Multiline", with_field(FieldKind::textField),
       [](Panel& p) {
         p.click(WidgetRole::Checkbox, "Required");
         p.click(WidgetRole::Checkbox, "Multiline");
       },
       {R"(form.set {"kind":"textField","required":true})", R"(form.set {"kind":"textField","multiline":true})"}},
      // Only what was changed goes: the command sets what it is given on every selected field, so a
      // text left as it was must not rename the others or replace their choices.
      {"a field left without typing sends nothing", with_field(FieldKind::comboBox, "B", {"A", "B"}),
       [](Panel& p) { p.type_into("form_default", ""); }, {}},
      {"the default typed on sends the default alone", with_field(FieldKind::comboBox, "B", {"A", "B"}),
       [](Panel& p) { p.type_into("form_default", "A"); }, {R"(form.set {"kind":"comboBox","value":"BA"})"}},
      {"choices typed: trimmed, empty pieces dropped", with_field(FieldKind::listBox),
       [](Panel& p) { p.type_into("form_choices", " Red ,, Green,Blue , "); },
       {R"(form.set {"kind":"listBox","options":["Red","Green","Blue"]})"}},
  };
  for (const Case& c : cases) {
    Panel p(c.item);
    p.frame();
    c.act(p);
    EXPECT_EQ(p.sent(), c.sent) << c.what;
  }
}

// The texts being edited live under the object's id until a field is left, then go.
TEST(ButtonsPanel, TheEditBuffersGoOnceSent) {
  Panel p(with_field(FieldKind::textField, "x"));
  p.frame();
  p.start_typing("form_name", "2");
  EXPECT_TRUE(p.sent().empty()) << "nothing while typing";
  p.h.key(Key::Enter);
  p.frame();
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(form.set {"kind":"textField","name":"Field2"})"});
  // The document (which the recording command left as it was) seeds the texts again: "Field" left
  // as it reads sends nothing, typed on it goes.
  p.type_into("form_name", "");
  EXPECT_TRUE(p.sent().empty());
  p.type_into("form_name", "3");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(form.set {"kind":"textField","name":"Field3"})"});
}

// An undo, a redo or a command from elsewhere puts another version of the object in place: the texts
// are seeded from it again, so that the fields show it and a later edit does not send the old texts
// back; what is being typed stays.
TEST(ButtonsPanel, TheEditBuffersAreSeededAgainWhenTheDocumentChanges) {
  const auto replace = [](Panel& p, const Item& first) {
    DocState& d = *p.rec.session().active_doc();
    d.document = std::make_shared<const Document>(document(first));
    ++d.revision;
    p.frame();
  };
  Item renamed = with_field(FieldKind::textField, "y");
  renamed.form_field->name = "Renamed";

  Panel form(with_field(FieldKind::textField, "x"));
  form.frame();
  replace(form, renamed);
  form.type_into("form_default", "z");
  EXPECT_EQ(form.sent(), std::vector<std::string>{R"(form.set {"kind":"textField","value":"yz"})"});

  Panel url(with_action(ButtonAction::GoToUrl{"https://a.example/"}));
  url.frame();
  replace(url, with_action(ButtonAction::GoToUrl{"https://b.example/"}));
  url.type_into("button_url", "");
  EXPECT_TRUE(url.sent().empty()) << "the field shows the address the object now has";

  // Another object selected and back again: seeded from the document too.
  Panel back(with_field(FieldKind::textField, "x"));
  back.frame();
  back.select({2});
  back.frame();
  DocState& d = *back.rec.session().active_doc();
  d.document = std::make_shared<const Document>(document(renamed));
  back.select({1});
  back.frame();
  back.type_into("form_name", "2");
  EXPECT_EQ(back.sent(), std::vector<std::string>{R"(form.set {"kind":"textField","name":"Renamed2"})"});

  Panel typing(with_field(FieldKind::textField, "x"));
  typing.frame();
  typing.start_typing("form_name", "2");
  replace(typing, with_field(FieldKind::textField, "x"));
  typing.h.key(Key::Enter);
  typing.frame();
  EXPECT_EQ(typing.sent(), std::vector<std::string>{R"(form.set {"kind":"textField","name":"Field2"})"});
}

// The drop-downs' closed texts go through the recording painter; the labels are the toolkit's own,
// so their colours are read from the vertices drawn inside each label's box.
TEST(ButtonsPanel, TextsAndTheirColours) {
  Panel p(with_action(ButtonAction::GoToNextPage{}));
  p.frame();
  RecordingPainter rec(&p.h.ctx().fonts());
  p.h.ctx().impl().widget_recorder = &rec;
  std::vector<std::pair<ImVec2, ImU32>> vertices;
  p.body = [&](Context& c) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int from = list->VtxBuffer.Size;
    panels::interactive::buttons(p.app, c);
    for (int i = from; i < list->VtxBuffer.Size; ++i) vertices.emplace_back(list->VtxBuffer[i].pos, list->VtxBuffer[i].col);
  };
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  for (const char* shown : {"Go To Next Page", "Not a form field"}) {
    bool found = false;
    for (const auto& op : rec.ops()) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      found |= x && x->galley && x->galley->text() == shown && x->fallback == t.text;
    }
    EXPECT_TRUE(found) << shown;
  }
  const auto colours_of = [&](std::string_view label) {
    std::set<ImU32> out;
    const auto w = p.h.find(WidgetRole::Label, label);
    EXPECT_TRUE(w) << label;
    if (!w) return out;
    for (const auto& [pos, col] : vertices) {
      if (pos.x >= w->rect.min.x && pos.x <= w->rect.max.x && pos.y >= w->rect.min.y && pos.y <= w->rect.max.y) {
        out.insert(col);
      }
    }
    return out;
  };
  const std::pair<const char*, Color32> labels[] = {
      {"On Release", t.text},
      {"Buttons act in interactive PDF export.", t.text_muted},
      {"Form Field", t.text},
  };
  for (const auto& [label, colour] : labels) {
    EXPECT_EQ(colours_of(label), std::set<ImU32>{ui::detail::toolkit_color(colour)}) << label;
  }
  // Without a selection the hint is the only text, muted.
  p.select({});
  vertices.clear();
  p.frame();
  EXPECT_EQ(colours_of("Select an object to make it a button."),
            std::set<ImU32>{ui::detail::toolkit_color(t.text_muted)});
}

TEST(ButtonsPanel, ChoicesTypedAsOneText) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" , ,", {}},
      {"One", {"One"}},
      {" a , b,c ", {"a", "b", "c"}},
      {"a,,b,", {"a", "b"}},
      {"\tx y\n,z", {"x y", "z"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(panels::interactive::split_choices(text), want) << text;
}

}  // namespace buttons_panel_test
}  // namespace qv::ui
