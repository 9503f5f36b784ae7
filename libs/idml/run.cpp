// The import run: the passes over the merged element list, in the order every later pass relies on
// (styles before the stories that name them, stories before the frames that show them, every page
// before the sections that start on one, every frame before the threads).
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "doc/tables/table.hpp"
#include "idml/detail/attr_read.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::not_false;
using detail::only_true;
using detail::trimmed_prop;

// The largest std::uint32_t, which a double holds exactly. count_of clamps to it before its cast,
// because converting a double outside the target type's range is undefined behaviour.
constexpr double kMaxCount = 4294967295.0;

// A count read from a number: below `min` gives `min`, past 2^32 - 1 saturates there, fractions drop.
std::uint32_t count_of(double v, double min) { return static_cast<std::uint32_t>(std::clamp(v, min, kMaxCount)); }

// A size or distance that must be positive: only a finite value above 0 replaces `to`.
void positive_into(double& to, std::optional<double> v) {
  if (v && *v > 0) to = *v;
}

// Unlike positive_into, this lets zero and negative values through, so a file can set a bleed or a
// grid start back to 0. A missing value leaves `to` as it was.
void num_into(double& to, std::optional<double> v) {
  if (v) to = *v;
}

// The fallback stands in for a missing attribute, not for an empty one: a layer with Name="" keeps
// the empty name, while one without Name is called "Layer". The result is a copy, so it does not
// depend on the element's lifetime.
std::string attr_or(const xml::El& el, std::string_view name, std::string_view fallback = {}) {
  return std::string(el.get(name).value_or(fallback));
}

// Clamps before the cast, since an out-of-range double to int16 conversion is undefined. A missing
// attribute gives 0, 40000 gives 32767 and -1.5 drops its fraction to give -1.
std::int16_t short_of(const xml::El& el, std::string_view name) {
  return static_cast<std::int16_t>(std::clamp(el.num(name).value_or(0), -32768.0, 32767.0));
}

// A composite font's percentages as the factors the document keeps (100 is 1); a factor must stay
// above 0, so anything else keeps the entry's default.
void factor_into(double& to, std::optional<double> percent) {
  if (percent && *percent > 0) to = *percent / 100;
}

void grid_preference(DocSettings& s, const xml::El& el) {
  num_into(s.baseline_grid.start, el.num("BaselineStart"));
  positive_into(s.baseline_grid.increment, el.num("BaselineDivision"));
  // The file holds a percentage and the settings a factor, so 75 is stored as 0.75.
  if (const auto v = el.num("BaselineViewThreshold")) s.baseline_grid.view_threshold = *v / 100;
  // Whatever value contains "Margin" measures the grid from the top margin, and other values
  // measure it from the top of the page. A missing attribute keeps the current setting.
  if (const auto v = el.get("BaselineGridRelativeOption"))
    s.baseline_grid.relative_to = v->find("Margin") != std::string_view::npos ? GridRelative::topMargin : GridRelative::topOfPage;
  positive_into(s.grid.horizontal, el.num("HorizontalGridlineDivision"));
  positive_into(s.grid.vertical, el.num("VerticalGridlineDivision"));
  // The minimum of 1 turns a 0 or a negative number into one subdivision, so a count read here
  // cannot be zero.
  if (const auto v = el.num("HorizontalGridSubdivision")) s.grid.subdivisions = count_of(*v, 1);
  if (const auto v = el.boolean("GridsInBack")) s.grid.in_back = *v;
}

