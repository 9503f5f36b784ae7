/*
 * Runs the interface commands that change the interface's own settings, and gathers the values the
 * Preferences dialog starts with. Each handler is found by its id in one table, reads its params,
 * refuses bad ones before it writes anything, then changes the interface state or the startup
 * record and answers with a JSON value. The commands that open dialogs pass them a set of starting
 * fields. The Preferences fields come from engine queries, the active document and the interface
 * state, in that order, and end with a copy of themselves for the dialog to compare against.
 */
#include "ui/menus/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

UiResult fail(std::string message) { return std::unexpected(std::move(message)); }

std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// ---- The commands ----

UiResult preferences(DesignApp& app, const json::Value&) {
  return open_dialog(app, "preferences", json::Value(preferences_seed(app.session(), app.ui_state)));
}

UiResult language(DesignApp& app, const json::Value& params) {
  // A missing "lang" is looked up as empty text, so it goes through the same check as a wrong
  // code.
  const std::string_view code = text_param(params, "lang").value_or("");
  const auto known = i18n::languages();
  if (std::ranges::none_of(known, [&](const i18n::Language& l) { return l.code == code; })) {
    return fail("unknown language " + quoted(code));
  }
  // The choice is only recorded in the startup record here; nothing in this handler switches the
  // language itself.
  app.startup.language_chosen = std::string(code);
  return json::Value(std::string(code));
}

// Names match exactly, so "High" is refused. A missing preset counts as empty text, which is
// accepted and stored.
UiResult flattener(DesignApp& app, const json::Value& params) {
  const std::string_view preset = text_param(params, "preset").value_or("");
  if (preset != "" && preset != "high" && preset != "medium" && preset != "low") {
    return fail("unknown preset " + quoted(preset));
  }
  app.ui_state.flattener = std::string(preset);
  return json::Value(std::string(preset));
}

UiResult brightness(DesignApp& app, const json::Value& params) {
  const std::optional<std::string_view> name = text_param(params, "brightness");
  // A missing name and one that does not parse both end up as nullopt, so one fallback covers
  // them.
  app.ui_state.brightness = (name ? ui::parse_brightness(*name) : std::nullopt).value_or(ui::Brightness::Dark);
  app.startup.theme_dirty = true;
  return json::Value();
}

UiResult ui_scale(DesignApp& app, const json::Value& params) {
  double scale = number_param(params, "scale").value_or(1.0);
  // This has to come before the clamp: NaN compares false with both limits, so std::clamp would
  // hand it back unchanged and it would be stored.
  if (!std::isfinite(scale)) scale = 1.0;
  app.ui_state.ui_scale = static_cast<float>(std::clamp(scale, 0.5, 3.0));
  json::Object answer;
  // Answers with the scale as stored, not as asked: 5 comes back as 3, and 1.1 as about
  // 1.10000002, because the state holds a float.
  answer.insert_or_assign("scale", json::Value(static_cast<double>(app.ui_state.ui_scale)));
  return json::Value(std::move(answer));
}

UiResult formatting_affects_text(DesignApp& app, const json::Value& params) {
  json::Object answer;
  answer.insert_or_assign("on", json::Value(toggle(app.ui_state.formatting_affects_text, params)));
  return json::Value(std::move(answer));
}

