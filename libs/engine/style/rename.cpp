// Renaming paragraph and character styles with every reference to them, and "style.paragraph.delete",
// which hands the deleted style's references to another style the same way.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/cell_texts.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kDelete = "style.paragraph.delete";

void rename_value(std::string& value, std::string_view old_name, std::string_view new_name) {
  if (value == old_name) value = std::string(new_name);
}

void rename_value(std::optional<std::string>& value, std::string_view old_name, std::string_view new_name) {
  if (value && *value == old_name) *value = std::string(new_name);
}

// What a rename changes in one text, without the texts it holds: `holds` tells whether the text has
// anything to change, `visit` changes it.
struct TextEdit {
  std::function<bool(const Story&)> holds;
  std::function<void(Story&)> visit;
};

// Whether `story` or a text it holds (the cells of its tables, its footnotes and endnotes, each the
// same way) has something to change. The walk goes as deep as the document check lets stories nest,
// so no text of a document that passes the check is left out.
bool any_text(const Story& story, const TextEdit& edit, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return false;
  if (edit.holds(story)) return true;
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    for (const Cell& cell : table->cells) {
      if (any_text(cell.text, edit, depth)) return true;
    }
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& note : *notes) {
      if (note && any_text(note->text, edit, depth)) return true;
    }
  }
  return false;
}

// Changes every text of `story` (itself, then the cells of its tables in key order, then its
// footnotes, then its endnotes) that holds something to change. Only the tables and notes on the way
// to such a text are taken for writing, and only the texts changed and those holding them have their
// revision raised. Whether anything changed.
bool edit_texts(Story& story, const TextEdit& edit, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return false;
  bool changed = false;
  if (edit.holds(story)) {
    edit.visit(story);
    changed = true;
  }
  qv::detail::change_cell_texts(
      story, [&](const Story& text) { return any_text(text, edit, depth); },
      [&](Story& text) { changed = edit_texts(text, edit, depth) || changed; });
  for (auto* notes : {&story.notes, &story.endnotes}) {
    for (Shared<Footnote>& note : notes->edit()) {
      if (note && any_text(note->text, edit, depth)) changed = edit_texts(make_mut(note).text, edit, depth) || changed;
    }
  }
  if (changed) story.rev = detail::saturating_inc(story.rev);
  return changed;
}

// Every top-level story with something to change is taken for writing and edited; the others are
// left as they are, shared with the document before.
void edit_document_texts(Document& doc, const TextEdit& edit) {
  std::vector<StoryId> ids;
  for (const auto& [id, story] : doc.stories) {
    int depth = 0;
    if (story && any_text(*story, edit, depth)) ids.push_back(id);
  }
  for (const StoryId id : ids) {
    Story* story = doc.story_mut(id);
    if (!story) continue;
    int depth = 0;
    edit_texts(*story, edit, depth);
  }
}

// Whether a paragraph set names character style `name` (nested, pattern and line styles, the drop
// cap's style).
bool char_refs_hold(const attrs::ParaAttrs& para, std::string_view name) {
  const auto in = [&](const auto& list) {
    return list && std::any_of(list->begin(), list->end(), [&](const auto& e) { return e.style == name; });
  };
  const attrs::ParaAttrFields& f = *para;
  const bool drop_cap = f.drop_cap_style && *f.drop_cap_style == name;
  return drop_cap || in(f.nested_styles) || in(f.grep_styles) || in(f.nested_line_styles);
}

// Moves the export tag under `key_old` to `key_new`, replacing any there.
void move_export_tag(styles::Styles& set, const std::string& key_old, const std::string& key_new) {
  const auto it = set.export_tags.find(key_old);
  if (it == set.export_tags.end() || key_old == key_new) return;
  styles::ExportTag tag = std::move(it->second);
  set.export_tags.erase(it);
  set.export_tags.insert_or_assign(key_new, std::move(tag));
}