// Page size and facing pages set here are read again by Importer::spread, for pages without usable
// bounds and for choosing each page's side. Most settings change when their attribute is present;
// overprint_black is assigned on every call through not_false.
void document_preference(DocSettings& s, const xml::El& el) {
  s.overprint_black = not_false(el, "OverprintBlack");
  positive_into(s.page_width, el.num("PageWidth"));
  positive_into(s.page_height, el.num("PageHeight"));
  if (const auto v = el.boolean("FacingPages")) s.facing_pages = *v;
  if (const auto v = el.get("PageBinding")) s.right_to_left_binding = *v == "RightToLeft";
  num_into(s.bleed.top, el.num("DocumentBleedTopOffset"));
  num_into(s.bleed.bottom, el.num("DocumentBleedBottomOffset"));
  num_into(s.bleed.inside, el.num("DocumentBleedInsideOrLeftOffset"));
  num_into(s.bleed.outside, el.num("DocumentBleedOutsideOrRightOffset"));
  num_into(s.slug.top, el.num("SlugTopOffset"));
  num_into(s.slug.bottom, el.num("SlugBottomOffset"));
  num_into(s.slug.inside, el.num("SlugInsideOrLeftOffset"));
  num_into(s.slug.outside, el.num("SlugRightOrOutsideOffset"));
  // An intent that is present but is neither web nor mobile is read as print.
  if (const auto v = el.get("Intent")) s.intent = *v == "WebIntent" ? Intent::web : *v == "MobileIntent" ? Intent::mobile : Intent::print;
  if (const auto v = el.boolean("CreatePrimaryTextFrame")) s.primary_text_frame = *v;
}

// Walks the elements once in order, so when a kind occurs twice the later element overwrites the
// values it carries.
void read_preferences(Importer& im, std::span<const xml::El> elements) {
  DocSettings& s = im.settings;
  for (const xml::El& el : elements) {
    const std::string_view kind = el.local();
    if (kind == "GridPreference") {
      grid_preference(s, el);
    } else if (kind == "ViewPreference") {
      if (const auto v = el.get("HorizontalMeasurementUnits")) s.horizontal_units = names::unit_in(*v);
      if (const auto v = el.get("VerticalMeasurementUnits")) s.vertical_units = names::unit_in(*v);
      num_into(s.keyboard_increment, el.num("CursorKeyIncrement"));
    } else if (kind == "TextPreference") {
      num_into(s.advanced_type.superscript_size, el.num("SuperscriptSize"));
      num_into(s.advanced_type.superscript_position, el.num("SuperscriptPosition"));
      num_into(s.advanced_type.subscript_size, el.num("SubscriptSize"));
      num_into(s.advanced_type.subscript_position, el.num("SubscriptPosition"));
    } else if (kind == "MarginPreference") {
      // margins_of fills a complete set, with 36 for a missing side, so a second MarginPreference
      // replaces the first one instead of merging with it. Importer::spread uses this set for
      // pages that have no MarginPreference of their own.
      im.margin_prefs = import::margins_of(el);
    } else if (kind == "DocumentPreference") {
      document_preference(s, el);
    } else if (kind == "PasteboardPreference") {
      if (const auto v = el.get("PasteboardMargins")) {
        // numbers_in leaves out words that do not parse as numbers, so the count is checked on
        // what remains. Unless there are exactly two values, neither negative, the default
        // pasteboard stays.
        const auto n = import::numbers_in(*v);
        if (n.size() == 2 && n[0] >= 0 && n[1] >= 0) s.pasteboard = {n[0], n[1]};
      }
    } else if (kind == "TransparencyPreference") {
      if (const auto v = el.get("BlendingSpace")) s.blend_space = *v == "RGB" ? BlendSpace::rgb : BlendSpace::cmyk;
    }
  }
}

void read_composite_fonts(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "CompositeFont") continue;
    attrs::CompositeFont font;
    font.name = names::unescape_id(el.get("Name").value_or(""));
    for (const xml::El* e : el.find_all("CompositeFontEntry")) {
      attrs::CompositeFontEntry entry;
      entry.name = attr_or(*e, "Name");
      entry.characters = attr_or(*e, "CustomCharacters");
      entry.family = e->prop("AppliedFont").value_or("");
      std::string_view style = e->get("FontStyle").value_or("Regular");
      // Drops the four characters of the "$ID/" marker, so "$ID/Bold" becomes "Bold". A style
      // without the marker is taken as written.
      if (style.starts_with("$ID/")) style.remove_prefix(4);
      entry.style = std::string(style);
      factor_into(entry.relative_size, e->num("RelativeSize"));
      factor_into(entry.horizontal_scale, e->num("HorizontalScale"));
      factor_into(entry.vertical_scale, e->num("VerticalScale"));
      // A shift may be zero or negative, which factor_into would refuse, so it is divided here
      // directly: -5 becomes -0.05.
      if (const auto v = e->num("BaselineShift")) entry.baseline_shift = *v / 100;
      entry.scale_option = e->boolean("ScaleOption").value_or(true);
      font.entries.push_back(std::move(entry));
    }
    im.styles.composite_fonts.push_back(std::move(font));
  }
}

