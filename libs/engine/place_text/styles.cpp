// Imported style mapping: the styles of a placed file stripped, mapped onto document styles, renamed
// away from clashes or redefining the document's.
#include <functional>
#include <string>
#include <unordered_set>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/place_text/place_text.hpp"
#include "textimport/import.hpp"

namespace qv::place_text {
namespace {

using textimport::ImportedStyle;

// Calls `visit` on `story` and on every story it holds: its tables' cells, its notes and endnotes,
// each of those visited the same way. A file's cells and notes name the file's styles as its body
// does, so whatever the body's names go through, theirs go through too. Held tables and notes are
// made the story's own first; nothing past limits::MAX_NESTING is visited.
void for_each_held_story(Story& story, const std::function<void(Story&)>& visit, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return;
  visit(story);
  if (!story.tables.empty()) {
    for (auto& [key, table] : story.tables.edit()) {
      if (!table) continue;
      for (Cell& cell : make_mut(table).cells) for_each_held_story(cell.text.mut(), visit, depth);
    }
  }
  for (auto* notes : {&story.notes, &story.endnotes}) {
    if (notes->empty()) continue;
    for (Shared<Footnote>& note : notes->edit()) {
      if (note) for_each_held_story(make_mut(note).text, visit, depth);
    }
  }
}
void for_each_held_story(Story& story, const std::function<void(Story&)>& visit) {
  int depth = 0;
  for_each_held_story(story, visit, depth);
}

// The style names the story and the stories it holds use, rewritten through `rename`; the runs
// merged where that made neighbours equal. Raises each story's revision.
void rename_story_styles(Story& top, const StyleMap& rename) {
  for_each_held_story(top, [&](Story& story) {
    for (ParaFormat& p : story.paras) {
      if (const auto it = rename.find(p.style); it != rename.end()) p.style = it->second;
    }
    for (CharRun& run : story.chars) {
      if (run.len == 0) continue;
      if (const auto it = rename.find(run.style); it != rename.end()) run.style = it->second;
    }
    story.normalize();
    story.rev = detail::saturating_inc(story.rev);
  });
}

// "{name}_wrd_{n}" for the first n from 1 that `taken` does not have. Ends: the document has finitely
// many styles.
template <typename Taken>
std::string free_name(const std::string& name, const Taken& taken) {
  for (std::size_t n = 1;; ++n) {
    std::string candidate = name + "_wrd_" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace

EngineResult<Conflicts> read_conflicts(const json::Value& params, std::string_view command) {
  const std::optional<std::string> text = cmd::str_param(params, "styleConflicts");
  if (!text || *text == "useExisting") return Conflicts::useExisting;
  if (*text == "redefine") return Conflicts::redefine;
  if (*text == "autoRename") return Conflicts::autoRename;
  return std::unexpected(cmd::bad(command, "unknown styleConflicts `" + *text + "` (useExisting, redefine, autoRename)"));
}

StyleMap read_style_map(const json::Value& params) {
  StyleMap out;
  const json::Value* map = params.find("styleMap");
  const json::Object* members = map ? map->if_object() : nullptr;
  if (!members) return out;
  for (const json::Member& m : *members) {
    if (const json::String* name = m.value.if_string()) out.insert_or_assign(m.key.str(), name->str());
  }
  return out;
}

void strip(textimport::Imported& imported) {
  for_each_held_story(imported.story, [](Story& story) {
    for (ParaFormat& p : story.paras) {
      ParaFormat fresh;
      fresh.table = p.table;
      p = std::move(fresh);
    }
    for (CharRun& run : story.chars) {
      if (run.len != 0) run.format() = CharFormat{};
    }
    story.normalize();
    story.rev = detail::saturating_inc(story.rev);
  });
  imported.para_styles.clear();
  imported.char_styles.clear();
}

void map_styles(textimport::Imported& imported, Conflicts mode, const StyleMap& map, const styles::Styles& doc_styles) {
  StyleMap rename = map;
  if (mode == Conflicts::autoRename) {
    for (const ImportedStyle& s : imported.para_styles) {
      if (map.contains(s.name) || !doc_styles.para(s.name)) continue;
      rename.insert_or_assign(s.name, free_name(s.name, [&](const std::string& n) { return doc_styles.para(n) != nullptr; }));
    }
    for (const ImportedStyle& s : imported.char_styles) {
      if (map.contains(s.name) || !doc_styles.char_style(s.name)) continue;
      rename.insert_or_assign(s.name,
                              free_name(s.name, [&](const std::string& n) { return doc_styles.char_style(n) != nullptr; }));
    }
  }
  if (rename.empty()) return;

  // A mapped style is the document's: the file's definition of it does not come in.
  const auto mapped = [&](const ImportedStyle& s) { return map.contains(s.name); };
  std::erase_if(imported.para_styles, mapped);
  std::erase_if(imported.char_styles, mapped);
  for (auto* list : {&imported.para_styles, &imported.char_styles}) {
    for (ImportedStyle& s : *list) {
      if (const auto it = rename.find(s.name); it != rename.end()) s.name = it->second;
      if (s.parent) {
        if (const auto it = rename.find(*s.parent); it != rename.end()) s.parent = it->second;
      }
    }
  }
  rename_story_styles(imported.story, rename);
}

void add_styles(Document& doc, const textimport::Imported& imported, bool redefine) {
  styles::Styles& st = doc.styles_mut();
  if (redefine) {
    for (const ImportedStyle& s : imported.para_styles) {
      if (styles::ParagraphStyle* p = st.para_mut(s.name)) {
        p->para = s.para;
        p->chars = s.chars;
      }
    }
    for (const ImportedStyle& s : imported.char_styles) {
      if (styles::CharacterStyle* c = st.char_style_mut(s.name)) c->chars = s.chars;
    }
  }
  // The names present, kept here as the lists grow (a lookup in the list after each append would
  // rebuild its name index every time).
  std::unordered_set<std::string> paras, chars;
  for (const styles::ParagraphStyle& p : st.paragraph) paras.insert(p.name);
  for (const styles::CharacterStyle& c : st.character) chars.insert(c.name);
  for (const ImportedStyle& s : imported.para_styles) {
    if (!paras.insert(s.name).second) continue;
    st.paragraph.push_back(styles::ParagraphStyle{.name = s.name,
                                                  .based_on = s.parent.value_or(std::string(styles::basic_paragraph)),
                                                  .next_style = std::nullopt,
                                                  .para = s.para,
                                                  .chars = s.chars,
                                                  .shortcut = {}});
  }
  for (const ImportedStyle& s : imported.char_styles) {
    if (!chars.insert(s.name).second) continue;
    st.character.push_back(
        styles::CharacterStyle{.name = s.name, .based_on = s.parent, .chars = s.chars, .shortcut = {}});
  }
}

}  // namespace qv::place_text