// Every reference to paragraph style `old_name` outside the style list's own names names `new_name`.
// `skip` (when given) is a style whose basedOn is left alone: the one that takes over from a deleted
// style must not become based on itself.
void rename_para_refs(Document& doc, std::string_view old_name, std::string_view new_name,
                      std::optional<std::string_view> skip = std::nullopt) {
  styles::Styles& set = doc.styles_mut();
  for (styles::ParagraphStyle& s : set.paragraph) {
    if (!skip || s.name != *skip) rename_value(s.based_on, old_name, new_name);
    rename_value(s.next_style, old_name, new_name);
  }
  for (styles::ObjectStyle& s : set.object) rename_value(s.paragraph_style, old_name, new_name);
  for (styles::CellStyle& s : set.cell) rename_value(s.paragraph_style, old_name, new_name);
  rename_value(set.default_paragraph, old_name, new_name);
  rename_value(doc.footnote_options.para_style, old_name, new_name);
  rename_value(doc.endnote_options.heading_style, old_name, new_name);
  rename_value(doc.endnote_options.para_style, old_name, new_name);
  if (doc.toc) {
    for (TocEntry& e : doc.toc->entries) {
      rename_value(e.style, old_name, new_name);
      rename_value(e.entry_style, old_name, new_name);
    }
    rename_value(doc.toc->title_style, old_name, new_name);
  }
  // One new name, which every paragraph that had the old one shares.
  const StyleName renamed(new_name);
  edit_document_texts(doc, {[&](const Story& text) {
                              return std::any_of(text.paras.begin(), text.paras.end(),
                                                 [&](const ParaFormat& p) { return p.style == old_name; });
                            },
                            [&](Story& text) {
                              for (ParaFormat& p : text.paras) {
                                if (p.style == old_name) p.style = renamed;
                              }
                            }});
}

void rename_char_style(Document& doc, std::string_view old_name, std::string_view new_name) {
  styles::Styles& set = doc.styles_mut();
  for (styles::CharacterStyle& s : set.character) {
    rename_value(s.name, old_name, new_name);
    rename_value(s.based_on, old_name, new_name);
  }
  for (styles::ParagraphStyle& s : set.paragraph) rename_char_refs(s.para, old_name, new_name);
  rename_value(set.default_character, old_name, new_name);
  move_export_tag(set, "c:" + std::string(old_name), "c:" + std::string(new_name));
  rename_value(doc.footnote_options.ref_char_style, old_name, new_name);
  edit_document_texts(doc, {[&](const Story& text) {
                              return std::any_of(text.chars.begin(), text.chars.end(),
                                                 [&](const CharRun& run) { return run.style == old_name; }) ||
                                     std::any_of(text.paras.begin(), text.paras.end(), [&](const ParaFormat& p) {
                                       return char_refs_hold(p.para, old_name);
                                     });
                            },
                            [&](Story& text) {
                              for (CharRun& run : text.chars) rename_value(run.style, old_name, new_name);
                              for (ParaFormat& p : text.paras) rename_char_refs(p.para, old_name, new_name);
                            }});
}

}  // namespace

bool rename_char_refs(attrs::ParaAttrs& para, std::string_view old_name, std::string_view new_name) {
  if (!char_refs_hold(para, old_name)) return false;
  attrs::ParaAttrFields& w = para.edit();
  const auto rename_list = [&](auto& list) {
    if (!list) return;
    for (auto& e : *list) rename_value(e.style, old_name, new_name);
  };
  rename_list(w.nested_styles);
  rename_list(w.grep_styles);
  rename_list(w.nested_line_styles);
  rename_value(w.drop_cap_style, old_name, new_name);
  return true;
}

void rename_style(Document& doc, StyleKind kind, std::string_view old_name, std::string_view new_name) {
  if (kind == StyleKind::character) {
    rename_char_style(doc, old_name, new_name);
    return;
  }
  styles::Styles& set = doc.styles_mut();
  for (styles::ParagraphStyle& s : set.paragraph) rename_value(s.name, old_name, new_name);
  move_export_tag(set, "p:" + std::string(old_name), "p:" + std::string(new_name));
  rename_para_refs(doc, old_name, new_name);
}

EngineResult<json::Value> delete_para(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const std::string replace_with = str_param(params, "replaceWith").value_or(std::string(styles::basic_paragraph));
  if (name.starts_with('[')) return std::unexpected(bad(kDelete, "built-in styles can't be deleted"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& read = doc.styles_or_default();
    // An unknown name deletes nothing and reassigns nothing.
    if (!read.para(name)) return json::Value();
    // The paragraphs and references must go to a style that stays.
    if (replace_with == name || !read.para(replace_with)) {
      return std::unexpected(bad(kDelete, "no style `" + replace_with + "`"));
    }
    // The successor, when it was based on the deleted style, inherits that style's own parent instead.
    std::optional<std::string> inherited = read.para(name)->based_on;
    if (inherited && (*inherited == name || *inherited == replace_with)) inherited.reset();
    styles::Styles& set = doc.styles_mut();
    std::erase_if(set.paragraph, [&](const styles::ParagraphStyle& s) { return s.name == name; });
    set.export_tags.erase("p:" + name);
    for (styles::ParagraphStyle& s : set.paragraph) {
      if (s.name == replace_with && s.based_on == name) s.based_on = inherited;
    }
    rename_para_refs(doc, name, replace_with, replace_with);
    return json::Value();
  });
}

}  // namespace qv::cmd::style