// Works in two passes with different storage. Kinsoku sets go into a map keyed by the element's
// Self, where a later table with the same key replaces the earlier one; mojikumi tables are
// appended to the styles in element order.
void read_kinsoku_and_mojikumi(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    // The test is for the presence of the attributes, not their content: a table with an empty
    // CantBeginLineChars is kept, and one with neither attribute is skipped.
    if (el.local() != "KinsokuTable" || (!el.get("CantBeginLineChars") && !el.get("CantEndLineChars"))) continue;
    attrs::Kinsoku k;
    k.name = attr_or(el, "Name");
    k.no_start = attr_or(el, "CantBeginLineChars");
    k.no_end = attr_or(el, "CantEndLineChars");
    k.inseparable = attr_or(el, "CantBeSeparatedChars");
    k.hanging = attr_or(el, "HangingPunctuationChars");
    im.kinsoku_sets.insert_or_assign(attr_or(el, "Self"), std::move(k));
  }
  for (const xml::El& el : elements) {
    if (el.local() != "MojikumiTable") continue;
    attrs::MojikumiTable t;
    // A table without an override list is still added, with no overrides, so its name and its base
    // set are kept.
    if (const xml::El* list = el.prop_el("OverrideMojikumiAkiList")) {
      for (const xml::El* e : list->find_all("OverrideMojikumiAkiType")) {
        attrs::MojikumiAki a;
        a.target_class = short_of(*e, "TargetMojikumiClass");
        a.side_class = short_of(*e, "SideMojikumiClass");
        a.priority = short_of(*e, "CompressionPriority");
        a.minimum = e->num("Minimum").value_or(0);
        a.desired = e->num("Desired").value_or(0);
        a.maximum = e->num("Maximum").value_or(0);
        a.after = e->boolean("SideIsAfterTarget").value_or(false);
        a.does_not_float = e->boolean("AkiDoesNotFloat").value_or(false);
        t.overrides.push_back(a);
      }
    }
    t.name = names::unescape_id(el.get("Name").value_or(""));
    t.based_on = attr_or(el, "BasedOnMojikumiSet");
    im.styles.mojikumi_tables.push_back(std::move(t));
  }
}

// The first FootnoteOption element decides and later ones are ignored; without one,
// im.footnote_options stays untouched. Style and swatch references are resolved right here through
// the importer's lookup maps, so run has to read graphics and styles first.
void read_footnote_options(Importer& im, std::span<const xml::El> elements) {
  const auto first = std::find_if(elements.begin(), elements.end(), [](const xml::El& e) { return e.local() == "FootnoteOption"; });
  if (first == elements.end()) return;
  const xml::El& el = *first;
  FootnoteOptions o;
  // Footnotes may start at 0, so the minimum is 0 here, where read_sections uses 1 for page
  // numbers.
  if (const auto v = el.num("StartAt")) o.start_at = count_of(*v, 0);
  if (const auto v = el.get("Prefix")) o.prefix = *v;
  if (const auto v = el.get("Suffix")) o.suffix = *v;
  if (const auto v = el.get("FootnoteTextStyle")) o.para_style = im.para_style_ref(*v);
  if (const auto v = el.get("FootnoteMarkerStyle")) o.ref_char_style = im.char_style_ref(*v);
  if (const auto v = el.get("SeparatorText")) o.separator = *v;
  num_into(o.space_between, el.num("SpaceBetween"));
  o.space_before = el.num("Spacer").value_or(0);
  if (const auto v = el.prop("FootnoteFirstBaselineOffset")) o.first_baseline = names::first_baseline_in(*v);
  o.first_baseline_min = el.num("FootnoteMinimumFirstBaselineOffset").value_or(0);
  o.span_columns = el.boolean("EnableStraddling").value_or(false);
  o.rule.on = el.boolean("RuleOn").value_or(true);
  o.rule.weight = el.num("RuleLineWeight").value_or(1);
  // -1 marks a missing tint, and a negative tint from the file is treated the same way: both give
  // full strength. Otherwise the percentage becomes a factor capped at 1, so 50 gives 0.5 and 150
  // gives 1.
  const double tint = el.num("RuleTint").value_or(-1);
  o.rule.tint = tint >= 0 ? static_cast<float>(std::min(tint / 100, 1.0)) : 1.0f;
  o.rule.left_indent = el.num("RuleLeftIndent").value_or(0);
  o.rule.width = el.num("RuleWidth").value_or(72);
  o.rule.offset = el.num("RuleOffset").value_or(0);
  // This is more than a lookup: swatch_ref may append the named swatch to the document's list when
  // the footnote rule is its first user.
  if (const auto v = el.prop("RuleColor")) o.rule.color = im.swatch_ref(*v);
  if (const auto v = el.prop("FootnoteNumberingStyle")) o.style = names::note_style_in(*v);
  // The three choices from here on compare an optional text with literals. An empty optional
  // equals none of them, so a missing property ends in the same last branch as an unknown value.
  const auto restart = trimmed_prop(el, "RestartNumbering");
  o.restart = restart == "PageRestart"      ? NoteRestart::page
              : restart == "SpreadRestart"  ? NoteRestart::spread
              : restart == "SectionRestart" ? NoteRestart::section
                                            : NoteRestart::never;
  const auto affix = trimmed_prop(el, "ShowPrefixSuffix");
  o.affix_in = affix == "PrefixSuffixReference" ? AffixIn::reference
               : affix == "PrefixSuffixMarker"  ? AffixIn::text
               : affix == "PrefixSuffixBoth"    ? AffixIn::both
                                                : AffixIn::none;
  const auto marker = trimmed_prop(el, "MarkerPositioning");
  o.ref_position = marker == "SuperscriptMarker" ? attrs::Position::superscript
                   : marker == "SubscriptMarker" ? attrs::Position::subscript
                                                 : attrs::Position::normal;
  im.footnote_options = std::move(o);
}

