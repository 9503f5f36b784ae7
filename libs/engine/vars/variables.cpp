// The text variable commands and their table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/tables/table.hpp"
#include "engine/checks.hpp"
#include "engine/detail/cell_texts.hpp"
#include "engine/detail/follow.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/vars/commands.hpp"
#include "format/text_variables.hpp"

namespace qv::cmd::variables {
namespace {

constexpr std::string_view kDefine = "variables.define";
constexpr std::string_view kDelete = "variables.delete";
constexpr std::string_view kInsert = "variables.insert";

using story::for_each_variable;

// What deleting variable `index` of `count` does to a text: the deleted variable's markers give way
// to `value`, and the markers of the variables after it, up to the end of the list, move down by one.
struct Removal {
  std::size_t index = 0;
  std::size_t count = 0;
  std::string value;

  bool concerns(std::size_t n) const { return n >= index && n < count; }
};

bool text_concerned(std::string_view text, const Removal& removal) {
  bool found = false;
  for_each_variable(text, [&](std::size_t, std::size_t n) { found = found || removal.concerns(n); });
  return found;
}

// Whether the story's text, or a text it holds (table cells, footnotes, endnotes), has a marker the
// removal changes. Past the nesting limit nothing more is looked at.
bool story_concerned(const Story& story, const Removal& removal, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return false;
  if (text_concerned(story.text, removal)) return true;
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) {
      if (story_concerned(cell.text, removal, depth)) return true;
    }
  }
  for (const auto* list : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& note : *list) {
      if (note && story_concerned(note->text, removal, depth)) return true;
    }
  }
  return false;
}

// The value with the markers of variable `index` taken out. A substituted text never shows a marker,
// so a variable's own marker in its value showed nothing; left in the text, it would stand for
// whichever variable takes the deleted one's place.
std::string without_own_marker(std::string_view value, std::size_t index) {
  std::string out;
  std::size_t from = 0;
  for_each_variable(value, [&](std::size_t at, std::size_t n) {
    if (n != index) return;
    out.append(value, from, at - from);
    from = at + story::MARK_LENGTH;
  });
  out.append(value, from, std::string_view::npos);
  return out;
}

// A value without line feeds and private-use characters adds no paragraph and no object.
bool value_is_plain(std::string_view value) {
  return value.find('\n') == std::string_view::npos && value.find('\xEE') == std::string_view::npos;
}

// The replacement done in one pass over text and runs, for a value that adds no paragraph and no
// object: it joins the run that held the marker's first byte, which is the format Story::replace
// gives it, and every marker byte leaves the run it was in. False, with nothing changed, when the
// runs do not cover the text (a damaged story), which the caller then edits marker by marker.
bool replace_in_one_pass(Story& story, const std::vector<std::size_t>& at, std::string_view value) {
  std::vector<std::size_t> old_len;
  old_len.reserve(story.chars.size());
  std::size_t total = 0;
  for (const CharRun& r : story.chars) {
    old_len.push_back(r.len);
    total += r.len;
  }
  if (total != story.text.size() || old_len.empty()) return false;
  std::vector<CharRun> runs = story.chars;
  std::size_t r = 0;
  std::size_t start = 0;  // where run r begins in the old text
  for (const std::size_t p : at) {
    while (r + 1 < runs.size() && start + old_len[r] <= p) start += old_len[r++];
    runs[r].len += value.size();
    std::size_t k = r;
    std::size_t k_start = start;
    while (k < runs.size() && k_start < p + story::MARK_LENGTH) {
      const std::size_t end = k_start + old_len[k];
      if (end > p) runs[k].len -= std::min(end, p + story::MARK_LENGTH) - std::max(k_start, p);
      k_start = end;
      ++k;
    }
  }
  // A run that held nothing but marker bytes goes, as a deletion drops it; one run always stays.
  std::vector<CharRun> kept;
  kept.reserve(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (runs[k].len > 0 || old_len[k] == 0) kept.push_back(std::move(runs[k]));
  }
  if (kept.empty()) kept.push_back(std::move(runs.front()));
  std::string text;
  text.reserve(story.text.size() + at.size() * value.size());
  std::size_t from = 0;
  for (const std::size_t p : at) {
    text.append(story.text, from, p - from);
    text.append(value);
    from = p + story::MARK_LENGTH;
  }
  text.append(story.text, from, std::string::npos);
  story.text = std::move(text);
  story.chars = std::move(kept);
  // An empty value may leave equal runs side by side where a marker's own run went.
  story.normalize();
  return true;
}

