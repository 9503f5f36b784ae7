#pragma once
// The state of one IDML import: the parts of the new document as they are built, and the maps from
// IDML "Self" references to what was made from them. Every reader of the import is a method here; a
// reader never fails and never warns: what it cannot read stays unset or at its default.
//
// Ids of the new document come from the one counter `next_id`, in document order, so one package
// always gives the same ids.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "color/swatch.hpp"
#include "doc/asset.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/doc_settings.hpp"
#include "doc/document.hpp"
#include "doc/document_records.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/notes_options.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/styles.hpp"
#include "doc/tables/table.hpp"
#include "geom/affine.hpp"
#include "idml/package.hpp"
#include "idml/xml.hpp"

namespace qv::idml {

// Preference elements in order of precedence: a frame's own first, then those of its object styles,
// nearest first. For every property the first element that has it decides, even when its value is
// unusable: a later element only counts when the earlier ones lack the property.
struct Prefs {
  std::vector<const xml::El*> list;

  // The value (El::prop) of the first element that has the property, trimmed.
  std::optional<std::string> prop(std::string_view name) const;
  // That value read as a number: none when it does not read or is not finite.
  std::optional<double> num(std::string_view name) const;
  // That value is exactly "true"; none when no element has the property.
  std::optional<bool> flag(std::string_view name) const;
  // The first element that has the property.
  const xml::El* first_with(std::string_view name) const;
};

// The margins and column grid of a MarginPreference element.
struct MarginPrefs {
  Margins margins;
  Columns columns;
  friend bool operator==(const MarginPrefs&, const MarginPrefs&) = default;
};

namespace import {
// The numbers of a list attribute: the pieces between white space that read as finite numbers.
std::vector<double> numbers_in(std::string_view text);
// Top, Bottom, Left (inside), Right (outside), 36 each by default; ColumnCount 1 to 216; ColumnGutter
// 12 by default.
MarginPrefs margins_of(const xml::El& el);
// An IDML tint in per cent as a fraction: at most 1, and 1 for a negative value.
float tint_in(double percent);
// Whether the paragraph style `name` inherits a drop-cap character style: the first style up its
// chain that sets a drop-cap style or nested styles decides (a drop-cap style other than "" and
// "[None]" does; nested styles alone do not).
bool inherits_drop_cap_style(const styles::Styles& styles, const std::optional<std::string>& name);
// The same clean-up as Importer::clear_inherited_drop_cap_styles over the stories' own paragraph
// formats and those of the texts they hold (Story::for_each_text_mut: cells and footnotes, as deep
// as a document may nest them).
void clear_story_drop_cap_styles(const styles::Styles& styles, std::map<StoryId, Story>& stories);
// The options of a text frame from its preference list (frame first, then its object styles).
TextFrameOptions text_frame_options(const Prefs& prefs);
// The one stroke four edges amount to: when they agree field by field and the first gives every
// field; none otherwise.
std::optional<CellStroke> uniform_cell_stroke(const styles::EdgeStrokeAttrs& edges);

// Tables of all kinds hold rows × columns cells, each about a kilobyte however little XML it takes:
// an import keeps at most this many columns per table and this many cells in all its tables (a
// table past it keeps the rows that fit, and always one).
inline constexpr std::size_t kMaxTableColumns = 1000;
inline constexpr std::size_t kMaxTableCells = 100'000;
// The bytes of topic names that the index's entries may copy in all: every entry copies its whole
// topic path, so a few deep topics named by many entries would otherwise grow without bound.
inline constexpr std::size_t kMaxIndexBytes = std::size_t{64} << 20;
}  // namespace import

// Whole seconds since 1970-01-01 UTC, 0 before it: the creation date of an imported document.
using Clock = std::function<std::int64_t()>;
std::int64_t system_seconds();

// The place of an index topic in the tree: the topic names from the top level down, and the sort
// keys by level, which may be fewer; a level without its own key holds an empty text when a deeper
// level has one.
struct IndexTopic {
  std::vector<std::string> names;
  std::vector<std::string> sort;

