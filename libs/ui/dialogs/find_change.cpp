// The Find/Change dialog's body ("findChange"): text and pattern searches of the active document's
// stories, and the search for page items by fill and kind. It never changes the document itself:
// each button runs a find command through the application and writes what came back into "status".

#include <string>
#include <string_view>
#include <vector>

#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/find_change.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Find/Change dialog's fields.
struct FindChangeFields {
  static constexpr Flag object_mode{"objectMode"};  // the page-item search rather than the text search
  static constexpr Flag grep{"grep"};  // "find" is a pattern
  static constexpr Text find{"find"};
  static constexpr Text change{"change"};
  static constexpr Text scope{"scope"};  // "document", "story" or "selection"
  static constexpr Flag case_sensitive{"caseSensitive"};
  static constexpr Flag whole_word{"wholeWord"};
  static constexpr Json story{"story"};  // the story searched, by id, when a client names one
  static constexpr Text object_fill{"objFill"};  // a swatch name; empty: any
  static constexpr Text object_change_fill{"objChangeFill"};  // a swatch name; empty: unchanged
  static constexpr Text object_kind{"objKind"};  // empty: any
  static constexpr Text status{"status"};  // what the last button found
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace find_body {

using grid::tab_button;

// Writes the search domain through set_field, which tells when the find position must go.
void set_search_field(CommandContext app, Dialog& d, std::string_view key, json::Value value) {
  if (d.set_field(key, std::move(value))) app.session().find.reset();
}

// A drop-down of `choices` (value, label); closed, it shows the text held, or `empty_label` for none.
void choice_list(Context& ctx, Dialog& d, std::string_view key, const std::vector<Choice>& choices, float width,
                 const std::string& empty_label) {
  const std::string current = d.s(key);
  combo_showing(ctx, d, key, choices, current.empty() ? empty_label : current, width);
}

// The names of the active document's swatches that the Swatches panel lists, in document order.
std::vector<std::string> swatch_names(CommandContext app) {
  std::vector<std::string> out;
  const DocState* doc = app.session().active_doc();
  if (!doc) return out;
  for (const Swatch& s : doc->document->swatches) {
    if (!s.hidden) out.push_back(s.name);
  }
  return out;
}

void object_mode(CommandContext app, Context& ctx, Dialog& d) {
  using F = FindChangeFields;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(app.ui_state.language, t)); };
  const std::vector<std::string> names = swatch_names(app);
  const auto fills = [&](std::string_view empty) {
    std::vector<Choice> out{{"", tr(empty)}};
    for (const std::string& n : names) out.push_back({n, std::string(panels::swatch_label(app.ui_state.language, n))});
    return out;
  };
  const std::string_view lang = app.ui_state.language;
  if (grid::begin("fco", 2)) {
    grid::row_label(lang, ctx, "Find fill:");
    choice_list(ctx, d, F::object_fill, fills("(any)"), 180, tr("(any)"));
    grid::row_label(lang, ctx, "Change fill to:");
    choice_list(ctx, d, F::object_change_fill, fills("(unchanged)"), 180, tr("(unchanged)"));
    grid::row_label(lang, ctx, "Kind:");
    std::vector<Choice> kinds{{"", tr("(any)")}};
    for (const char* k : {"text", "graphic", "shape", "line", "group"}) kinds.push_back({k, tr(k)});
    choice_list(ctx, d, F::object_kind, kinds, 0, tr("(any)"));
    grid::end();
  }

  json::Object criteria;
  if (const std::string fill = F::object_fill(d); !fill.empty()) criteria.insert_or_assign("fill", json::Value(fill));
  if (const std::string kind = F::object_kind(d); !kind.empty()) criteria.insert_or_assign("kind", json::Value(kind));

  if (button(ctx, tr("Find All"))) {
    const auto r = app.run("find.objects", json::Value(criteria));
    std::size_t n = 0;
    if (r) {
      if (const json::Value* ids = r->find("ids"); ids && ids->if_array()) n = ids->if_array()->size();
    }
    d.set(F::status, std::to_string(n) + " found");
  }
  ImGui::SameLine();
  if (button(ctx, tr("Change All")) && !F::object_change_fill(d).empty()) {
    json::Object args = criteria;
    json::Object change;
    change.insert_or_assign("fill", json::Value(F::object_change_fill(d)));
    args.insert_or_assign("change", json::Value(std::move(change)));
    const auto r = app.run("find.changeObjects", json::Value(std::move(args)));
    std::uint64_t n = 0;
    if (r) {
      if (const json::Value* changed = r->find("changed")) n = changed->as_u64().value_or(0);
    }
    d.set(F::status, std::to_string(n) + " changed");
  }
  grid::label(ctx, d.field(F::status) && d.field(F::status)->as_string()
                      ? chrome::shown_message(app.ui_state.language, F::status(d))
                      : std::string());
}