// The removal on one text. Gives the replaced markers, in text order.
std::vector<detail::Replaced> remove_in_text(Story& story, const Removal& removal, bool& changed) {
  std::vector<std::size_t> at;
  bool renumber = false;
  for_each_variable(story.text, [&](std::size_t p, std::size_t n) {
    if (n == removal.index) at.push_back(p);
    renumber = renumber || (n > removal.index && n < removal.count);
  });
  std::vector<detail::Replaced> replaced;
  if (!at.empty()) {
    changed = true;
    // A value that may add paragraphs or objects is inserted by the story's own edit, from the last
    // marker back, so that the places still to do stay where they were and nothing inserted is
    // searched again.
    const std::uint64_t was = story.text.stamp();
    if (value_is_plain(removal.value) && replace_in_one_pass(story, at, removal.value)) {
      for (const std::size_t p : at) replaced.push_back({p, story::MARK_LENGTH, removal.value.size()});
      story.log_text_edit(was, replaced);
      ++story.rev;
    } else {
      replaced.resize(at.size());
      for (std::size_t k = at.size(); k-- > 0;) {
        const std::size_t before = story.text.size();
        story.replace(at[k], at[k] + story::MARK_LENGTH, removal.value);
        replaced[k] = {at[k], story::MARK_LENGTH, story.text.size() + story::MARK_LENGTH - before};
      }
    }
  }
  // A value may bring markers of later variables with it: they move down too, as the deleted
  // variable's markers are replaced before the others are renumbered.
  if (renumber || !at.empty()) {
    // Same-length rewrites: only bytes change, the runs and paragraphs stay as they are.
    std::string text = story.text;
    bool moved = false;
    for_each_variable(text, [&](std::size_t p, std::size_t n) {
      if (n > removal.index && n < removal.count) {
        const std::string m = story::variable_mark(n - 1);
        text[p + 1] = m[1];
        text[p + 2] = m[2];
        moved = true;
      }
    });
    if (moved) {
      // Only bytes inside markers changed: for the text log, no stretch moved.
      const std::uint64_t was = story.text.stamp();
      story.text = std::move(text);
      const TextReplaced none{0, 0, 0};
      story.log_text_edit(was, std::span(&none, 1));
      ++story.rev;
      changed = true;
    }
  }
  return replaced;
}

// The removal on a story and on every text it holds. Tables and notes are made private only when
// they hold something to change. Gives the replacements in the story's own text.
std::vector<detail::Replaced> remove_in_story(Story& story, const Removal& removal, bool& changed,
                                              int& depth) {
  const limits::Nesting level(depth);
  if (!level) return {};
  std::vector<detail::Replaced> replaced = remove_in_text(story, removal, changed);
  bool nested = false;
  qv::detail::change_cell_texts(
      story, [&](const Story& text) { return story_concerned(text, removal, depth); },
      [&](Story& text) { (void)remove_in_story(text, removal, nested, depth); });
  for (auto* list : {&story.notes, &story.endnotes}) {
    for (Shared<Footnote>& note : list->edit()) {
      if (note && story_concerned(note->text, removal, depth)) {
        (void)remove_in_story(make_mut(note).text, removal, nested, depth);
      }
    }
  }
  if (nested) {
    ++story.rev;
    changed = true;
  }
  return replaced;
}

