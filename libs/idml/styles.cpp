// The style definitions of a package as the document's style sets: paragraph, character, cell, table
// and object styles with their based-on chains, plus conditions and numbered lists; and the drop-cap
// clean-up that runs once the stories are read.
//
// IDML names a style by its "Self" id and shows its "Name"; the document knows a style by its name
// only, so every "Self" is mapped to a name before any record is made, and a style may be based on
// one defined after it.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/utf8.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::first_child;

// A style as collected: its "Self" (empty without one) and its element.
struct Collected {
  std::string self;
  const xml::El* el;
};

// The styles of one kind below a root group, groups depth first in document order. Walked with a
// list of its own rather than by recursion: the element tree bounds the depth, the stack does not.
std::vector<Collected> walk(const xml::El& root, std::string_view kind, std::string_view group_kind) {
  std::vector<Collected> out;
  std::vector<std::pair<const xml::El*, std::size_t>> open{{&root, 0}};
  while (!open.empty()) {
    auto& [group, next] = open.back();
    if (next == group->children.size()) {
      open.pop_back();
      continue;
    }
    const xml::El* c = group->children[next++].el();
    if (!c) continue;
    if (c->local() == kind) {
      out.push_back({std::string(c->get("Self").value_or("")), c});
    } else if (c->local() == group_kind) {
      open.emplace_back(c, 0);
    }
  }
  return out;
}