void text_mode(CommandContext app, Context& ctx, Dialog& d) {
  using F = FindChangeFields;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(app.ui_state.language, t)); };
  const std::string_view lang = app.ui_state.language;
  if (grid::begin("fc", 2)) {
    grid::row_label(lang, ctx, "Find what:");
    text_field(ctx, d, F::find, 260);
    grid::row_label(lang, ctx, "Change to:");
    text_field(ctx, d, F::change, 260);
    grid::row_label(lang, ctx, "Search:");
    const std::string scope = F::scope(d);
    const std::string face = tr(scope);
    if (begin_combo(ctx, "##fcscope", face, 0)) {
      for (const char* value : {"document", "story", "selection"}) {
        const std::string label = tr(value);
        if (ImGui::Selectable(rtl::display_order(label).c_str(), scope == value)) set_search_field(app, d, F::scope, json::Value(value));
        record_item(ctx, WidgetRole::MenuItem, label, scope == value);
      }
      ImGui::EndCombo();
    }
    grid::end();
  }
  check(ctx, d, F::case_sensitive, tr("Case sensitive"));
  ImGui::SameLine();
  check(ctx, d, F::whole_word, tr("Whole word"));

  const json::Value params = find_change_params(d);
  // Return finds the next match, as in any find dialog, and the dialog stays open: the keyboard is in
  // "Find what" once the dialog opens, and the host's Return confirms, which changes every match, so
  // a word typed and Return would replace it throughout (with "Change to" empty, delete it). OK
  // still changes all.
  const bool enter = ctx.input().key_pressed(Key::Enter);
  if (enter) claim_keys();
  if (button(ctx, tr("Find Next")) || enter) {
    const auto r = app.run("find.next", params);
    d.set(F::status, !r             ? r.error()
                     : r->is_null() ? std::string(i18n::mark("No matches"))
                                    : std::string(i18n::mark("Found")));
  }
  ImGui::SameLine();
  if (button(ctx, tr("Change All"))) {
    const auto r = app.run("find.change", params);
    if (!r) {
      d.set(F::status, r.error());
    } else {
      const json::Value* count = r->find("count");
      d.set(F::status, (count ? json::to_compact(*count).value_or("null") : std::string("null")) +
                          " replacement(s) made");
    }
  }
  ImGui::SameLine();
  if (button(ctx, tr("Count"))) {
    const auto r = app.run("find.find", params);
    if (!r) {
      d.set(F::status, r.error());
    } else {
      const std::size_t n = r->if_array() ? r->if_array()->size() : 0;
      d.set(F::status, std::to_string(n) + " match(es)");
    }
  }
  status_line(app.ui_state.language, ctx, d);
}

}  // namespace find_body
}  // namespace

void seed_find_change(Dialog& d) {
  using F = FindChangeFields;
  fill_defaults(d, {{F::find, json::Value("")},
                    {F::change, json::Value("")},
                    {F::grep, false},
                    {F::case_sensitive, false},
                    {F::whole_word, false},
                    {F::scope, json::Value("document")}});
}

json::Value find_change_params(const Dialog& d) {
  using F = FindChangeFields;
  json::Object o;
  o.insert_or_assign("find", F::find(d));
  o.insert_or_assign("change", F::change(d));
  o.insert_or_assign("grep", F::grep(d));
  o.insert_or_assign("caseSensitive", F::case_sensitive(d));
  o.insert_or_assign("wholeWord", F::whole_word(d));
  o.insert_or_assign("scope", F::scope(d));
  if (const json::Value* story = F::story(d)) o.insert_or_assign("story", *story);
  return json::Value(std::move(o));
}


void find_change(CommandContext app, Context& ctx, Dialog& d) {
  using F = FindChangeFields;
  using namespace find_body;
  const auto tr = [&](std::string_view t) { return std::string(i18n::tr(app.ui_state.language, t)); };
  const bool objects = F::object_mode(d);
  const bool grep = F::grep(d);
  if (tab_button(ctx, tr("Text"), !objects && !grep)) {
    set_search_field(app, d, F::object_mode, json::Value(false));
    d.set(F::grep, false);
  }
  ImGui::SameLine();
  if (tab_button(ctx, tr("GREP"), !objects && grep)) {
    set_search_field(app, d, F::object_mode, json::Value(false));
    d.set(F::grep, true);
  }
  ImGui::SameLine();
  if (tab_button(ctx, tr("Object"), objects)) set_search_field(app, d, F::object_mode, json::Value(true));
  ImGui::Dummy(ImVec2(0, 2));
  if (F::object_mode(d)) {
    object_mode(app, ctx, d);
  } else {
    text_mode(app, ctx, d);
  }
}

Result confirm_find_change(CommandContext app, Dialog& d) {
  using F = FindChangeFields;
  // OK changes every match; in object mode its own buttons did the work. Either way the next
  // search starts afresh.
  Result r = F::object_mode(d) ? Result(json::Value()) : app.run("find.change", find_change_params(d));
  app.session().find.reset();
  return r;
}

}  // namespace qv::ui::dialogs
