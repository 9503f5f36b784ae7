#pragma once
// A person's hand on a panel or bar drawn in the harness: clicks on recorded widgets, typing into a
// numeric field and reading what a field shows. A fixture derives from FieldDriver<itself> and gives
// `h` (its harness) and `frame()` (one frame of what it draws); `leave` is the key that ends a look
// at a field without changing it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui::testing {

template <class Self, Key leave = Key::Enter>
struct FieldDriver {
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) { return self().h.find(role, label); }
  // A press and release at a point, each in a frame of its own after the pointer moved there.
  void click_at(Pos2 p) {
    self().h.move_to(p);
    self().frame();
    self().h.press(p);
    self().frame();
    self().h.release(p);
    self().frame();
  }
  // A click on the recorded widget; the frame after it shows what it did.
  bool click(WidgetRole role, std::string_view label) {
    const auto w = find(role, label);
    EXPECT_TRUE(w.has_value()) << label;
    if (!w) return false;
    click_at(w->rect.center());
    self().frame();
    return true;
  }
  // Types into a field and presses Enter. The field selects what it shows as it takes the focus:
  // typing replaces it.
  void type_into(std::string_view field, std::string_view text) {
    const auto w = find(WidgetRole::TextField, field);
    ASSERT_TRUE(w.has_value()) << field;
    click_at(w->rect.center());
    self().h.type(text);
    self().frame();
    self().h.key(Key::Enter);
    self().frame();
    self().frame();
  }
  // What a field shows: its text as editing starts; then `leave` ends the edit.
  std::string shown(std::string_view field) {
    const auto w = find(WidgetRole::TextField, field);
    EXPECT_TRUE(w.has_value()) << field;
    if (!w) return "?";
    click_at(w->rect.center());
    ImGuiContext& g = *self().h.ctx().impl().imgui;
    const std::string text = g.InputTextState.ID != 0 && g.ActiveId == g.InputTextState.ID ? g.InputTextState.TextA.Data : "";
    self().h.key(leave);
    self().frame();
    self().frame();
    return text;
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace qv::ui::testing