// Picks the colour from an RGB list, then from a colour name, and otherwise from the palette.
// `index` is the layer's place in file order, before read_layers reverses the list.
Rgb8 layer_color(const xml::El& el, std::size_t index) {
  const xml::El* c = el.prop_el("LayerColor");
  if (!c) return names::layer_palette(index);
  if (c->get("type") == "list") {
    std::vector<double> n;
    for (const xml::El* item : c->find_all("ListItem")) {
      if (const auto v = xml::read_number(item->text_content())) n.push_back(*v);
    }
    // Items that do not parse were left out above, so a list with one unreadable component has two
    // numbers and falls back to the first palette entry.
    if (n.size() != 3) return names::layer_palette(0);
    Rgb8 rgb;
    // Limits each component to a byte before the cast, which drops fractions: 300 becomes 255 and
    // 127.9 becomes 127.
    for (std::size_t i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::clamp(n[i], 0.0, 255.0));
    return rgb;
  }
  return names::layer_color_in(utf8::trim_white_space(c->text_content())).value_or(names::layer_palette(index));
}

void read_layers(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Layer") continue;
    Layer l;
    l.id = im.new_id_of<LayerId>();
    l.name = attr_or(el, "Name", "Layer");
    // The number of layers read so far serves as palette index, so the backmost layer gets index
    // 0. The colour is fixed before the reversal below and does not change with it.
    l.color = layer_color(el, im.layers.size());
    l.visible = not_false(el, "Visible");
    l.locked = only_true(el, "Locked");
    l.printable = not_false(el, "Printable");
    l.show_guides = not_false(el, "ShowGuides");
    l.suppress_wrap_when_hidden = only_true(el, "IgnoreWrap");
    if (const auto self = el.get("Self")) im.layer_ids.insert_or_assign(std::string(*self), l.id);
    im.layers.push_back(std::move(l));
  }
  // IDML lists layers back to front; the document's first layer is the frontmost.
  std::reverse(im.layers.begin(), im.layers.end());
  // Guarantees at least one layer after this pass. The made-up layer has an id but no entry in
  // layer_ids, because no element refers to it.
  if (im.layers.empty()) {
    Layer l;
    l.id = im.new_id_of<LayerId>();
    l.name = "Layer 1";
    im.layers.push_back(std::move(l));
  }
}