  // The topic of a Topic element under `parent`.
  static IndexTopic child(const IndexTopic& parent, const xml::El& topic);
  // What a copy of the names and keys costs.
  std::size_t bytes() const;
  friend bool operator==(const IndexTopic&, const IndexTopic&) = default;
};

// A text frame as imported, for threading once every frame is known: "n" is no frame.
struct TextFrameLink {
  ItemId id;
  std::string parent_story;
  std::string previous = "n";
  std::string next = "n";
};

// The story under construction while a Story element (or a footnote's, or a cell's) is walked.
struct StoryBuilder {
  // The format of the last character style range entered: the run of an otherwise empty story.
  CharFormat current;
  // The format of a paragraph to open before the next text: a table ends the paragraph it stands in.
  std::optional<ParaFormat> pending;
  std::string text;
  std::vector<ParaFormat> paras;
  std::vector<CharRun> chars;
  std::vector<std::pair<std::size_t, Table>> tables;  // with the index of the paragraph anchoring each
  std::vector<Story> notes;                           // footnote texts in text order
  std::vector<IndexRef> page_refs;                    // index entries in text order
  // Text anchors ("Self", name) and cross-reference sources ("Self", "AppliedFormat") in text order.
  std::vector<std::pair<std::string, std::string>> anchors, xrefs;
  std::vector<AnchoredObject> objects;  // anchored objects in text order
  // True while the last paragraph was opened by a break (or is the first) and holds no text yet: a
  // paragraph takes the format of the range its first text arrives in.
  bool fresh = true;

  explicit StoryBuilder(ParaFormat first) { paras.push_back(std::move(first)); }

  // Appends text in `run`, opening the paragraph `pending` asks for first; equal neighbouring runs
  // are one run.
  void push(std::string_view t, const CharFormat& run);
  // Appends a table's marker in a paragraph of its own, formatted `para`.
  void push_table(Table table, const ParaFormat& para, const CharFormat& run);
};

struct Importer {
  DocSettings settings;
  std::vector<Swatch> swatches;
  std::vector<ColorGroup> color_groups;
  std::vector<Condition> conditions;
  InkManager inks;
  std::vector<StrokeStyleDef> stroke_styles;
  styles::Styles styles;
  std::vector<NumberedList> numbered_lists;
  std::vector<Layer> layers;
  std::vector<Spread> masters;
  std::vector<Spread> spreads;
  std::vector<TextFrameLink> text_frames;
  std::vector<Section> sections;
  FootnoteOptions footnote_options;
  std::vector<XrefFormat> xref_formats;
  std::vector<IndexRef> index_refs;
  std::optional<Toc> toc;
  std::optional<MarginPrefs> margin_prefs;
  LinkResolver resolve_link;
  Clock clock = system_seconds;
  // What the import changed or left out to keep the document sound, each text once, in order.
  std::vector<std::string> warnings;

  std::unordered_map<std::string, std::string> swatch_names;
  std::unordered_map<std::string, Color> colors;
  std::unordered_map<std::string, Swatch> swatch_defs;
  std::unordered_map<std::string, std::string> condition_names;
  std::unordered_map<std::string, attrs::Kinsoku> kinsoku_sets;
  std::unordered_map<std::string, std::string> para_style_names, char_style_names, object_style_names,
      cell_style_names, table_style_names;
  std::unordered_map<std::string, xml::El> object_style_els;
  std::unordered_map<std::string, LayerId> layer_ids;
  std::unordered_map<std::string, StoryId> story_ids;
  std::unordered_map<std::string, SpreadId> master_ids;
  std::unordered_map<std::string, std::size_t> page_index;
  std::unordered_map<std::string, ItemId> item_ids;
  std::unordered_map<std::string, AssetId> asset_ids;
  std::unordered_map<std::string, std::uint64_t> anchor_ids;
  std::unordered_map<std::string, std::pair<StoryId, std::size_t>> xref_sources;
  // The cross-reference sources of nested stories (footnotes and cells, which have no story id to
  // find them by): the "Self" of each, under the record it made. A record is moved with its story,
  // never copied, until the hyperlinks resolve it; an entry whose record has gone is never reached,
  // and one whose address a later record takes is replaced by that record's.
  std::unordered_map<const CrossRef*, std::string> nested_xref_sources;
  std::unordered_map<std::string, std::string> xref_format_names;
  std::unordered_map<std::string, IndexTopic> index_topics;

  std::uint64_t next_id = 0;  // the last id given
  std::map<StoryId, Story> stories;
  AssetMap assets;

