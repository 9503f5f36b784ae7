// The conditional-text commands and the renaming that keeps the text's condition names in step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/command.hpp"
#include "engine/conditions/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "format/structure.hpp"

namespace qv::cmd::conditions {
namespace {

constexpr std::string_view kNew = "condition.new";
constexpr std::string_view kOptions = "condition.options";
constexpr std::string_view kDelete = "condition.delete";
constexpr std::string_view kApply = "condition.apply";

using Names = std::vector<std::string>;

bool lists(const CharFormat& f, std::string_view name) {
  const std::optional<Names>& names = f.over->conditions;
  return names && std::find(names->begin(), names->end(), name) != names->end();
}

bool main_text_lists(const Story& story, std::string_view name) {
  return std::any_of(story.chars.begin(), story.chars.end(), [&](const CharRun& r) { return lists(r, name); });
}

// What a walk over a story's text and its tables' cell texts, at any depth, finds for one name: an
// entry per text in the order fix visits them (the story, then the cells of each table in key order,
// each followed by what lies below it), saying whether that text or one below it lists the name and
// where the entries of what lies below it end. So the rename reads each text once to learn where it
// must go, rather than once for each level above it.
struct Listing {
  bool lists = false;
  std::size_t end = 0;
};

// Appends the entries of `story` and gives whether it or a text below lists the name. Past the
// nesting limit nothing is looked at (the model refuses deeper files).
bool survey(const Story& story, std::string_view name, int depth, std::vector<Listing>& out) {
  const std::size_t self = out.size();
  out.emplace_back();
  bool found = false;
  if (depth <= limits::MAX_NESTING) {
    found = main_text_lists(story, name);
    for (const auto& [key, table] : story.tables) {
      if (!table) continue;
      for (const Cell& cell : table->cells) found = survey(cell.text, name, depth + 1, out) || found;
    }
  }
  out[self] = Listing{found, out.size()};
  return found;
}

// Gives the format the names: none when the list is empty; the overrides are taken for change only
// when the names differ from those the format has.
void set_names(CharFormat& f, Names names) {
  if (names.empty()) {
    if (f.over->conditions) f.over.edit().conditions.reset();
  } else if (names != f.over->conditions) {
    f.over.edit().conditions = std::move(names);
  }
}

void fix_names(CharFormat& f, std::string_view old_name, std::optional<std::string_view> new_name) {
  if (!f.over->conditions) return;
  Names names = *f.over->conditions;
  if (new_name) {
    std::replace(names.begin(), names.end(), std::string(old_name), std::string(*new_name));
  } else {
    std::erase(names, old_name);
  }
  set_names(f, std::move(names));
}

// Renames (or drops) the name in the texts whose entries, from `at`, say they list it, taking a table
// for change only when one of its cells does; moves `at` past the story's entries.
void fix(Story& story, std::string_view old_name, std::optional<std::string_view> new_name,
         const std::vector<Listing>& listed, std::size_t& at) {
  const Listing self = listed[at++];
  if (!self.lists) {
    at = self.end;
    return;
  }
  if (main_text_lists(story, old_name)) {
    const auto change = [&](CharFormat& f) { fix_names(f, old_name, new_name); };
    if (story.text.empty()) {
      for (CharRun& r : story.chars) change(r);
    } else {
      story.format_chars(0, story.text.size(), change);
    }
  }
  for (const auto& [key, table] : std::as_const(story.tables)) {
    if (!table) continue;
    Table* changed = nullptr;
    for (std::size_t i = 0; i < table->cells.size(); ++i) {
      const Listing& cell = listed[at];
      if (!cell.lists) {
        at = cell.end;
        continue;
      }
      if (!changed) changed = story.table_mut(key);
      fix(changed->cells[i].text.mut(), old_name, new_name, listed, at);
    }
  }
  at = self.end;
}

// The condition of that name, null when there is none; as const as the document.
template <class Doc>
auto* find(Doc& doc, std::string_view name) {
  const auto it =
      std::find_if(doc.conditions.begin(), doc.conditions.end(), [&](const Condition& c) { return c.name == name; });
  return it == doc.conditions.end() ? nullptr : &*it;
}

std::string exists(std::string_view name) { return "a condition named `" + std::string(name) + "` exists"; }
std::string no_condition(std::string_view name) { return "no condition `" + std::string(name) + "`"; }

// A text argument trimmed at both ends; none when it is missing, not text or only white space.
std::optional<std::string> trimmed(const json::Value& params, std::string_view key) {
  const std::optional<std::string> text = str_param(params, key);
  if (!text) return std::nullopt;
  const std::string_view t = utf8::trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The colour a new condition takes when none is given, by the number of conditions the document
// already has: six colours in turn.
Rgb8 default_color(std::size_t existing) {
  static constexpr Rgb8 kColors[6] = {{79, 153, 255}, {255, 79, 79},  {79, 255, 79},
                                      {255, 179, 79}, {179, 79, 255}, {79, 230, 230}};
  return kColors[existing % 6];
}

// The colour under `color`: an array whose first three elements are numbers, each clamped to
// [0, 255] with its fraction dropped (further elements ignored); anything else is no colour. Never
// refuses.
std::optional<Rgb8> color_param(const json::Value& params) {
  const json::Value* given = params.find("color");
  const json::Array* parts = given ? given->if_array() : nullptr;
  if (!parts || parts->size() < 3) return std::nullopt;
  Rgb8 out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<double> v = (*parts)[i].is_number() ? (*parts)[i].as_f64() : std::nullopt;
    if (!v) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(std::trunc(std::clamp(*v, 0.0, 255.0)));
  }
  return out;
}

// Keeps the names on the text in step with the list: every run of the main text of every story, and
// of the cells of its tables (at any depth), that lists `old_name` lists `new_name` in its place, or
// with none drops it (a run left with no name loses the field). Stories with nothing to change are
// not copied. Footnote text, paragraph formats and character styles are not searched.
void rename_everywhere(Document& doc, std::string_view old_name, std::optional<std::string_view> new_name) {
  std::vector<StoryId> ids;
  for (const auto& [id, story] : doc.stories) {
    if (story) ids.push_back(id);
  }
  std::vector<Listing> listed;
  for (const StoryId id : ids) {
    listed.clear();
    if (!survey(*doc.story(id), old_name, 0, listed)) continue;
    std::size_t at = 0;
    fix(*doc.story_mut(id), old_name, new_name, listed, at);
  }
}

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const Condition& c : state->document->conditions) out.push_back(json::to_value(c));
  return json::Value(std::move(out));
}