// A bare "$ID/" counts as empty text, as does a missing attribute; longer text keeps its marker.
// The view points into the element's own data and must not outlive it.
std::string_view id_text(std::optional<std::string_view> v) { return v && *v != "$ID/" ? *v : std::string_view(); }

// Builds each format's definition by joining its building blocks in order. A ParagraphText block,
// a custom text " on page " and a PageNumber block give "<paraText /> on page <pageNum />". Block
// types not listed below add nothing.
void read_xref_formats(Importer& im, std::span<const xml::El> elements) {
  // Formats by name, so that a package of many formats costs one lookup each.
  std::unordered_map<std::string, std::size_t> by_name;
  // Formats already in the importer take part, so one from the package with the same name updates
  // the existing entry instead of adding a twin. Among equal names, try_emplace keeps the first.
  for (std::size_t i = 0; i < im.xref_formats.size(); ++i) by_name.try_emplace(im.xref_formats[i].name, i);
  for (const xml::El& el : elements) {
    if (el.local() != "CrossReferenceFormat") continue;
    XrefFormat f;
    f.name = attr_or(el, "Name", "Format");
    for (const xml::El* b : el.find_all("BuildingBlock")) {
      const std::string_view type = b->get("BlockType").value_or("");
      if (type == "FileNameBuildingBlock") f.definition += "<fileName />";
      else if (type == "PageNumberBuildingBlock") f.definition += "<pageNum />";
      else if (type == "CustomStringBuildingBlock") f.definition += id_text(b->get("CustomText"));
      else if (type == "BookmarkNameBuildingBlock") f.definition += "<txtAnchrName />";
      else if (type == "FullParagraphBuildingBlock") f.definition += "<fullPara />";
      else if (type == "ParagraphTextBuildingBlock") f.definition += "<paraText />";
      else if (type == "ChapterNumberBuildingBlock") f.definition += "<chapNum />";
      else if (type == "ParagraphNumberBuildingBlock") f.definition += "<paraNum />";
      else if (type == "PartialParagraphBuildingBlock") {
        f.definition += "<partialPara delim=\"";
        f.definition += id_text(b->get("AppliedDelimiter"));
        f.definition += "\" includeDelim=\"";
        f.definition += only_true(*b, "IncludeDelimiter") ? "true" : "false";
        f.definition += "\" />";
      }
    }
    // The name is copied here, before `f` may be moved from below. Elements that share a name each
    // get their own entry, all leading to the same format.
    if (const auto self = el.get("Self")) im.xref_format_names.insert_or_assign(std::string(*self), f.name);
    // The size passed in is the index the push_back below will fill, so map and list stay in step.
    // For a name already known, just the definition is replaced and the format keeps its position.
    const auto [at, fresh] = by_name.try_emplace(f.name, im.xref_formats.size());
    if (!fresh) im.xref_formats[at->second].definition = std::move(f.definition);
    else im.xref_formats.push_back(std::move(f));
  }
}

void read_stories(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Story") continue;
    const StoryId id = im.new_id_of<StoryId>();
    if (const auto self = el.get("Self")) im.story_ids.insert_or_assign(std::string(*self), id);
    // Each story is stored under its new id, the same one that story_ids gives for its Self, so a
    // reference by Self leads to this entry.
    im.stories.insert_or_assign(id, im.story_with_para(id, el, ParaFormat{}));
  }
}

// Puts the waiting index references at the start of the first story that has text. If no story has
// any, they stay in im.index_refs.
void place_index_refs(Importer& im) {
  if (im.index_refs.empty()) return;
  const auto holder = std::find_if(im.stories.begin(), im.stories.end(), [](const auto& s) { return !s.second.text.empty(); });
  if (holder == im.stories.end()) return;
  std::vector<IndexRef> refs = std::move(im.index_refs);
  im.index_refs.clear();
  // Every insertion is at position 0, so the list is taken backwards to keep its order: for A, B,
  // C the inserts run C, B, A and A ends up in front.
  for (auto r = refs.rbegin(); r != refs.rend(); ++r) holder->second.insert_index_ref(0, std::move(*r));
}