std::optional<std::size_t> index_of(const Document& doc, std::string_view name) {
  const auto& list = doc.text_variables;
  const auto it = std::find_if(list.begin(), list.end(), [&](const TextVariable& v) { return v.name == name; });
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

std::string no_variable(std::string_view name) { return "no variable `" + std::string(name) + "`"; }

std::string format_param(const json::Value& params) {
  return str_param(params, "format").value_or("MM/dd/yy");
}

// The variable "variables.define" describes, read before anything changes.
EngineResult<TextVariable> definition(const json::Value& params) {
  std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kDefine, "missing name"));
  const std::string type = str_param(params, "type").value_or("custom");
  TextVariable v;
  v.name = std::move(*name);
  if (type == "custom") {
    v.kind = VarKind::Custom{str_param(params, "text").value_or("")};
  } else if (type == "lastPageNumber") {
    v.kind = VarKind::LastPageNumber{bool_param(params, "section").value_or(false)};
  } else if (type == "chapterNumber") {
    v.kind = VarKind::ChapterNumber{};
  } else if (type == "fileName") {
    v.kind = VarKind::FileName{bool_param(params, "extension").value_or(false)};
  } else if (type == "creationDate") {
    v.kind = VarKind::CreationDate{format_param(params)};
  } else if (type == "modificationDate") {
    v.kind = VarKind::ModificationDate{format_param(params)};
  } else if (type == "outputDate") {
    v.kind = VarKind::OutputDate{format_param(params)};
  } else if (type == "runningHeader") {
    std::optional<std::string> style = str_param(params, "style");
    if (!style) return std::unexpected(bad(kDefine, "runningHeader needs `style`"));
    const Use use = str_param(params, "use") == "lastOnPage" ? Use::lastOnPage : Use::firstOnPage;
    v.kind = VarKind::RunningHeader{std::move(*style), use, bool_param(params, "character").value_or(false)};
  } else {
    return std::unexpected(bad(kDefine, "unknown type `" + type + "`"));
  }
  v.before = str_param(params, "before").value_or("");
  v.after = str_param(params, "after").value_or("");
  return v;
}

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  json::Array out;
  for (std::size_t i = 0; i < doc.text_variables.size(); ++i) {
    json::Value v = json::to_value(doc.text_variables[i]);
    json::Object o = v.if_object() ? std::move(*v.if_object()) : json::Object();
    // The stored form leaves empty texts out; the list always names both.
    for (const char* key : {"before", "after"}) {
      if (!o.find(key)) o.insert_or_assign(key, json::Value(std::string()));
    }
    o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(i)));
    const std::optional<std::string> value = doc.variable_value(i, 0);
    o.insert_or_assign("value", value ? json::Value(*value) : json::Value());
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> define(Session& session, const json::Value& params) {
  EngineResult<TextVariable> made = definition(params);
  if (!made) return std::unexpected(std::move(made.error()));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<TextVariable>& list = doc.text_variables;
    std::optional<std::size_t> index = index_of(doc, made->name);
    if (index) {
      list[*index] = std::move(*made);
    } else {
      if (list.size() >= kMaxVariables) return std::unexpected(bad(kDefine, "too many variables"));
      index = list.size();
      list.push_back(std::move(*made));
    }
    json::Object o;
    o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(*index)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kDelete, "missing name"));
  auto done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    const std::optional<std::size_t> index = index_of(doc, *name);
    if (!index) return std::unexpected(bad(kDelete, no_variable(*name)));
    const Removal removal{*index, doc.text_variables.size(),
                          without_own_marker(doc.variable_value(*index, 0).value_or(""), *index)};
    std::vector<StoryId> concerned;
    for (const auto& [id, story] : doc.stories) {
      int depth = 0;
      if (story && story_concerned(*story, removal, depth)) concerned.push_back(id);
    }
    for (const StoryId id : concerned) {
      Story* story = doc.story_mut(id);
      if (!story) continue;
      bool changed = false;
      int depth = 0;
      const std::vector<detail::Replaced> replaced = remove_in_story(*story, removal, changed, depth);
      detail::follow(sel, id, replaced);
    }
    // A caret in a footnote or cell, which the replacements do not move, keeps within its text.
    if (sel.text) detail::keep_selection_inside(doc, sel, sel.text->story);
    doc.text_variables.erase(doc.text_variables.begin() + static_cast<std::ptrdiff_t>(*index));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kInsert, "missing name"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<std::size_t> index = index_of(*d->document, *name);
  if (!index) return std::unexpected(bad(kInsert, no_variable(*name)));
  if (*index >= kMaxVariables) return std::unexpected(bad(kInsert, "too many variables"));
  json::Object typed;
  typed.insert_or_assign("text", json::Value(story::variable_mark(*index)));
  return session.execute("text.insert", json::Value(std::move(typed)));
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::string_view> menu{"Type", "Text Variables"};
  std::vector<CommandRow> rows = {
      {"variables.list", "Text Variables", none, {}, has_doc, false, false,
       "{} → [{index, name, type, …, value (page 1)}]", list},
      {"variables.define", "Define Text Variable…", none, menu, has_doc, true, true,
       "{name, type: custom|lastPageNumber|chapterNumber|fileName|creationDate|modificationDate|outputDate|"
       "runningHeader, text?, format?, style?, use?: firstOnPage|lastOnPage, character?, section?, extension?, "
       "before?, after?} — creates or replaces by name",
       define},
      {"variables.delete", "Delete Text Variable", none, {}, has_doc, true, true,
       "{name} — instances become plain text of their current value", delete_},
      {"variables.insert", "Insert Variable", none, menu, checks::has_text, true, true,
       "{name} — at the text insertion point", insert},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::variables