// Sets, clears or removes the user's override for one command. A null or missing "shortcut"
// removes the override, so the command's default applies again; empty text is kept as an override
// that leaves the command without a shortcut. Every check comes before the map is touched.
UiResult set_shortcut(DesignApp& app, const json::Value& params) {
  const std::optional<std::string_view> id = text_param(params, "id");
  if (!id) return fail("missing id");
  // An id is accepted when the engine's registry has it or the interface has a label for it.
  if (find_command(app.session().registry(), *id) == nullptr && !ui_label(*id)) {
    return fail("unknown command " + quoted(*id));
  }
  const json::Value* given = params.find("shortcut");
  auto& overrides = app.ui_state.shortcuts;
  if (given == nullptr || given->is_null()) {
    if (auto it = overrides.find(*id); it != overrides.end()) overrides.erase(it);
  } else if (const std::optional<std::string_view> text = given->as_string()) {
    // Empty text skips the parser, which finds no key in it and would refuse it.
    if (!text->empty() && !parse_shortcut(*text)) return fail("can't read shortcut " + quoted(*text));
    overrides.insert_or_assign(std::string(*id), std::string(*text));
  } else {
    return fail("shortcut: a string or null");
  }
  // Read back after the change, so the answer is what now applies: the default once an override is
  // removed, null after empty text.
  const std::optional<std::string> now = shortcut_of(app.session(), app.ui_state, *id);
  json::Array conflicts;
  if (now) {
    // Conflicts are reported, not refused: the new binding stays. When two commands share a
    // shortcut, key dispatch runs the first match in this same list, where the interface's own
    // commands come before the engine's.
    for (const auto& [other, text] : effective_shortcuts(app.session(), app.ui_state)) {
      if (other != *id && text == *now) conflicts.push_back(json::Value(std::string(other)));
    }
  }
  json::Object answer;
  answer.insert_or_assign("shortcut", now ? json::Value(*now) : json::Value());
  answer.insert_or_assign("conflicts", json::Value(std::move(conflicts)));
  return json::Value(std::move(answer));
}

UiResult reset_shortcuts(DesignApp& app, const json::Value&) {
  app.ui_state.shortcuts.clear();
  return json::Value();
}

UiResult hide_menu_item(DesignApp& app, const json::Value& params) {
  const std::optional<std::string_view> item = text_param(params, "item");
  if (!item) return fail("missing item");
  std::vector<std::string>& hidden = app.ui_state.hidden_menu_items;
  // Erasing first keeps an item in the list at most once however often it is hidden, and is all
  // that "hidden": false needs.
  std::erase(hidden, *item);
  if (flag_param(params, "hidden").value_or(true)) hidden.emplace_back(*item);
  app.ui_state.show_full_menus = false;
  return json::Value();
}

UiResult menus_dialog(DesignApp& app, const json::Value&) {
  json::Object fields;
  fields.insert_or_assign("query", json::Value(std::string()));
  return open_dialog(app, "menus", json::Value(std::move(fields)));
}

UiResult keyboard_shortcuts(DesignApp& app, const json::Value&) {
  json::Object fields;
  fields.insert_or_assign("query", json::Value(std::string()));
  fields.insert_or_assign("recording", json::Value(std::string()));
  return open_dialog(app, "keyboardShortcuts", json::Value(std::move(fields)));
}

UiResult palette(DesignApp& app, const json::Value&) {
  // A present value, even empty text, is what marks the palette as open; shortcut dispatch stops
  // while there is one.
  app.ui_state.palette = std::string();
  return json::Value();
}

constexpr UiHandler kSettings[] = {
    {"app.preferences", preferences},
    {"app.language", language},
    {"app.flattener", flattener},
    {"window.brightness", brightness},
    {"window.uiScale", ui_scale},
    {"app.formattingAffectsText", formatting_affects_text},
    {"window.setShortcut", set_shortcut},
    {"window.resetShortcuts", reset_shortcuts},
    {"window.hideMenuItem", hide_menu_item},
    {"app.menus", menus_dialog},
    {"app.keyboardShortcuts", keyboard_shortcuts},
    {"app.palette", palette},
};

// ---- The Preferences seed ----