std::vector<Collected> collect(std::span<const xml::El> elements, std::string_view root, std::string_view kind,
                               std::string_view group_kind) {
  std::vector<Collected> out;
  for (const xml::El& el : elements) {
    if (el.local() != root) continue;
    std::vector<Collected> found = walk(el, kind, group_kind);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

std::string name_of(const xml::El& el, names::StyleTable table) {
  return names::style_name_in(table, el.get("Name").value_or(""));
}

// A style list stored by name, with the position of each name kept beside it: stores are then
// constant time however many styles a package defines.
template <typename Style>
class Store {
 public:
  // A style of a name the list has already replaces that one in place; others are appended.
  explicit Store(std::vector<Style>& list) : list_(list) {
    for (std::size_t i = 0; i < list.size(); ++i) at_.try_emplace(list[i].name, i);
  }
  void put(Style style) {
    if (const auto it = at_.find(style.name); it != at_.end()) {
      list_[it->second] = std::move(style);
      return;
    }
    at_.emplace(style.name, list_.size());
    list_.push_back(std::move(style));
  }

 private:
  std::vector<Style>& list_;
  std::unordered_map<std::string, std::size_t> at_;
};

void read_conditions(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Condition") continue;
    const auto self = el.get("Self");
    const auto name = el.get("Name");
    if (!self || !name) continue;
    std::vector<std::uint8_t> rgb;
    detail::for_each_word(el.get("IndicatorColor").value_or(""), [&](std::string_view piece) {
      if (const auto v = xml::read_number(piece)) rgb.push_back(std::uint8_t(std::clamp(*v, 0.0, 255.0)));
    });
    Condition c;
    c.name = std::string(*name);
    c.visible = el.get("Visible") != "false";
    c.color = rgb.size() == 3 ? Rgb8{rgb[0], rgb[1], rgb[2]} : Rgb8{79, 153, 255};
    im.condition_names.insert_or_assign(std::string(*self), c.name);
    im.conditions.push_back(std::move(c));
  }
}

void read_numbered_lists(Importer& im, std::span<const xml::El> elements) {
  std::unordered_set<std::string> seen;
  for (const NumberedList& l : im.numbered_lists) seen.insert(l.name);
  for (const xml::El& el : elements) {
    if (el.local() != "NumberingList") continue;
    const auto name = el.get("Name");
    if (!name || name->empty() || name->starts_with("$ID/")) continue;
    if (!seen.insert(std::string(*name)).second) continue;
    im.numbered_lists.push_back({std::string(*name), el.get("ContinueNumbersAcrossStories") == "true"});
  }
}

// "BasedOn" through a kind's reference, none when missing or when it names the style itself.
template <typename Ref>
std::optional<std::string> based_on_other(const xml::El& el, const std::string& own, std::string fallback, Ref&& ref) {
  const auto v = el.prop("BasedOn");
  std::string name = v ? ref(*v) : std::move(fallback);
  if (name == own) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::string> Importer::based_on(const xml::El& style, bool paragraph) const {
  const auto v = style.prop("BasedOn");
  if (!v) return std::nullopt;
  const std::string_view ref = utf8::trim_white_space(*v);
  if (paragraph) return para_style_ref(ref);
  std::string name = char_style_ref(ref);
  if (name == styles::no_character_style) return std::nullopt;
  return name;
}

namespace {

void read_paragraph_styles(Importer& im, const std::vector<Collected>& found) {
  Store<styles::ParagraphStyle> store(im.styles.paragraph);
  for (const Collected& c : found) {
    styles::ParagraphStyle s;
    s.name = name_of(*c.el, names::kParagraphStyles);
    if (s.name != styles::no_paragraph_style) s.based_on = im.based_on(*c.el, true);
    if (const auto next = c.el->get("NextStyle")) {
      if (std::string n = im.para_style_ref(*next); n != s.name) s.next_style = std::move(n);
    }
    s.para = im.para_attrs(*c.el);
    s.chars = im.char_attrs(*c.el);
    store.put(std::move(s));
  }
}

void read_character_styles(Importer& im, const std::vector<Collected>& found) {
  Store<styles::CharacterStyle> store(im.styles.character);
  for (const Collected& c : found) {
    styles::CharacterStyle s;
    s.name = name_of(*c.el, names::kCharacterStyles);
    if (s.name != styles::no_character_style) s.based_on = im.based_on(*c.el, false);
    s.chars = im.char_attrs(*c.el);
    store.put(std::move(s));
  }
}

void read_cell_styles(Importer& im, const std::vector<Collected>& found) {
  Store<styles::CellStyle> store(im.styles.cell);
  for (const Collected& c : found) {
    const xml::El& el = *c.el;
    styles::CellStyle s;
    s.name = name_of(el, names::kCellStyles);
    s.based_on = based_on_other(el, s.name, std::string(styles::no_cell_style),
                                [&](std::string_view ref) { return im.cell_style_ref(ref); });
    if (const auto v = el.prop("FillColor")) s.fill = im.swatch_ref(*v);
    if (const auto v = el.num("FillTint")) s.fill_tint = import::tint_in(*v);
    static constexpr std::string_view kInsets[] = {"TopInset", "LeftInset", "BottomInset", "RightInset"};
    std::array<std::optional<double>, 4> insets;
    for (std::size_t k = 0; k < 4; ++k) {
      if (const auto v = el.num(kInsets[k])) insets[k] = std::max(*v, 0.0);
    }
    if (std::all_of(insets.begin(), insets.end(), [](const auto& v) { return v.has_value(); })) {
      s.insets = std::array<double, 4>{*insets[0], *insets[1], *insets[2], *insets[3]};
    } else {
      s.inset_overrides = insets;
    }
    if (const auto v = el.get("VerticalJustification")) {
      s.vj = *v == "CenterAlign"    ? VerticalJustification::center
             : *v == "BottomAlign"  ? VerticalJustification::bottom
             : *v == "JustifyAlign" ? VerticalJustification::justify
                                    : VerticalJustification::top;
    }
    im.cell_style_strokes(el, s);
    if (const auto v = el.get("AppliedParagraphStyle")) {
      if (std::string p = im.para_style_ref(*v); p != styles::no_paragraph_style) s.paragraph_style = std::move(p);
    }
    store.put(std::move(s));
  }
}

std::optional<std::string> region(Importer& im, const xml::El& el, std::string_view name) {
  const auto v = el.get(name);
  if (!v) return std::nullopt;
  return *v == "n" ? std::string(styles::no_cell_style) : im.cell_style_ref(*v);
}

void read_table_styles(Importer& im, const std::vector<Collected>& found) {
  Store<styles::TableStyle> store(im.styles.table);
  for (const Collected& c : found) {
    const xml::El& el = *c.el;
    styles::TableStyle s;
    s.name = name_of(el, names::kTableStyles);
    s.based_on = based_on_other(el, s.name, "[No table style]",
                                [&](std::string_view ref) { return im.table_style_ref(ref); });
    s.header = region(im, el, "HeaderRegionCellStyle");
    s.body = region(im, el, "BodyRegionCellStyle");
    s.footer = region(im, el, "FooterRegionCellStyle");
    s.left_column = region(im, el, "LeftColumnRegionCellStyle");
    s.right_column = region(im, el, "RightColumnRegionCellStyle");
    s.header_same_as_body = el.boolean("HeaderRegionSameAsBodyRegion");
    s.footer_same_as_body = el.boolean("FooterRegionSameAsBodyRegion");
    s.left_column_same_as_body = el.boolean("LeftColumnRegionSameAsBodyRegion");
    s.right_column_same_as_body = el.boolean("RightColumnRegionSameAsBodyRegion");
    im.table_style_strokes(el, s);
    s.space_before = el.num("SpaceBefore");
    s.space_after = el.num("SpaceAfter");
    store.put(std::move(s));
  }
}

void read_object_styles(Importer& im, const std::vector<Collected>& found) {
  Store<styles::ObjectStyle> store(im.styles.object);
  for (const Collected& c : found) {
    const xml::El& el = *c.el;
    styles::ObjectStyle s;
    s.name = name_of(el, names::kObjectStyles);
    if (const auto v = el.prop("BasedOn")) {
      std::string b = im.object_style_ref(*v);
      if (b != styles::no_object_style && b != s.name) s.based_on = std::move(b);
    }
    // A section applies when its switch is on, or when the switch is missing and the section's
    // attribute is there.
    const auto enabled = [&](std::string_view flag, std::string_view attr) {
      const auto v = el.get(flag);
      return v ? *v == "true" : el.get(attr).has_value();
    };
    if (enabled("EnableFill", "FillColor")) {
      Fill f;
      f.swatch = el.get("FillColor") ? im.swatch_ref(*el.get("FillColor")) : std::string(swatch::kNone);
      f.tint = import::tint_in(el.num("FillTint").value_or(100));
      s.fill = std::move(f);
    }
    if (enabled("EnableStroke", "StrokeColor")) s.stroke = im.stroke_from(el.attrs);
    if (enabled("EnableParagraphStyle", "AppliedParagraphStyle")) {
      if (const auto v = el.get("AppliedParagraphStyle")) s.paragraph_style = im.para_style_ref(*v);
    }
    if (el.get("EnableTextFrameGeneralOptions") == "true") {
      if (const xml::El* pref = first_child(el, "TextFramePreference")) {
        Prefs prefs;
        prefs.list.push_back(pref);
        TextFrameOptions options = import::text_frame_options(prefs);
        if (const auto color = pref->prop("ColumnRuleStrokeColor"))
          options.column_rule_color = im.swatch_ref(utf8::trim_white_space(*color));
        s.text_frame = std::move(options);
      }
    }
    store.put(std::move(s));
  }
}

// "Self" to name for every collected style of a kind.
void map_names(std::unordered_map<std::string, std::string>& map, const std::vector<Collected>& found,
               names::StyleTable table) {
  for (const Collected& c : found) map.insert_or_assign(c.self, name_of(*c.el, table));
}

}  // namespace

void Importer::styles_of(std::span<const xml::El> elements) {
  read_conditions(*this, elements);
  read_numbered_lists(*this, elements);
  const auto paragraph = collect(elements, "RootParagraphStyleGroup", "ParagraphStyle", "ParagraphStyleGroup");
  const auto character = collect(elements, "RootCharacterStyleGroup", "CharacterStyle", "CharacterStyleGroup");
  const auto cell = collect(elements, "RootCellStyleGroup", "CellStyle", "CellStyleGroup");
  const auto table = collect(elements, "RootTableStyleGroup", "TableStyle", "TableStyleGroup");
  const auto object = collect(elements, "RootObjectStyleGroup", "ObjectStyle", "ObjectStyleGroup");

  map_names(para_style_names, paragraph, names::kParagraphStyles);
  map_names(char_style_names, character, names::kCharacterStyles);
  map_names(object_style_names, object, names::kObjectStyles);
  for (const Collected& c : object) object_style_els.insert_or_assign(c.self, *c.el);

  read_paragraph_styles(*this, paragraph);
  read_character_styles(*this, character);
  map_names(cell_style_names, cell, names::kCellStyles);
  map_names(table_style_names, table, names::kTableStyles);
  read_cell_styles(*this, cell);
  read_table_styles(*this, table);
  read_object_styles(*this, object);
}

// ---- Drop-cap clean-up

namespace {

// Whether paragraph styles inherit a drop-cap character style, each style's answer kept: every style
// a walk passes through has the answer the walk ends with, so each style is walked over once however
// many styles and paragraphs ask.
class DropCapInheritance {
 public:
  explicit DropCapInheritance(const styles::Styles& styles) : styles_(styles) {}

  bool operator()(const std::string& name) {
    std::vector<std::string> path;
    std::unordered_set<std::string> seen;
    bool result = false;
    std::string current = name;
    while (true) {
      if (const auto it = known_.find(current); it != known_.end()) {
        result = it->second;
        break;
      }
      const styles::ParagraphStyle* s = styles_.para(current);
      if (!s || !seen.insert(current).second) break;
      path.push_back(current);
      if (const auto& cap = s->para->drop_cap_style) {
        result = !cap->empty() && *cap != "[None]";
        break;
      }
      if (s->para->nested_styles || !s->based_on) break;
      current = *s->based_on;
    }
    for (std::string& p : path) known_.insert_or_assign(std::move(p), result);
    return result;
  }

 private:
  const styles::Styles& styles_;
  std::unordered_map<std::string, bool> known_;
};

}  // namespace

namespace import {

bool inherits_drop_cap_style(const styles::Styles& styles, const std::optional<std::string>& name) {
  return name && DropCapInheritance(styles)(*name);
}

void clear_story_drop_cap_styles(const styles::Styles& styles, std::map<StoryId, Story>& stories) {
  DropCapInheritance inherits(styles);
  for (auto& [id, story] : stories) {
    story.for_each_text_mut([&](ParaFormat& p) {
      if (p.para->nested_styles && !p.para->drop_cap_style && inherits(p.style.str()))
        p.para.edit().drop_cap_style = std::string("[None]");
    });
  }
}

}  // namespace import

void Importer::clear_inherited_drop_cap_styles() {
  DropCapInheritance inherits(styles);
  std::unordered_set<std::string> clear;
  for (const styles::ParagraphStyle& s : styles.paragraph) {
    if (s.para->nested_styles && !s.para->drop_cap_style && s.based_on && inherits(*s.based_on)) clear.insert(s.name);
  }
  for (styles::ParagraphStyle& s : styles.paragraph) {
    if (clear.contains(s.name)) s.para.edit().drop_cap_style = std::string("[None]");
  }
}

}  // namespace qv::idml
