// The Styles part: every character, paragraph, cell, table and object style by name and parent,
// style names holding "/" filed into nested style groups, the numbered lists and the table of
// contents style.
#include <algorithm>
#include <unordered_map>

#include "doc/attrs/styles.hpp"
#include "doc/limits.hpp"
#include "doc/tables/styles.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;

// The style-group tree of one style kind while its styles are written.
struct StyleGroup {
  // Styles filed directly at this level, in insertion order; emit moves them out.
  std::vector<xml::El> styles;
  // The subgroups in order of first use, with their names at the same index (a vector of the struct
  // itself may hold the incomplete type; a pair of it may not).
  std::vector<std::string> group_names;
  // Grows in step with group_names, so index i means the same group in both; emit relies on that.
  std::vector<StyleGroup> groups;
  std::unordered_map<std::string, std::size_t> by_name;  // index into `groups`

  // Files `el` under the groups its document name gives: every piece before the last "/" is a group;
  // a name starting with "[" is never split. Groups nest at most MAX_NESTING deep (the writer and
  // readers recurse per level); the rest of a longer name stays unsplit in the deepest group.
  void insert(std::string_view name, xml::El el) {
    // Walks down from this node, making groups as needed. A style named "A/B/C" ends up in group B
    // inside group A, while the element itself keeps whatever name the caller set on it.
    StyleGroup* at = this;
    if (name.empty() || name.front() != '[') {
      std::size_t start = 0;
      int depth = 0;
      // The depth test comes first, so at the limit no further slash is looked for and the style
      // is filed where the walk stands.
      for (std::size_t slash; depth < limits::MAX_NESTING && (slash = name.find('/', start)) != std::string_view::npos;
           start = slash + 1, ++depth) {
        std::string piece(name.substr(start, slash - start));
        // The index offered is the current size, which is the slot emplace_back fills below if the
        // name is new. For a known name try_emplace leaves the stored index alone, so styles
        // sharing a prefix share one group.
        const auto [found, fresh] = at->by_name.try_emplace(piece, at->groups.size());
        if (fresh) {
          at->group_names.push_back(std::move(piece));
          at->groups.emplace_back();
        }
        // Taken afresh after the possible emplace_back, since growth may move the groups of this
        // level. The node being left sits in its own parent's vector, which this step does not
        // touch, so the pointer stays valid on the way down.
        at = &at->groups[found->second];
      }
    }
    at->styles.push_back(std::move(el));
  }

  // Moves the styles and then the group elements into `parent`. Depth is bounded by insert.
  void emit(xml::El& parent, std::string_view kind, const std::string& path) {
    // Moves the elements out, so a tree can be emitted only once, after the last insert. Styles
    // come before subgroups at every level.
    for (xml::El& s : styles) parent.children.push_back(xml::Node{std::move(s)});
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::string& name = group_names[i];
      StyleGroup& group = groups[i];
      // The Self id is built from the whole path joined with ":", while Name holds just the last
      // piece. Group B inside A has the path "A:B" and the name "B", so two groups called B under
      // different parents get different paths.
      const std::string full = path.empty() ? name : path + ":" + name;
      xml::El el{std::string(kind)};
      el.set("Self", std::string(kind) + "/" + escape_self(full));
      el.set("Name", name);
      // The group is filled before it is moved into the parent; after the move el no longer holds
      // the element.
      group.emit(el, kind, full);
      parent.children.push_back(xml::Node{std::move(el)});
    }
  }
};

// The based-on property: the root's IDML name as a string when the parent is the default, else the
// parent's Self id.
xml::El based_on_prop(std::string_view kind, names::StyleTable table, const std::optional<std::string>& based_on,
                      std::string_view fallback, std::string_view root) {
  // A missing parent and one that names the fallback explicitly are treated alike: both give the
  // string form with the root's IDML name. Any other parent gives an object reference, whose id
  // must come from the same style_self call that writes the parent's own Self.
  const std::string parent = based_on ? *based_on : std::string(fallback);
  if (parent == fallback) return typed_prop("BasedOn", "string", root);
  return typed_prop("BasedOn", "object", names::style_self(kind, table, parent));
}