// The shortest decimal text that reads back as the same double; whole numbers without a point.
std::string decimal_text(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 is enough. std::to_chars
  // writes no terminator, hence the string built from the range.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

double number_or(const json::Value* v, double fallback) {
  // A null pointer, a value that is no number, and a non-finite number all give the fallback, so
  // the formatting calls get finite input.
  const std::optional<double> n = v ? v->as_f64() : std::nullopt;
  return n && std::isfinite(*n) ? *n : fallback;
}

// A whole number as an integer value (a JSON number without a point), else the number itself.
json::Value whole_number(double v) {
  // The cast drops any fraction, so callers round first. The limit also keeps the value well
  // within the integer's range, where the cast is defined.
  if (std::isfinite(v) && std::fabs(v) < 9007199254740992.0) return json::Value(static_cast<std::int64_t>(v));
  return json::Value(v);
}

// Passing null through lets lookups be chained: without a "grid" record, each of its members is
// null too and takes its fallback.
const json::Value* member(const json::Value* record, std::string_view key) {
  return record != nullptr ? record->find(key) : nullptr;
}

// The value as it is, null when the preferences lack it.
void copy_member(json::Object& fields, std::string_view field, const json::Value* value) {
  fields.insert_or_assign(std::string(field), value != nullptr ? *value : json::Value());
}

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const UiHandler> settings_handlers() { return kSettings; }

// Later inserts replace earlier ones of the same name, so document and interface values win over
// the engine's. A new field belongs above the copy made near the end, or the dialog has nothing to
// compare it with.
json::Object preferences_seed(Session& session, const ui::UiState& state) {
  json::Object fields;
  const json::Value empty = json::Value(json::Object());
  // Called with no params, for its answer alone: the returned object becomes the first fields. On
  // failure the seed starts empty.
  if (auto engine = session.execute("prefs.set", empty); engine && engine->if_object()) {
    fields = *engine->if_object();
  }
  if (const DocState* doc = session.active_doc()) {
    // Taken from the document rather than from the query's answer, so lengths can be formatted
    // even when that query is refused.
    const Unit u = doc->document->settings.horizontal_units;
    const auto length = [u](double points) { return json::Value(units::format_measure_prec(u, 3, points)); };
    // Refused, the document's preferences count as empty: every copy is null and every number its
    // fallback, but "horizontalUnits" is still there, so the document's pages are offered.
    json::Value d;
    if (auto answer = session.execute("document.preferences", empty); answer) d = std::move(*answer);
    // This pointer and the record pointers after it look into `d`, which must not be reassigned or
    // moved while they are in use.
    const json::Value* dp = d.if_object() ? &d : nullptr;
    const json::Value* adv = member(dp, "advancedType");
    const json::Value* bg = member(dp, "baselineGrid");
    const json::Value* grid = member(dp, "grid");
    for (std::string_view key : {"horizontalUnits", "overprintBlack", "glyphFallback"}) {
      copy_member(fields, key, member(dp, key));
    }
    for (std::string_view key : {"superscriptSize", "superscriptPosition", "subscriptSize", "subscriptPosition"}) {
      // Kept as unrounded text under a prefixed name: a superscriptSize of 58.3 becomes
      // "adv.superscriptSize" with "58.3".
      fields.insert_or_assign("adv." + std::string(key), json::Value(decimal_text(number_or(member(adv, key), 0))));
    }
    copy_member(fields, "verticalUnits", member(dp, "verticalUnits"));
    std::string words;
    // One word per line, with entries that are not text skipped: ["foo", 5, "bar"] becomes foo and
    // bar on two lines. If the query fails the field is still there, as empty text.
    if (auto answer = session.execute("spelling.words", empty); answer && answer->if_array()) {
      for (const json::Value& w : *answer->if_array()) {
        const std::optional<std::string_view> word = w.as_string();
        if (!word) continue;
        if (!words.empty()) words.push_back('\n');
        words.append(*word);
      }
    }
    fields.insert_or_assign("userWords", json::Value(std::move(words)));
    // Formatted in points whatever the ruler unit is, unlike the lengths below.
    fields.insert_or_assign("keyboardIncrement", json::Value(units::format_measure_prec(
                                                     Unit::points, 3, number_or(member(dp, "keyboardIncrement"), 1))));
    fields.insert_or_assign("bg.start", length(number_or(member(bg, "start"), 0)));
    fields.insert_or_assign("bg.increment", length(number_or(member(bg, "increment"), 0)));
    copy_member(fields, "bg.relativeTo", member(bg, "relativeTo"));
    const json::Value* threshold = member(bg, "viewThreshold");
    const std::optional<double> t = threshold ? threshold->as_f64() : std::nullopt;
    // The stored fraction is shown as a whole percent: 0.756 becomes 76. Without a usable value it
    // is 75.
    fields.insert_or_assign("bg.viewThreshold",
                            t && std::isfinite(*t) ? whole_number(std::round(*t * 100.0)) : json::Value(75));
    copy_member(fields, "bg.color", member(bg, "color"));
    fields.insert_or_assign("grid.horizontal", length(number_or(member(grid, "horizontal"), 0)));
    fields.insert_or_assign("grid.vertical", length(number_or(member(grid, "vertical"), 0)));
    for (std::string_view key : {"subdivisions", "inBack", "color"}) {
      copy_member(fields, "grid." + std::string(key), member(grid, key));
    }
    for (std::string_view key : {"marginColor", "columnColor", "bleedColor", "slugColor"}) {
      copy_member(fields, key, member(dp, key));
    }
    const json::Value* pasteboard = member(dp, "pasteboard");
    const json::Array* pair = pasteboard ? pasteboard->if_array() : nullptr;
    // Null for a missing pair or a short one, so [72] gives 72 points across and 0 down.
    const auto at = [pair](std::size_t i) { return pair && i < pair->size() ? &(*pair)[i] : nullptr; };
    fields.insert_or_assign("pasteboard.h", length(number_or(at(0), 0)));
    fields.insert_or_assign("pasteboard.v", length(number_or(at(1), 0)));
  }
  const ui::UiState& s = state;
  fields.insert_or_assign("snap.alignEdges", json::Value(s.view.align_edges));
  fields.insert_or_assign("snap.alignCenters", json::Value(s.view.align_centers));
  fields.insert_or_assign("snap.dimensions", json::Value(s.view.smart_dimensions));
  fields.insert_or_assign("snap.spacing", json::Value(s.view.smart_spacing));
  // JSON has no NaN or infinity, so a non-finite zone is sent as null.
  fields.insert_or_assign("snap.zone", std::isfinite(s.view.snap_zone) ? json::Value(s.view.snap_zone) : json::Value());
  fields.insert_or_assign("displayQuality", json::Value(std::string(name(s.display_quality))));
  // A percent here, while "window.uiScale" takes a factor. Rounding removes the float's error: 1.1
  // gives 110.
  fields.insert_or_assign("uiScale", whole_number(std::round(static_cast<double>(s.ui_scale) * 100.0)));
  fields.insert_or_assign("richBlack", json::Value(s.rich_black));
  fields.insert_or_assign("dynamicSpelling", json::Value(s.dynamic_spelling));
  const double size = std::isfinite(s.story_editor_size) ? static_cast<double>(s.story_editor_size) : 14.0;
  fields.insert_or_assign("storyEditorSize", json::Value(size));
  std::string pairs;
  for (const AutocorrectPair& p : session.prefs.autocorrect_list) {
    if (!pairs.empty()) pairs.push_back('\n');
    // One pair per line, the typed text before the arrow and its replacement after it, as in "teh
    // → the".
    pairs += p.first + " \u2192 " + p.second;
  }
  fields.insert_or_assign("autocorrectText", json::Value(std::move(pairs)));
  // What the pages show is rounded (lengths to three decimals in the ruler unit, the threshold to a
  // whole percent) or cannot hold every stored value (autocorrect pairs with an arrow or a line feed
  // in them): OK sends only what differs from this copy, so what the user left alone stays exact.
  json::Object shown = fields;
  fields.insert_or_assign(ui::dialogs::kShown, json::Value(std::move(shown)));
  // Added after the copy, so the open section is not among the values compared on OK.
  fields.insert_or_assign("section", json::Value(std::string("general")));
  return fields;
}

}  // namespace qv::menus