  // A new import over the caller's link resolver; the settings and lists of a new document as IDML
  // leaves them when it gives none.
  explicit Importer(LinkResolver resolver);

  // A new id, unique across kinds within the import.
  std::uint64_t new_id() { return ++next_id; }
  template <typename IdT>
  IdT new_id_of() {
    return IdT{new_id()};
  }

  // Reads the merged elements of a package into the parts above, in a fixed order of passes:
  // preferences, composite fonts, kinsoku and mojikumi sets, colours, styles, footnote options,
  // layers, cross-reference formats, the index, stories, the table of contents, index references,
  // hyperlink targets, parent spreads, spreads, sections and text threads. Never fails.
  void run(std::span<const xml::El> elements);
  // The document made of the parts, given the designmap root's attributes; "document has no spreads"
  // when the package has no ordinary spread with a page.
  std::expected<Document, IdmlError> finish(std::span<const std::pair<std::string, std::string>> designmap_attrs);

  // ---- Spreads and pages
  // One Spread or MasterSpread element as spread `id`: its pages laid out from the left edge of the
  // box of all its pages, its items shifted by the same amount, the override lists and, for a parent
  // spread, its header.
  Spread spread(const xml::El& el, SpreadId id, bool is_parent);
  // Whether an item of this id lies, at any depth of groups, in one of the parent spreads.
  bool is_parent_item(ItemId id) const;
  // The story of the text frame with this id, searched in the spreads and then the parent spreads.
  std::optional<StoryId> frame_story(ItemId id) const;
  // Each story's thread from the text frames' next-frame links; `text_frames` is emptied.
  void link_threads();

  // ---- References to styles and swatches: always a name
  std::string para_style_ref(std::string_view ref) const;
  std::string char_style_ref(std::string_view ref) const;
  std::string object_style_ref(std::string_view ref) const;
  std::string cell_style_ref(std::string_view ref) const;
  std::string table_style_ref(std::string_view ref) const;
  // The document swatch an IDML colour reference names; a package swatch or colour enters the
  // document on its first reference.
  std::string swatch_ref(std::string_view ref);
  // `base` when no swatch has that name, else "base n" for the smallest n from 2 that none has.
  std::string unique_swatch_name(const std::string& base);
  bool has_swatch_named(const std::string& name);

  // ---- Strokes and styles
  // The stroke IDML's stroke attributes give, from Stroke::none. With `el` (a page item) an attribute
  // the list lacks is taken from the item's object styles; without it (an object style) only the list
  // counts. A weight of 0 or less is kept as read.
  Stroke stroke_from(std::span<const std::pair<std::string, std::string>> attrs, const xml::El* el = nullptr);
  // The item's own attribute of that name, else the first found in its object-style chain.
  std::optional<std::string> attr_or_style(const xml::El& item, std::string_view name) const;
  // The style an element's "BasedOn" property names: a paragraph style (`paragraph`) or a character
  // style; none without the property, and for a character style based on "[None]".
  std::optional<std::string> based_on(const xml::El& style, bool paragraph) const;
  // A paragraph rule ("RuleAbove" or "RuleBelow"); none when the element gives neither its switch nor
  // its weight.
  std::optional<attrs::Rule> rule(const xml::El& el, std::string_view prefix);
  // Paragraph styles that set nested styles but no drop-cap style of their own stop inheriting one.
  void clear_inherited_drop_cap_styles();

  // Adds `text` to `warnings` unless it is there already.
  void warn(std::string_view text);

  // ---- Page items
  // A page item under the parent transform; none for what is no page item, and for an item nested
  // deeper in groups and frames than a document may hold (left out with a warning).
  std::optional<Shared<Item>> item(const xml::El& el, const Affine& parent);
  // The object style an item names and the styles it is based on, nearest first, then the package's
  // "[None]" style; empty while the package brought no object styles.
  std::vector<const xml::El*> object_style_chain(const xml::El& item) const;