EngineResult<json::Value> create(Session& session, const json::Value& params) {
  const std::optional<std::string> name = trimmed(params, "name");
  if (!name) return std::unexpected(bad(kNew, "`name` required"));
  const std::optional<Rgb8> color = color_param(params);
  const bool visible = bool_param(params, "visible").value_or(true);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (find(doc, *name)) return std::unexpected(bad(kNew, exists(*name)));
    doc.conditions.push_back(Condition{*name, color.value_or(default_color(doc.conditions.size())), visible});
    json::Object o;
    o.insert_or_assign("name", json::Value(*name));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> options(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::optional<std::string> to = trimmed(params, "to");
  const std::optional<Rgb8> color = color_param(params);
  const std::optional<bool> visible = bool_param(params, "visible");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (to && *to != name && find(doc, *to)) return std::unexpected(bad(kOptions, exists(*to)));
    Condition* it = find(doc, name);
    if (!it) return std::unexpected(bad(kOptions, no_condition(name)));
    if (color) it->color = *color;
    if (visible) it->visible = *visible;
    if (to && *to != it->name) {
      it->name = *to;
      rename_everywhere(doc, name, *to);
    }
    return json::Value();
  });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (std::erase_if(doc.conditions, [&](const Condition& c) { return c.name == name; }) == 0) {
      return std::unexpected(bad(kDelete, no_condition(name)));
    }
    rename_everywhere(doc, name, std::nullopt);
    return json::Value();
  });
}

EngineResult<json::Value> apply(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  const bool on = bool_param(params, "on").value_or(true);
  const bool only = bool_param(params, "only").value_or(false);
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  if (name && !find(*state->document, *name)) return std::unexpected(bad(kApply, no_condition(*name)));
  const std::vector<text::FormatTarget> targets = text::format_targets(session);
  const auto change = [&](CharFormat& f) {
    Names names = only || !f.over->conditions ? Names{} : *f.over->conditions;
    if (name) {
      std::erase(names, *name);
      if (on) names.push_back(*name);
    }
    set_names(f, std::move(names));
  };
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const text::FormatTarget& t : targets) {
      if (t.start >= t.end) continue;
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      text->format_chars(static_cast<std::size_t>(t.start), static_cast<std::size_t>(t.end), change);
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::conditions
