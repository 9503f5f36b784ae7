// Swatch references: renaming a swatch name in stories, styles and page items, and the availability
// check of the colour commands.
//
// Each place that holds swatch names lists its fields once, in a template over the constness of the
// record (`colours_of`), so the read-only scan that decides whether a part must be taken for writing
// and the rename that changes it can never disagree about what counts.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

// The deepest a story may nest tables and notes for the rename: a story of the document is level 0.
constexpr int kMaxStoryDepth = 32;

// The swatch name fields of each record kind: `f` is called with each std::string or
// std::optional<std::string> field (const for the scan).
template <typename Fields, typename F>
void char_colours(Fields& c, F&& f) {
  f(c.fill);
  f(c.stroke);
  f(c.underline_color);
  f(c.strikethrough_color);
}

template <typename Fields, typename F>
void para_colours(Fields& p, F&& f) {
  f(p.shading_color);
  f(p.border_color);
  if (p.rule_above) f(p.rule_above->color);
  if (p.rule_below) f(p.rule_below->color);
}

template <typename T, typename F>
void table_colours(T& t, F&& f) {
  auto& o = t.options;
  f(o.border.color);
  for (auto& side : o.borders) {
    if (side) f(side->color);
  }
  for (auto* fills : {&o.alt_rows, &o.alt_cols}) {
    if (*fills) {
      f((*fills)->first_color);
      f((*fills)->next_color);
    }
  }
  for (auto* strokes : {&o.row_strokes, &o.column_strokes}) {
    if (*strokes) {
      f((*strokes)->first_stroke.color);
      f((*strokes)->next_stroke.color);
    }
  }
}

template <typename C, typename F>
void cell_colours(C& cell, F&& f) {
  f(cell.fill);
  for (auto& s : cell.strokes) f(s.color);
}

template <typename I, typename F>
void item_colours(I& item, F&& f) {
  f(item.fill.swatch);
  f(item.stroke.swatch);
  f(item.stroke.gap_swatch);
}

bool is(const std::string& v, std::string_view name) { return v == name; }
bool is(const std::optional<std::string>& v, std::string_view name) { return v && *v == name; }

// Finds out whether a record holds the name; renames in it.
struct Finder {
  std::string_view name;
  bool found = false;
  void operator()(const std::string& v) { found = found || is(v, name); }
  void operator()(const std::optional<std::string>& v) { found = found || is(v, name); }
};

struct Renamer {
  std::string_view old_name;
  std::string_view new_name;
  bool changed = false;
  void operator()(std::string& v) {
    if (v == old_name) {
      v = std::string(new_name);
      changed = true;
    }
  }
  void operator()(std::optional<std::string>& v) {
    if (v) (*this)(*v);
  }
};

bool char_attrs_hold(const attrs::CharAttrs& a, std::string_view name) {
  Finder f{name};
  char_colours(*a, f);
  return f.found;
}

bool para_attrs_hold(const attrs::ParaAttrs& a, std::string_view name) {
  Finder f{name};
  para_colours(*a, f);
  return f.found;
}

// Renames in a copy-on-write attribute set, taking it for writing only when it holds the name.
bool rename_char_attrs(attrs::CharAttrs& a, std::string_view old_name, std::string_view new_name) {
  if (!char_attrs_hold(a, old_name)) return false;
  char_colours(a.edit(), Renamer{old_name, new_name});
  return true;
}

bool rename_para_attrs(attrs::ParaAttrs& a, std::string_view old_name, std::string_view new_name) {
  if (!para_attrs_hold(a, old_name)) return false;
  para_colours(a.edit(), Renamer{old_name, new_name});
  return true;
}

EngineError too_deep() { return bad("swatch.addToSwatches", "story nesting exceeds 32 levels"); }