// The defaults as a sparse set, as the root paragraph style carries them: every attribute set to its
// default, except those whose default is no value at all (automatic aki and line weights, numbering
// that continues), which IDML leaves to its own defaults.
template <typename Props, typename Fields>
attrs::AttrSet<Fields> valued_defaults() {
  const Props defaults;
  const Props* sets[] = {&defaults};
  attrs::AttrSet<Fields> set = Props::common(sets);
  Fields& f = set.edit();
  // Fields are optionals, where an empty one means the attribute is not set. For attributes whose
  // value is itself optional there are two levels: set, and set to no value. The second case is
  // reset to not set, so that nothing is carried for it. The compile-time test is needed because
  // plain values have no has_value to ask.
  Fields::for_each_attr([&](auto a) {
    auto& field = f.*decltype(a)::sparse;
    if constexpr (attrs::is_optional_v<typename std::decay_t<decltype(field)>::value_type>) {
      if (field && !field->has_value()) field.reset();
    }
  });
  return set;
}

std::string para_self(std::string_view name) { return names::style_self("ParagraphStyle", names::kParagraphStyles, name); }

// The caret introduces a code in the written separator, so a literal one is doubled and a tab
// becomes "^t": a separator of caret then tab comes out as "^^^t". Going byte by byte is fine for
// UTF-8, since neither character can occur inside a multi-byte sequence.
std::string toc_separator_out(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '^') out += "^^";
    else if (c == '\t') out += "^t";
    else out += c;
  }
  return out;
}

}  // namespace

