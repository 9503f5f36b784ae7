// The conditional-text commands and the renaming that keeps the text's condition names in step.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/story.hpp"
#include "doc/table.hpp"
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

// Whether the story's main text or the text of a cell of one of its tables, at any depth, lists the
// name. Past the nesting limit nothing is looked at (the model refuses deeper files).
bool needs_fix(const Story& story, std::string_view name, int depth) {
  if (depth > limits::MAX_NESTING) return false;
  if (main_text_lists(story, name)) return true;
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) {
      if (needs_fix(cell.text, name, depth + 1)) return true;
    }
  }
  return false;
}

void fix_names(CharFormat& f, std::string_view old_name, std::optional<std::string_view> new_name) {
  if (!f.over->conditions) return;
  Names names = *f.over->conditions;
  if (new_name) {
    std::replace(names.begin(), names.end(), std::string(old_name), std::string(*new_name));
  } else {
    std::erase(names, old_name);
  }
  if (names.empty()) {
    f.over.edit().conditions.reset();
  } else if (names != *f.over->conditions) {
    f.over.edit().conditions = std::move(names);
  }
}

void fix(Story& story, std::string_view old_name, std::optional<std::string_view> new_name, int depth) {
  if (depth > limits::MAX_NESTING) return;
  if (main_text_lists(story, old_name)) {
    const auto change = [&](CharFormat& f) { fix_names(f, old_name, new_name); };
    if (story.text.empty()) {
      for (CharRun& r : story.chars) change(r);
    } else {
      story.format_chars(0, story.text.size(), change);
    }
  }
  std::vector<std::uint64_t> keys;
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    if (std::any_of(table->cells.begin(), table->cells.end(),
                    [&](const Cell& c) { return needs_fix(c.text, old_name, depth + 1); })) {
      keys.push_back(key);
    }
  }
  for (const std::uint64_t key : keys) {
    Table* table = story.table_mut(key);
    for (Cell& cell : table->cells) {
      if (needs_fix(cell.text, old_name, depth + 1)) fix(cell.text, old_name, new_name, depth + 1);
    }
  }
}

const Condition* find(const Document& doc, std::string_view name) {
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

}  // namespace

Rgb8 default_color(std::size_t existing) {
  static constexpr Rgb8 kColors[6] = {{79, 153, 255}, {255, 79, 79},  {79, 255, 79},
                                      {255, 179, 79}, {179, 79, 255}, {79, 230, 230}};
  return kColors[existing % 6];
}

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

void rename_everywhere(Document& doc, std::string_view old_name, std::optional<std::string_view> new_name) {
  std::vector<StoryId> ids;
  for (const auto& [id, story] : doc.stories) {
    if (story && needs_fix(*story, old_name, 0)) ids.push_back(id);
  }
  for (const StoryId id : ids) fix(*doc.story_mut(id), old_name, new_name, 0);
}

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
    const auto it =
        std::find_if(doc.conditions.begin(), doc.conditions.end(), [&](const Condition& c) { return c.name == name; });
    if (it == doc.conditions.end()) return std::unexpected(bad(kOptions, no_condition(name)));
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
    if (names.empty()) {
      if (f.over->conditions) f.over.edit().conditions.reset();
    } else if (names != f.over->conditions) {
      f.over.edit().conditions = std::move(names);
    }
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