  // ---- Stories
  // A story from a Story element, paragraphs starting from `para`.
  Story story_with_para(StoryId id, const xml::El& el, const ParaFormat& para);
  // A nested story (a footnote's text): id 0, from the default paragraph format.
  Story story(const xml::El& el);
  // Walks the children of `el` into `b`; the context is a copy, so a child's changes never reach
  // its siblings. Page items in the text become anchored objects, except those holding a text frame.
  void walk_story(const xml::El& el, StoryBuilder& b, ParaFormat para, attrs::CharAttrs para_chars, CharFormat run,
                  std::optional<std::string> break_type);
  // An element's own paragraph and character attributes.
  // Colours they name enter the document as swatches, so both may add to `swatches`.
  attrs::ParaAttrs para_attrs(const xml::El& el);
  attrs::CharAttrs char_attrs(const xml::El& el);

  // ---- Placed graphics
  // The graphic element of a frame as the item's content, with its asset and the frame's fitting.
  void place_graphic(const xml::El& frame, const xml::El& graphic, Item& item);

  // ---- Index and table of contents
  // Records the topics under `index` (a topic path of `path` for the top level) in `index_topics`;
  // for the Index element itself (an empty path) then adds the topics' cross-references to
  // `index_refs`.
  void index_topics_of(const xml::El& index, const IndexTopic& path);
  // A PageReference element as an index entry of the topic it names (no topic when unknown).
  IndexRef page_reference(const xml::El& el);
  // `toc` from the first TOC style that a story applies and that has a usable entry; none without.
  void toc_of(std::span<const xml::El> elements);
  // One TOCStyleEntry; none without a usable style name.
  std::optional<TocEntry> toc_entry(const xml::El& el) const;

  // ---- Tables
  // A Table element of story text as a table with a new id; none for a table nested deeper in
  // cells and notes than a document may hold (left out with a warning).
  std::optional<Table> table(const xml::El& el);
  // The stroke, fill and alternating-pattern families of a table, cell or style element: the
  // attributes named with `prefix` in place (a cell's "TopEdge", a table's "TopBorder", "Row" or
  // "Column" for the patterns); what is absent stays unset.
  styles::CellStrokeAttrs cell_stroke_attrs(const xml::El& el, std::string_view prefix);
  styles::AltFillsAttrs alt_fill_attrs(const xml::El& el, std::string_view prefix);
  styles::AltStrokesAttrs alt_stroke_attrs(const xml::El& el, std::string_view prefix);
  // The strokes of a cell style element: its four edges as one `stroke` when uniform, else as
  // `strokes`; and of a table style element: its border the same way, its alternating fills and
  // strokes of rows and columns.
  void cell_style_strokes(const xml::El& el, styles::CellStyle& style);
  void table_style_strokes(const xml::El& el, styles::TableStyle& style);

  // ---- Colours, swatches and styles
  void graphics(std::span<const xml::El> elements);
  void styles_of(std::span<const xml::El> elements);

 private:
  // Caches of the lookups over the spreads so far, which only ever grow: the pages of the first
  // `counted_spreads_` ordinary spreads, and the item ids of the first `indexed_masters_` parents.
  std::size_t counted_spreads_ = 0, counted_pages_ = 0;
  mutable std::size_t indexed_masters_ = 0;
  mutable std::unordered_set<std::uint64_t> parent_items_;
  // The names of `swatches`, so that a unique name costs no walk over the list: the list only grows
  // during an import, and the set takes in what was appended since it was last asked (a list that
  // shrank is read again). The suffix a base name last needed only grows for the same reason.
  const std::unordered_set<std::string>& swatch_name_set();
  std::unordered_set<std::string> swatch_name_set_;
  std::size_t swatch_names_known_ = 0;
  std::unordered_map<std::string, std::size_t> next_suffix_;
  // Open levels of items inside groups and frames, and of footnotes and tables inside one another
  // (the document's check counts both as one nesting of stories).
  int item_depth_ = 0, note_depth_ = 0;
  // The largest text anchor id given to a nested story (a footnote's or a cell's, story id 0) so far:
  // what the document's largest_nested_anchor would give, for the next nested story's anchors.
  std::uint64_t largest_nested_anchor_ = 0;
  // What the tables and the index may still take (import::kMaxTableCells, import::kMaxIndexBytes).
  std::size_t table_cells_left_ = import::kMaxTableCells;
  std::size_t index_bytes_left_ = import::kMaxIndexBytes;
  // Takes `n` bytes of index topic names from what is left; false (with a warning) past it.
  bool take_index_bytes(std::size_t n);
};

}  // namespace qv::idml