// Takes fresh ids from the shared counter as it goes, so a second call gives different Self values
// for the root groups and contents entries. Swatch names are resolved through sw, so
// assign_swatch_ids must run first.
std::string Ex::styles_part() {
  const styles::Styles& st = doc.styles_or_default();
  xml::El root = pkg_root("Styles");

  StyleGroup chars;
  for (const styles::CharacterStyle& s : st.character) {
    xml::El el("CharacterStyle");
    el.set("Self", names::style_self("CharacterStyle", names::kCharacterStyles, s.name));
    el.set("Imported", false);
    el.set("Name", names::style_name_out(names::kCharacterStyles, s.name));
    std::vector<xml::El> props;
    // The root character style gets neither a parent nor attributes; basing it on the fallback
    // would make it its own parent.
    if (s.name != "[None]") {
      props.push_back(based_on_prop("CharacterStyle", names::kCharacterStyles, s.based_on, "[None]", "$ID/[No character style]"));
      char_attrs(el, props, s.chars);
    }
    chars.insert(s.name, with_props(std::move(el), std::move(props)));
  }
  // The root group has a counter id, unlike the nested groups, whose ids come from their path. The
  // empty path passed to emit makes top-level group paths start without a leading ":".
  xml::El char_root("RootCharacterStyleGroup");
  char_root.set("Self", uid(take_id()));
  chars.emit(char_root, "CharacterStyleGroup", {});
  root.children.push_back(xml::Node{std::move(char_root)});

  StyleGroup paras;
  for (const styles::ParagraphStyle& s : st.paragraph) {
    xml::El el("ParagraphStyle");
    el.set("Self", para_self(s.name));
    el.set("Name", names::style_name_out(names::kParagraphStyles, s.name));
    el.set("Imported", false);
    std::vector<xml::El> props;
    if (s.name != "[No Paragraph Style]") {
      // A style that names no successor is written as its own successor, so the attribute is there
      // for every style but the root.
      el.set("NextStyle", para_self(s.next_style ? *s.next_style : s.name));
      props.push_back(based_on_prop("ParagraphStyle", names::kParagraphStyles, s.based_on, "[No Paragraph Style]",
                                    "$ID/[No paragraph style]"));
      para_attrs(el, props, s.para, s.based_on ? std::string_view(*s.based_on) : styles::no_paragraph_style);
      char_attrs(el, props, s.chars);
    } else {
      // The root style carries the whole default formatting, its own settings over it, so that a
      // reader starting from other defaults still sees the document's.
      attrs::ParaAttrs para_set = valued_defaults<attrs::ParaProps, attrs::ParaAttrFields>();
      // The merge order matters: the defaults go in first and the style's own settings are laid
      // over them. Swapped, the defaults would override what the document sets.
      para_set.merge(s.para);
      attrs::CharAttrs char_set = valued_defaults<attrs::CharProps, attrs::CharAttrFields>();
      char_set.merge(s.chars);
      para_attrs(el, props, para_set, std::nullopt);
      char_attrs(el, props, char_set);
    }
    paras.insert(s.name, with_props(std::move(el), std::move(props)));
  }
  xml::El para_root("RootParagraphStyleGroup");
  para_root.set("Self", uid(take_id()));
  paras.emit(para_root, "ParagraphStyleGroup", {});
  root.children.push_back(xml::Node{std::move(para_root)});

  // Cell styles are placed directly under this root, without a StyleGroup, so a "/" in their names
  // makes no groups.
  xml::El cell_root("RootCellStyleGroup");
  cell_root.set("Self", uid(take_id()));
  cell_root.children.push_back(xml::Node{xml::El("CellStyle")
                                             .attr("Self", "CellStyle/$ID/[None]")
                                             .attr("AppliedParagraphStyle", "ParagraphStyle/$ID/[No paragraph style]")
                                             .attr("Name", "$ID/[None]")});
  static constexpr std::string_view kInsets[] = {"TopInset", "LeftInset", "BottomInset", "RightInset"};
  for (const styles::CellStyle& s : st.cell) {
    // The root cell style has already been written by hand above, so the document's own is passed
    // over to keep its Self id from appearing twice.
    if (s.name == "[None]") continue;
    xml::El el("CellStyle");
    el.set("Self", names::style_self("CellStyle", names::kCellStyles, s.name));
    el.set("Name", names::style_name_out(names::kCellStyles, s.name));
    if (s.fill) el.set("FillColor", sw(*s.fill));
    // Tints are held as fractions and written as percentages: 0.5 becomes 50. The same scaling is
    // used for the row fills and object fills below.
    if (s.fill_tint) el.set("FillTint", num(double(*s.fill_tint) * 100));
    if (s.insets) {
      for (std::size_t k = 0; k < 4; ++k) el.set(kInsets[k], num((*s.insets)[k]));
      for (std::size_t k = 0; k < 4; ++k) {
        if (s.inset_overrides[k]) el.set(kInsets[k], num(*s.inset_overrides[k]));
      }
    }
    if (s.vj) el.set("VerticalJustification", vertical_justification_name(*s.vj));
    static constexpr std::string_view kEdges[] = {"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
    if (s.stroke) {
      for (std::string_view edge : kEdges) cell_stroke_attrs(el, edge, *s.stroke);
    }
    // Position k in s.strokes goes with name k in kEdges, so the order top, left, bottom, right
    // must be kept in both. These per-edge settings are applied after the stroke shared by all
    // four edges.
    for (std::size_t k = 0; k < 4; ++k) partial_cell_stroke_attrs(el, kEdges[k], s.strokes[k]);
    if (s.paragraph_style) el.set("AppliedParagraphStyle", para_self(*s.paragraph_style));
    std::vector<xml::El> props;
    props.push_back(based_on_prop("CellStyle", names::kCellStyles, s.based_on, "[None]", "$ID/[None]"));
    cell_root.children.push_back(xml::Node{with_props(std::move(el), std::move(props))});
  }
  root.children.push_back(xml::Node{std::move(cell_root)});

  xml::El table_root("RootTableStyleGroup");
  table_root.set("Self", uid(take_id()));
  // The two built-in table styles are written here only if the document has none of that name;
  // otherwise the loop over st.table writes them. Either way other styles can refer to them.
  auto has_table = [&](std::string_view name) {
    return std::any_of(st.table.begin(), st.table.end(), [&](const styles::TableStyle& t) { return t.name == name; });
  };
  if (!has_table("[No table style]"))
    table_root.children.push_back(
        xml::Node{xml::El("TableStyle").attr("Self", "TableStyle/$ID/[No table style]").attr("Name", "$ID/[No table style]")});
  if (!has_table("[Basic Table]")) {
    std::vector<xml::El> props;
    props.push_back(typed_prop("BasedOn", "string", "$ID/[No table style]"));
    table_root.children.push_back(xml::Node{with_props(
        xml::El("TableStyle").attr("Self", "TableStyle/$ID/[Basic Table]").attr("Name", "$ID/[Basic Table]"), std::move(props))});
  }
  for (const styles::TableStyle& s : st.table) {
    xml::El el("TableStyle");
    el.set("Self", names::style_self("TableStyle", names::kTableStyles, s.name));
    el.set("Name", names::style_name_out(names::kTableStyles, s.name));
    const std::pair<std::string_view, const std::optional<std::string>*> regions[] = {
        {"HeaderRegionCellStyle", &s.header},         {"BodyRegionCellStyle", &s.body},
        {"FooterRegionCellStyle", &s.footer},         {"LeftColumnRegionCellStyle", &s.left_column},
        {"RightColumnRegionCellStyle", &s.right_column}};
    for (const auto& [attr, value] : regions) {
      // The first dereference reaches the optional and tests whether it is set; the second reads
      // the name. Regions without a cell style get no attribute.
      if (*value) el.set(attr, names::style_self("CellStyle", names::kCellStyles, **value));
    }
    const std::pair<std::string_view, const std::optional<bool>*> same[] = {
        {"HeaderRegionSameAsBodyRegion", &s.header_same_as_body},
        {"FooterRegionSameAsBodyRegion", &s.footer_same_as_body},
        {"LeftColumnRegionSameAsBodyRegion", &s.left_column_same_as_body},
        {"RightColumnRegionSameAsBodyRegion", &s.right_column_same_as_body}};
    for (const auto& [attr, value] : same) {
      // The test is for presence, not truth: a flag set to false is still written as false, and
      // only an unset one is left out.
      if (*value) el.set(attr, **value);
    }
    static constexpr std::string_view kBorders[] = {"TopBorder", "LeftBorder", "BottomBorder", "RightBorder"};
    if (s.border) {
      for (std::string_view side : kBorders) cell_stroke_attrs(el, side, *s.border);
    }
    // As with cell edges, the shared border goes first and the per-side settings follow, matched
    // to kBorders by index.
    for (std::size_t k = 0; k < 4; ++k) partial_cell_stroke_attrs(el, kBorders[k], s.borders[k]);
    if (const auto& alt = s.alt_rows) {
      el.set("StartRowFillColor", sw(alt->first_color));
      el.set("StartRowFillCount", alt->first);
      el.set("StartRowFillTint", num(double(alt->first_tint) * 100));
      el.set("EndRowFillColor", sw(alt->next_color));
      el.set("EndRowFillCount", alt->next);
      el.set("EndRowFillTint", num(double(alt->next_tint) * 100));
    }
    partial_alt_fill_attrs(el, "Row", s.row_fills);
    partial_alt_fill_attrs(el, "Column", s.column_fills);
    partial_alt_stroke_attrs(el, "Row", s.row_strokes);
    partial_alt_stroke_attrs(el, "Column", s.column_strokes);
    if (s.space_before) el.set("SpaceBefore", num(*s.space_before));
    if (s.space_after) el.set("SpaceAfter", num(*s.space_after));
    std::vector<xml::El> props;
    // The root table style gets no BasedOn property, as it would otherwise name itself as parent.
    if (s.name != "[No table style]")
      props.push_back(based_on_prop("TableStyle", names::kTableStyles, s.based_on, "[No table style]", "$ID/[No table style]"));
    table_root.children.push_back(xml::Node{with_props(std::move(el), std::move(props))});
  }
  root.children.push_back(xml::Node{std::move(table_root)});

  // The id uses the escaped list name, while Name keeps the plain text.
  for (const NumberedList& list : doc.settings.lists) {
    root.children.push_back(xml::Node{xml::El("NumberingList")
                                          .attr("Self", "NumberingList/" + escape_self(list.name))
                                          .attr("Name", list.name)
                                          .attr("ContinueNumbersAcrossStories", list.continue_across_stories)
                                          .attr("ContinueNumbersAcrossDocuments", false)});
  }

  // Holds pointers rather than copies, into both the document's styles and the local defaults
  // below. Neither vector may change, and defaults must stay alive, until the loop over objects is
  // done.
  std::vector<const styles::ObjectStyle*> objects;
  for (const styles::ObjectStyle& s : st.object) objects.push_back(&s);
  const styles::Styles defaults;
  for (const styles::ObjectStyle& d : defaults.object) {
    // Default object styles are added by name only where the document lacks them, so a document
    // style replaces the default of the same name and its Self is written once.
    if (std::none_of(st.object.begin(), st.object.end(), [&](const styles::ObjectStyle& s) { return s.name == d.name; }))
      objects.push_back(&d);
  }
  StyleGroup object_groups;
  for (const styles::ObjectStyle* s : objects) {
    xml::El el("ObjectStyle");
    el.set("Self", names::style_self("ObjectStyle", names::kObjectStyles, s->name));
    el.set("Name", names::style_name_out(names::kObjectStyles, s->name));
    // The Enable flags are written for every style, true or false, from whether the matching
    // setting is present. A style with only a fill says true for EnableFill and false for the
    // other three.
    el.set("EnableFill", s->fill.has_value());
    el.set("EnableStroke", s->stroke.has_value());
    el.set("EnableParagraphStyle", s->paragraph_style.has_value());
    el.set("EnableTextFrameGeneralOptions", s->text_frame.has_value());
    if (s->fill) {
      el.set("FillColor", sw(s->fill->swatch));
      el.set("FillTint", num(double(s->fill->tint) * 100));
    }
    if (s->stroke) stroke_attrs(el, *s->stroke);
    if (s->paragraph_style) el.set("AppliedParagraphStyle", para_self(*s->paragraph_style));
    std::vector<xml::El> props;
    if (s->name != "[None]") props.push_back(based_on_prop("ObjectStyle", names::kObjectStyles, s->based_on, "[None]", "$ID/[None]"));
    el = with_props(std::move(el), std::move(props));
    // Appended after with_props, so the preference element follows Properties. The column rule
    // colour is passed as a resolved swatch id beside the preferences.
    if (s->text_frame) el.children.push_back(xml::Node{text_frame_pref(*s->text_frame, sw(s->text_frame->column_rule_color))});
    object_groups.insert(s->name, std::move(el));
  }
  xml::El object_root("RootObjectStyleGroup");
  object_root.set("Self", uid(take_id()));
  object_groups.emit(object_root, "ObjectStyleGroup", {});
  root.children.push_back(xml::Node{std::move(object_root)});

  // Written only if the contents story is among the document's stories. story_part refers to this
  // style by the same literal id, so the two strings must be changed together.
  if (doc.toc && doc.stories.find(doc.toc->story) != doc.stories.end()) {
    const Toc& toc = *doc.toc;
    xml::El el("TOCStyle");
    el.set("Self", "TOCStyle/Table of Contents");
    el.set("Name", "Table of Contents");
    el.set("Title", toc.title);
    el.set("TitleStyle", para_self(toc.title_style ? *toc.title_style : std::string("TOC Title")));
    for (std::string_view flag : {"RunIn", "IncludeHidden", "IncludeBookDocuments", "CreatePdfBookmarks"}) el.set(flag, false);
    for (const TocEntry& e : toc.entries) {
      // Stays in force when page numbers are off for the whole table, whatever the entry asks, and
      // when the entry itself is neither before nor after.
      std::string_view position = "NoPageNumber";
      if (toc.page_numbers && e.page_number == TocPageNumber::after) position = "AfterEntry";
      if (toc.page_numbers && e.page_number == TocPageNumber::before) position = "BeforeEntry";
      // Unset entry fields get fallbacks: an entry at level 2 without its own style is formatted
      // with "TOC Level 2", and a missing separator becomes a tab, written as "^t".
      el.children.push_back(xml::Node{
          xml::El("TOCStyleEntry")
              .attr("Self", uid(take_id()))
              .attr("Name", names::style_name_out(names::kParagraphStyles, e.style))
              .attr("FormatStyle", para_self(e.entry_style ? *e.entry_style : "TOC Level " + std::to_string(e.level)))
              .attr("Level", static_cast<unsigned>(e.level))
              .attr("PageNumberPosition", position)
              .attr("Separator", toc_separator_out(e.separator ? *e.separator : std::string("\t")))
              .attr("Sort", false)});
    }
    root.children.push_back(xml::Node{std::move(el)});
  }
  return part_text(root);
}

}  // namespace qv::idml::out