// Gives cross-references the anchors their hyperlinks point to, in two stages. Sources directly in
// a story are known by story id and index into its xrefs; sources in nested texts are known by the
// address of their record and need a walk. A hyperlink whose source or anchor is unknown is
// skipped.
void read_hyperlink_targets(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Hyperlink") continue;
    const auto source = el.get("Source");
    const auto dest = el.prop("Destination");
    if (!source || !dest) continue;
    const auto anchor = im.anchor_ids.find(std::string(utf8::trim_white_space(*dest)));
    const auto from = im.xref_sources.find(std::string(*source));
    if (anchor == im.anchor_ids.end() || from == im.xref_sources.end()) continue;
    const auto story = im.stories.find(from->second.first);
    // The stored index is checked against the list as it is now, since indexing past its end would
    // be undefined.
    if (story == im.stories.end() || from->second.second >= story->second.xrefs.size()) continue;
    make_mut(story->second.xrefs.edit()[from->second.second]).target = anchor->second;
  }
  if (im.nested_xref_sources.empty()) return;

  // Sources in footnotes and table cells, at any depth: each record is found by the walk over the
  // stories' nested texts and resolved through its own "Self".
  std::unordered_map<std::string_view, std::uint64_t> target_of;
  // Collects the targets by source Self first, so the walk needs one lookup per record. The keys
  // are views into the elements, which outlive this map.
  for (const xml::El& el : elements) {
    if (el.local() != "Hyperlink") continue;
    const auto source = el.get("Source");
    const auto dest = el.prop("Destination");
    if (!source || !dest) continue;
    const auto anchor = im.anchor_ids.find(std::string(utf8::trim_white_space(*dest)));
    // For a source named by several hyperlinks, the first one with a known anchor wins. One with
    // an unknown anchor adds no entry and so does not block a later one.
    if (anchor != im.anchor_ids.end()) target_of.try_emplace(*source, anchor->second);
  }
  // An explicit stack replaces recursion. It holds plain pointers to cell and footnote texts, so
  // the walk must not add or remove cells or notes while entries are waiting; it changes nothing
  // but targets.
  std::vector<std::pair<Story*, int>> texts;
  const auto push_nested = [&](Story& s, int depth) {
    // The import keeps nesting within the limit; the walk holds to it all the same.
    if (depth > limits::MAX_NESTING) return;
    if (!s.tables.empty()) {
      for (auto& [key, table] : s.tables.edit()) {
        if (!table) continue;
        for (Cell& cell : make_mut(table).cells) texts.emplace_back(&cell.text.mut(), depth);
      }
    }
    for (Shared<Footnote>& n : s.notes.edit()) {
      if (n) texts.emplace_back(&make_mut(n).text, depth);
    }
  };
  // Seeds the stack with the texts one level below each story. The stories' own xrefs are not
  // visited, as the first loop has dealt with them.
  for (auto& [id, story] : im.stories) push_nested(story, 1);
  while (!texts.empty()) {
    // Copies the pair before pop_back destroys it; a reference to the entry would dangle.
    const auto [text, depth] = texts.back();
    texts.pop_back();
    for (std::size_t k = 0; k < text->xrefs.size(); ++k) {
      const Shared<CrossRef>& x = text->xrefs[k];
      if (!x) continue;
      // The record's address is the key, so the record must still be the object registered during
      // import, and the lookup has to come before make_mut and edit, which may put another object
      // in its place.
      const auto from = im.nested_xref_sources.find(x.get());
      if (from == im.nested_xref_sources.end()) continue;
      const auto target = target_of.find(from->second);
      if (target != target_of.end()) make_mut(text->xrefs.edit()[k]).target = target->second;
    }
    push_nested(*text, depth + 1);
  }
  // The addresses have served their purpose, and the map is emptied so that a later object at the
  // same address cannot match by accident.
  im.nested_xref_sources.clear();
}