// Whether a story at `depth`, or anything nested in it, holds the name; the nesting error when the
// walk meets a text past the limit (so the scan finds it whether or not the name is used there).
EngineResult<bool> story_holds(const Story& story, std::string_view name, int depth) {
  if (depth > kMaxStoryDepth) return std::unexpected(too_deep());
  bool found = false;
  for (const CharRun& run : story.chars) found = found || char_attrs_hold(run.over, name);
  for (const ParaFormat& p : story.paras) {
    found = found || para_attrs_hold(p.para, name) || char_attrs_hold(p.chars, name);
  }
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    Finder f{name};
    table_colours(*table, f);
    for (const Cell& cell : table->cells) {
      cell_colours(cell, f);
      const EngineResult<bool> inner = story_holds(cell.text, name, depth + 1);
      if (!inner) return inner;
      found = found || *inner;
    }
    found = found || f.found;
  }
  for (const auto* notes : {&story.notes, &story.endnotes}) {
    for (const Shared<Footnote>& note : *notes) {
      if (!note) continue;
      const EngineResult<bool> inner = story_holds(note->text, name, depth + 1);
      if (!inner) return inner;
      found = found || *inner;
    }
  }
  return found;
}

}  // namespace

EngineResult<bool> rename_in_story(Story& story, std::string_view old_name, std::string_view new_name, int depth) {
  if (depth > kMaxStoryDepth) return std::unexpected(too_deep());
  bool changed = false;
  for (CharRun& run : story.chars) changed = rename_char_attrs(run.over, old_name, new_name) || changed;
  for (ParaFormat& p : story.paras) {
    changed = rename_para_attrs(p.para, old_name, new_name) || changed;
    changed = rename_char_attrs(p.chars, old_name, new_name) || changed;
  }
  for (const auto& [key, table] : story.tables) {
    if (!table) continue;
    // The scan meets every text the rename would, so a nesting error comes before any change to this
    // table; a table without the name is left shared.
    bool holds = false;
    {
      Finder f{old_name};
      table_colours(*table, f);
      for (const Cell& cell : table->cells) {
        cell_colours(cell, f);
        const EngineResult<bool> inner = story_holds(cell.text, old_name, depth + 1);
        if (!inner) return std::unexpected(inner.error());
        holds = holds || *inner;
      }
      holds = holds || f.found;
    }
    if (!holds) continue;
    // The map read goes on holding this entry: edit() copies the map only when another holds it.
    Table& t = make_mut(story.tables.edit().at(key));
    Renamer r{old_name, new_name};
    table_colours(t, r);
    for (Cell& cell : t.cells) {
      cell_colours(cell, r);
      // A cell whose text does not hold the name keeps it shared (most cells of a placed sheet share
      // one empty text).
      const EngineResult<bool> uses = story_holds(cell.text, old_name, depth + 1);
      if (!uses) return std::unexpected(uses.error());
      if (!*uses) continue;
      const EngineResult<bool> inner = rename_in_story(cell.text.mut(), old_name, new_name, depth + 1);
      if (!inner) return inner;
    }
    changed = true;
  }
  for (auto* notes : {&story.notes, &story.endnotes}) {
    for (Shared<Footnote>& note : notes->edit()) {
      if (!note) continue;
      const EngineResult<bool> holds = story_holds(note->text, old_name, depth + 1);
      if (!holds) return holds;
      if (!*holds) continue;
      const EngineResult<bool> inner = rename_in_story(make_mut(note).text, old_name, new_name, depth + 1);
      if (!inner) return inner;
      changed = true;
    }
  }
  if (changed) story.rev = detail::saturating_inc(story.rev);
  return changed;
}

void rename_in(Item& item, std::string_view old_name, std::string_view new_name) {
  // First, bottom up on a work list, the items whose own colours or whose members hold the name; then,
  // top down, only those are taken for writing. A group of any depth costs two passes and no stack.
  std::unordered_set<const Item*> holding;
  {
    struct Frame {
      const Item* item;
      std::size_t next = 0;
      bool holds = false;
    };
    std::vector<Frame> stack{{&item}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const Content::Group* group = top.item->content.group();
      if (group && top.next < group->items.size()) {
        const Item* member = group->items[top.next++].get();
        if (member) stack.push_back({member});
        continue;
      }
      Finder f{old_name};
      item_colours(*top.item, f);
      const bool holds = top.holds || f.found;
      if (holds) holding.insert(top.item);
      stack.pop_back();
      if (holds && !stack.empty()) stack.back().holds = true;
    }
  }
  if (holding.empty()) return;
  std::vector<Item*> work{&item};
  while (!work.empty()) {
    Item* at = work.back();
    work.pop_back();
    item_colours(*at, Renamer{old_name, new_name});
    Content::Group* group = at->content.group();
    if (!group) continue;
    for (Shared<Item>& member : group->items) {
      if (member && holding.contains(member.get())) work.push_back(&make_mut(member));
    }
  }
}