// Gives every parent spread its id before converting one of them, so a parent based on another
// that comes later in the file still finds it in master_ids.
void read_spreads(Importer& im, std::span<const xml::El> elements) {
  std::vector<std::pair<const xml::El*, SpreadId>> masters;
  for (const xml::El& el : elements) {
    if (el.local() != "MasterSpread") continue;
    const SpreadId id = im.new_id_of<SpreadId>();
    if (const auto self = el.get("Self")) im.master_ids.insert_or_assign(std::string(*self), id);
    masters.emplace_back(&el, id);
  }
  for (const auto& [el, id] : masters) im.masters.push_back(im.spread(*el, id, true));
  // Ordinary spreads come after all parents, because their pages look up the applied parent and
  // is_parent_item searches im.masters for overridden items.
  for (const xml::El& el : elements) {
    if (el.local() != "Spread") continue;
    const SpreadId id = im.new_id_of<SpreadId>();
    // Each spread must be in the list before the next is converted: Importer::spread adds up the
    // pages of im.spreads to number its own. After spreads of 1 and 2 pages, the third one's first
    // page gets index 3.
    im.spreads.push_back(im.spread(el, id, false));
  }
}

attrs::NumberStyle page_number_style(const std::optional<std::string>& v) {
  using N = attrs::NumberStyle;
  if (v == "UpperRoman") return N::upperRoman;
  if (v == "LowerRoman") return N::lowerRoman;
  if (v == "UpperLetters") return N::upperLetters;
  if (v == "LowerLetters") return N::lowerLetters;
  if (v == "Symbols") return N::symbols;
  // A missing or unknown style numbers in arabic figures.
  return N::arabic;
}

void read_sections(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Section" || el.attrs.empty() || im.page_index.empty()) continue;
    const auto start = el.get("PageStart");
    if (!start) continue;
    // page_index holds zero-based positions of ordinary pages and none of the parents' pages, so a
    // section that starts on a parent page or an unknown one is dropped.
    const auto page = im.page_index.find(std::string(*start));
    if (page == im.page_index.end()) continue;
    Section s;
    s.start = page->second;
    // A start number is set when numbering restarts, and also on page 0, where there is no earlier
    // page to continue from. A continuing section on page 4 leaves it unset.
    if (!not_false(el, "ContinueNumbering") || s.start == 0) s.start_number = count_of(el.num("PageNumberStart").value_or(1), 1);
    s.style = page_number_style(trimmed_prop(el, "PageNumberStyle"));
    s.prefix = attr_or(el, "SectionPrefix");
    s.marker = attr_or(el, "Marker");
    s.include_prefix = only_true(el, "IncludeSectionPrefix");
    im.sections.push_back(std::move(s));
  }
  auto& list = im.sections;
  // std::unique removes neighbours only, so the sort has to come first, and its stability lets the
  // section listed first win. Starts 4, 0, 4 become 0, 4, 4 and then 0, 4, with the earlier of the
  // two 4s kept.
  std::stable_sort(list.begin(), list.end(), [](const Section& a, const Section& b) { return a.start < b.start; });
  list.erase(std::unique(list.begin(), list.end(), [](const Section& a, const Section& b) { return a.start == b.start; }),
             list.end());
  // Ensures that the list is not empty and that a section covers the first page. If the earliest
  // one starts on page 3, the pages before it are numbered from 1 by the section added here.
  if (list.empty() || list.front().start != 0) {
    Section first;
    first.start_number = 1;
    list.insert(list.begin(), std::move(first));
  }
}

}  // namespace

// Results pass between the steps through the importer's members, so moving a step can leave
// references unresolved without an error. The passes append to those lists, so running twice on
// one Importer would add to the first result.
void Importer::run(std::span<const xml::El> elements) {
  // Has to precede read_spreads, which takes page size, facing pages and default margins from
  // here.
  read_preferences(*this, elements);
  read_composite_fonts(*this, elements);
  read_kinsoku_and_mojikumi(*this, elements);
  graphics(elements);
  styles_of(elements);
  read_footnote_options(*this, elements);
  read_layers(*this, elements);
  read_xref_formats(*this, elements);
  // The first Index element is the one used, and its topics are read before the stories.
  const auto index = std::find_if(elements.begin(), elements.end(), [](const xml::El& e) { return e.local() == "Index"; });
  if (index != elements.end()) index_topics_of(*index, {});
  read_stories(*this, elements);
  toc_of(elements);
  // Needs the stories in place, since the references are inserted into one of them.
  place_index_refs(*this);
  read_hyperlink_targets(*this, elements);
  read_spreads(*this, elements);
  read_sections(*this, elements);
  // Comes last because it finds each frame's story by walking the finished spreads and parents,
  // then resolves the links to next frames through item_ids.
  link_threads();
}

}  // namespace qv::idml