EngineResult<bool> rename_swatch_refs(Document& doc, std::string_view old_name, std::string_view new_name) {
  bool changed = false;
  Renamer r{old_name, new_name};

  // Tint swatches built on the swatch.
  for (Swatch& s : doc.swatches) {
    if (auto* tint = std::get_if<SwatchValue::Tint>(&s.value.value)) r(tint->base);
  }

  // Styles: the set is taken for writing only when a style holds the name.
  const styles::Styles& read = doc.styles_or_default();
  Finder f{old_name};
  for (const styles::CharacterStyle& s : read.character) f.found = f.found || char_attrs_hold(s.chars, old_name);
  for (const styles::ParagraphStyle& s : read.paragraph) {
    f.found = f.found || char_attrs_hold(s.chars, old_name) || para_attrs_hold(s.para, old_name);
  }
  const auto object_style = [](auto& s, auto&& g) {
    if (s.fill) g(s.fill->swatch);
    if (s.stroke) {
      g(s.stroke->swatch);
      g(s.stroke->gap_swatch);
    }
  };
  const auto cell_style = [](auto& s, auto&& g) {
    g(s.fill);
    if (s.stroke) g(s.stroke->color);
    for (auto& e : s.strokes) g(e.color);
  };
  const auto table_style = [](auto& s, auto&& g) {
    if (s.border) g(s.border->color);
    for (auto& e : s.borders) g(e.color);
    if (s.alt_rows) {
      g(s.alt_rows->first_color);
      g(s.alt_rows->next_color);
    }
    for (auto* fills : {&s.row_fills, &s.column_fills}) {
      g(fills->first_color);
      g(fills->next_color);
    }
    for (auto* strokes : {&s.row_strokes, &s.column_strokes}) {
      g(strokes->first_stroke.color);
      g(strokes->next_stroke.color);
    }
  };
  for (const styles::ObjectStyle& s : read.object) object_style(s, f);
  for (const styles::CellStyle& s : read.cell) cell_style(s, f);
  for (const styles::TableStyle& s : read.table) table_style(s, f);
  if (f.found) {
    styles::Styles& set = doc.styles_mut();
    for (styles::CharacterStyle& s : set.character) rename_char_attrs(s.chars, old_name, new_name);
    for (styles::ParagraphStyle& s : set.paragraph) {
      rename_char_attrs(s.chars, old_name, new_name);
      rename_para_attrs(s.para, old_name, new_name);
    }
    for (styles::ObjectStyle& s : set.object) object_style(s, r);
    for (styles::CellStyle& s : set.cell) cell_style(s, r);
    for (styles::TableStyle& s : set.table) table_style(s, r);
    changed = true;
  }

  // Stories, each taken for writing only when it holds the name.
  std::vector<StoryId> ids;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    const EngineResult<bool> holds = story_holds(*story, old_name, 0);
    if (!holds) return holds;
    if (*holds) ids.push_back(id);
  }
  for (const StoryId id : ids) {
    const EngineResult<bool> done = rename_in_story(*doc.story_mut(id), old_name, new_name, 0);
    if (!done) return done;
    changed = changed || *done;
  }

  // Page items of document and parent spreads.
  for (auto* spreads : {&doc.spreads, &doc.parents}) {
    for (Shared<Spread>& spread : *spreads) {
      if (!spread) continue;
      const auto holds = [&](const Shared<Item>& it) {
        bool found = false;
        if (it) {
          it->walk([&](const Item& i) {
            Finder g{old_name};
            item_colours(i, g);
            found = found || g.found;
          });
        }
        return found;
      };
      if (std::none_of(spread->items.begin(), spread->items.end(), holds)) continue;
      for (Shared<Item>& it : make_mut(spread).items) {
        if (holds(it)) rename_in(make_mut(it), old_name, new_name);
      }
      changed = true;
    }
  }
  return changed || r.changed;
}

CheckResult has_text_or_selection(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(std::string("no document open"));
  if (d->selection.text || d->selection.cells || !d->selection.items.empty()) return {};
  return std::unexpected(std::string("nothing selected"));
}

}  // namespace qv::cmd::style
