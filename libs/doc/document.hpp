#pragma once
// Document: the whole in-memory document, and the operations that find, change, place and remove
// its page items.
//
// Copying a document is cheap and is how it is edited. The spreads, the stories, the style set and
// the assets sit behind Shared pointers (doc/shared.hpp), and the spread lists are themselves held
// copy-on-write (SharedVector), so a copy (an undo snapshot, the edit transaction's working copy, a
// renderer's view) duplicates only the other lists of pointers and the small by-value fields, however
// many pages the document has. Every change reaches a shared part through a copy-on-write accessor
// (story_mut, styles_mut, spread_mut, item_mut), which copies the part first when anything else still
// holds it; other copies never see the change. So a one-item edit copies that item's spread, the
// groups above it and the item, nothing else.
//
// A document belongs to one thread while it is changed; any number of copies may be read on other
// threads at the same time. Nothing here locks.
//
// Items are found by id with a linear search (document spreads first, then parent spreads, groups
// depth first); no index is kept. Walks over group members keep their own work lists, so a group
// nested to any depth, however a file or script built it, cannot exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/asset.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/data_merge.hpp"
#include "doc/doc_settings.hpp"
#include "doc/document_records.hpp"
#include "doc/error.hpp"
#include "doc/id_map.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/pages/page.hpp"
#include "doc/selection.hpp"
#include "doc/shared.hpp"
#include "doc/shared_vector.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/notes_options.hpp"
#include "doc/story/reading_order.hpp"
#include "doc/story/xref.hpp"
#include "geom/affine.hpp"

namespace qv {

struct NewDocument;
struct ParaFormat;
struct Story;
namespace json {
class Value;
}
namespace styles {
struct Styles;
}

// Where an item lies: its spread and its index path, the first entry indexing the spread's items and
// each further one the members of the group reached so far. Valid for the document state it was
// found in; any change to the lists on its way can make it stale.
struct ItemLocation {
  SpreadRef spread;
  std::vector<std::size_t> path;

  friend bool operator==(const ItemLocation&, const ItemLocation&) = default;
};

struct Document {
  std::string title;
  DocSettings settings;
  // Shared by copies until one of them changes a list or a spread in it (spread_mut, item_mut, or a
  // non-const access): an edit inside a story leaves both lists shared. A Shared<Spread>& taken from
  // a list is that document's alone only until the document is copied again.
  SharedVector<Shared<Spread>> spreads;  // document spreads, in reading order
  SharedVector<Shared<Spread>> parents;  // parent spreads
  std::vector<Layer> layers;             // the first is the frontmost
  IdMap<StoryId, Shared<Story>> stories;
  Shared<styles::Styles> styles;
  std::vector<Swatch> swatches;
  std::vector<ColorGroup> color_groups;
  XmlSettings xml;
  std::vector<Article> articles;
  std::vector<StrokeStyleDef> stroke_styles;
  InkManager inks;
  EndnoteOptions endnote_options;
  std::optional<StoryId> endnote_story;  // the generated story collecting the endnotes
  std::vector<Condition> conditions;
  std::vector<Section> sections;
  AssetMap assets;
  std::vector<Hyperlink> hyperlinks;
  DataMerge data_merge;
  std::vector<Bookmark> bookmarks;
  std::vector<std::string> user_words;
  // A word with "~" at each allowed break, or without "~" for a word never hyphenated.
  std::vector<std::string> hyphenation_exceptions;
  std::optional<Toc> toc;
  std::vector<TextVariable> text_variables;
  FootnoteOptions footnote_options;
  std::vector<XrefFormat> xref_formats;
  std::optional<IndexSpec> index;
  std::int64_t created = 0;   // seconds since 1970-01-01 UTC
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::uint64_t next_id = 0;  // the last id given (ids::take)
  // The document's scope in the process-wide font database, 0 for none; not saved.
  std::uint32_t font_scope = 0;

  // The special members are compiled once, in document.cpp (the record is large).
  Document();
  Document(const Document&);
  Document(Document&&) noexcept;
  Document& operator=(const Document&);
  Document& operator=(Document&&) noexcept;
  ~Document();

  // ---- Shared parts, read and copy-on-write ----

  const Story* story(StoryId id) const;
  Story* story_mut(StoryId id);
  // The style set, made first when the document has none.
  styles::Styles& styles_mut();
  // The style set, or the default one when the document has none.
  const styles::Styles& styles_or_default() const;
  const Spread* spread(SpreadRef which) const;
  Spread* spread_mut(SpreadRef which);
  // The first swatch of that name, byte for byte.
  const Swatch* swatch(std::string_view name) const;
  // `type` with a named stroke style resolved one level deep: the kind of the first definition of
  // that name, or solid when there is none or it names a style itself.
  StrokeType stroke_kind(const StrokeType& type) const;
  // Whether `item` is drawn with entry `layer` of `layers`: its own layer, or for an item on a layer
  // the list lacks, the last (backmost) one, where hit testing finds it too, so what is seen on
  // screen and what prints is what can be clicked.
  bool drawn_on_layer(const Item& item, std::size_t layer) const;

  // ---- Assets ----
  //
  // The references walked are those of doc/asset.hpp: graphics and posters of the items of document
  // and parent spreads (group members included), and every story's anchored objects, graphic table
  // cells and note stories. Links are only compared as text; no linked file is opened.

  // The id in this document under which asset `id` of `other` is found: an asset that is the same
  // file, or else a copy stored under a new id (its bytes shared, not copied). None when `other` has
  // no such asset. `other` may be this document or a copy of it: an asset record it already holds
  // under that id is kept, even one without bytes or link that no content test could match.
  std::optional<AssetId> adopt_asset(const Document& other, AssetId id);
  // Every asset id referred to. When a walk meets nesting past the walk limit, every stored id, so
  // that no asset in use is ever taken for unused.
  std::set<AssetId> used_assets() const;
  // Rewrites every reference that is a key of `mapping`. Only the spreads, items, stories, tables and
  // notes holding such a reference are made private; everything else stays shared.
  void remap_assets(const AssetMapping& mapping);
  // Folds each set of assets that are the same file (assets with neither bytes nor link never are)
  // into the one with the smallest id: references follow, the others leave the map. Gives how many
  // left; 0, with nothing changed, when a walk meets nesting past the walk limit.
  std::size_t merge_duplicate_assets();
  // merge_duplicate_assets, then drops every asset nothing refers to (what a saved file holds).
  void compact_assets();

  // ---- Item lookup ----

  std::optional<ItemLocation> find(ItemId id) const;
  // What find gives for each of `ids` (absent ones left out), in one walk over the document's items
  // rather than one per id.
  std::vector<std::optional<ItemLocation>> find_each(std::span<const ItemId> ids) const;
  // The same walk giving each found item and its spread, without building paths: for callers that
  // read the items and need no location (a selection summary every frame).
  std::vector<std::optional<std::pair<const Item*, SpreadRef>>> items_each(std::span<const ItemId> ids) const;
  const Item* item(ItemId id) const;
  // The item made writable: its spread and every item on its path are made private to this document
  // first (copied when shared), even when the caller then changes nothing.
  Item* item_mut(ItemId id);
  // The item at a location, or null when the path leads nowhere.
  const Item* item_at(const ItemLocation& at) const;
  // item_mut for an item already found: no search. The location stays valid afterwards (making
  // parts private copies them in place).
  Item* item_mut_at(const ItemLocation& at);
  // From the coordinates of the list holding the item to spread coordinates: the transforms of the
  // groups on its path, outermost applied last. The item's own transform is not part of it. A
  // location that does not fit the document gives the identity.
  Affine parent_xf(const ItemLocation& at) const;
  // From a text frame's text coordinates to its own: the identity except for a frame of a story set
  // in vertical writing (and not on a path), whose text coordinates turn a quarter: u runs down from
  // the top of the text area and v leftwards from its right edge.
  Affine text_local(const Item& item) const;
  // From a text frame's text coordinates to its container's: `xf` after text_local.
  Affine text_xf(const Item& item) const;
  // The document page index of the page an item of a document spread belongs to (the page under the
  // horizontal centre of its bounds); none for parent-spread items and unknown ids.
  std::optional<std::size_t> page_of_item(ItemId id) const;
  // The topmost top-level item of document spread `spread` under (x, y) (spread coordinates) within
  // `tolerance` points: layers front to back in list order, items front to back within a layer;
  // items on layers the list lacks go with the last layer. Hidden items and items on hidden or
  // locked layers are passed over; an item's own lock does not stop it being hit. For a group, the
  // group's id.
  std::optional<ItemId> hit_item(std::size_t spread, double x, double y, double tolerance) const;

  // Every item of the document spreads, top-level items in order, each before its members.
  std::vector<ItemId> all_items() const;
  // The top-level item holding `id` (itself when top level).
  std::optional<ItemId> top_level_of(ItemId id) const;

  // ---- Item insertion and removal ----

  // Puts `item` into the top-level list of a spread at `position` (clamped to the list; none: in
  // front of all). "no spread {}" when the spread does not exist. Nothing else is checked: the caller
  // sees to unique ids, the layer and the story of a text frame.
  std::expected<ItemId, DocError> insert_item(SpreadRef which, Item item, std::optional<std::size_t> position = {});
  // Takes an item out of whatever list holds it, and its text frames (the item's own or a removed
  // group's) out of their stories' threads; a story left with no frame is deleted with all it holds.
  // Errors: the id is unknown (nothing changed), or a removed frame names a story the document lacks
  // (after the item has left; the caller drops the working copy).
  std::expected<Shared<Item>, DocError> remove_item(ItemId id);
  // What remove_item does for each of `ids`, in one walk over the document rather than one per id:
  // every list that loses items is compacted once, and only the groups on the way to a removed item
  // are made private. Ids the document lacks, repeats and members of a group that goes too are
  // passed over, as is a removed frame naming a story the document lacks.
  void remove_items(std::span<const ItemId> ids);

  // ---- Text threads ----
  //
  // A story's thread is its `frames` list; every text frame is listed in the thread of the story it
  // shows. The changing operations may fail after part of their work (the edit transaction drops the
  // copy then).

  // The frame after or before `frame` in its story's thread; none at the ends, for anything that is
  // not a text frame of a stored story, or when the frame is missing from its thread.
  std::optional<ItemId> next_frame(ItemId frame) const;
  std::optional<ItemId> prev_frame(ItemId frame) const;
  // Whether the thread tool may thread `from` to `to`: both text or empty frames (not lines), neither
  // locked nor on a locked layer, on document spreads or on one parent spread, not in one thread, no
  // body text merged into a generated story (endnotes, contents, index), linked stories left whole,
  // and `to` not already fed by another frame. Changes nothing.
  std::expected<void, DocError> check_thread(ItemId from, ItemId to) const;
  // The linked-story part of check_thread, for a threading that keeps `to`'s story (`keep`) or merges
  // it into `from`'s.
  std::expected<void, DocError> check_thread_links(ItemId from, ItemId to, bool keep) const;
  // `to` and the frames after it follow `from`; `to`'s story is appended to `from`'s (which an empty
  // `from` gets first) and the references into it follow. Frames before `to` in its old thread keep a
  // new empty story. Checks only what keeps the document sound; check_thread first for the rest.
  std::expected<void, DocError> thread(ItemId from, ItemId to);
  // As thread, except that an empty `from` (or one showing a lone empty story) threaded to the first
  // frame of a story becomes that story's new first frame, the story keeping its id and text.
  std::expected<void, DocError> thread_keeping_story(ItemId from, ItemId to);
  // Ends the thread at `frame`: the frames after it get a new empty story; the text stays.
  std::expected<void, DocError> unthread_after(ItemId frame);
  // Takes `frame` out of its thread (its neighbours join up) into a new empty story of its own.
  std::expected<void, DocError> remove_from_thread(ItemId frame);
  // Makes `frame` a text frame (default options) showing a new empty story; gives the story's id.
  std::expected<StoryId, DocError> give_empty_story(ItemId frame);
  // The direction of a story made for a new frame: right to left in a document bound on the right.
  attrs::TextDirection new_story_direction() const;
  // After `old_story` was appended to `new_story` at byte `offset`: linked copies, hyperlink sources,
  // data-merge placeholders and the primary story follow (offsets saturate at the largest value).
  void remap_thread_story_refs(StoryId old_story, StoryId new_story, std::uint64_t offset);

  // ---- Text frames and story text ----

  // A rectangular text frame (`rect` in spread coordinates) with a new story holding `text`, every
  // paragraph in a copy of `para`, in front of the spread's items. The frame takes the next id and the
  // story the one after; the frame gets the default text frame object style's name and that style's
  // fill and stroke where it sets them. On a bad spread the ids are spent and the story is stored.
  std::expected<std::pair<ItemId, StoryId>, DocError> add_text_frame(SpreadRef which, const Rect& rect, LayerId layer,
                                                                      std::string_view text, ParaFormat para);
  // Rectangular text frames, one for each of `frames` (a spread and a rectangle in its coordinates),
  // threaded in that order right after the text frame `after`: the document ends as add_text_frame for
  // each followed by thread(previous, frame) leaves it (two ids spent per frame, the frame taking the
  // first; the story's rev raised once per frame), except that `after` is found once however many
  // frames come. Frames after a frame on a parent spread go on that same parent. Nothing changes when
  // `after` is not a text frame of a stored story or a spread is missing or not allowed.
  std::expected<std::vector<ItemId>, DocError> add_threaded_frames(ItemId after,
                                                                   std::span<const std::pair<SpreadRef, Rect>> frames,
                                                                   LayerId layer);
  // Replaces the whole text of a story with plain text in the formats of its first paragraph and
  // first run. Tables, footnotes, anchors, cross-references, index entries and anchored objects go and
  // come back empty, one per marker; editorial notes and endnotes are kept in order, cut from the end
  // or padded with empty ones to match their markers.
  std::expected<void, DocError> set_story_text(StoryId id, std::string_view text);
  // The JSON object "story.get" reports: id, length, direction, paragraphs, frames, vertical, text.
  std::optional<json::Value> story_summary(StoryId id) const;
  // The story value holding the text at a location: the story itself (no cell), the footnote whose
  // id is `row` (table key CellAddr::kFootnote), a table cell, or a footnote of a table cell's text
  // (`note`). Null for anything missing.
  const Story* text_story(StoryId id, const std::optional<CellAddr>& cell = std::nullopt) const;
  // The same, writable: the story is made private first; a footnote or table is reached through
  // note_mut or table_mut, which raise the story's `rev`.
  Story* text_story_mut(StoryId id, const std::optional<CellAddr>& cell = std::nullopt);

  // ---- Parent spreads ----

  // A parent spread of one page (two with facing pages) in the document's page size, with these
  // margins and columns (0 taken as 1), appended to `parents`. Its pages take ids first, then the
  // spread. Gives the spread's id.
  SpreadId add_parent(std::string_view prefix, std::string_view name, std::uint32_t columns, double gutter,
                      const Margins& margins);
  // Gives the listed document pages the parent spread `parent` (none: no parent). "no parent {}" for
  // an id no parent spread has, before anything changes; a page index past the end fails when reached,
  // the pages before it already changed.
  std::expected<void, DocError> apply_parent(std::span<const std::size_t> pages, std::optional<SpreadId> parent);
  // The parent spread (its index in `parents`) and its page governing document page `page`: a left
  // page takes the parent's first page, any other its last.
  std::optional<std::pair<std::size_t, std::size_t>> parent_page_for(std::size_t page) const;
  // The first capital letter no parent spread has as its prefix; "P{}" with the parent count + 1 when
  // all 26 are taken.
  std::string next_parent_prefix() const;

  // ---- Repagination ----

  // Regroups the pages of the document spreads after pages or the facing-pages, binding or first
  // start-number settings changed: facing pairs by page parity (or one page per spread), each
  // top-level item carried with the page it lies on. Spreads keeping two or more pages together stay
  // as they are, at the same number of pages before them. Regrouped spreads take new ids. Items of a
  // spread without pages go with the nearest page.
  void repaginate();

  // ---- Page insertion, deletion and moving ----
  //
  // Every top-level item goes with the page it lies on (Spread::page_of): when a page edit makes
  // layout_pages place a page elsewhere in its spread, the items on it move by as much. All but
  // page_to_spread repaginate at the end. Each checks everything before it changes anything.

  // `count` new pages after document page `after` (none: before the first page; past the end: at
  // the end), sized, margined and columned like the page before them (the first page when inserting
  // at the start; without pages the document page size, 36 pt margins, one column, 12 pt gutter),
  // applied to `parent`. They join the spread holding the insertion point, except at the front of a
  // spread that does not shuffle and at the end of the document, where they form a new spread.
  // Gives the new pages' ids in page order; 0 pages changes nothing. Refused with
  // limits::kMaxPagesMessage, changing nothing, when the document would hold more than
  // limits::MAX_PAGES pages.
  std::expected<std::vector<PageId>, DocError> insert_pages(std::optional<std::size_t> after, std::size_t count,
                                                            std::optional<SpreadId> parent);
  // Deletes the pages at these document page indices (repeats count once, indices past the end are
  // passed over) with the top-level items on them, taken out of their threads as remove_item does.
  // "a document needs at least one page" when the list has as many entries as the document has pages
  // (every entry counts) or the document has no spreads.
  std::expected<void, DocError> delete_pages(std::span<const std::size_t> indices);
  // Moves the page at `from`, with its items, to index `to` of the page order. NoSuchPage with the
  // larger index when either is past the last page. A page leaving a spread that keeps its pages
  // together takes the items on it along, and lands inside such a spread when `to` falls within it
  // (or within the spread it came from, ends included); elsewhere it stands alone until the closing
  // repagination pairs it. That repagination puts a kept spread after a facing pair that would
  // straddle it, as it always does, which can shift pages next to a kept spread by one.
  std::expected<void, DocError> move_page(std::size_t from, std::size_t to);
  // Moves document page `page` to the end of document spread `spread`, with the items lying strictly
  // over it (all of them when it was its spread's only page); its old spread closes up, or goes when
  // left empty, and the target now keeps its pages together. No repagination. Errors in this order:
  // NoSuchPage, "no spread {}", "a spread holds at most 10 pages".
  std::expected<void, DocError> page_to_spread(std::size_t page, std::size_t spread);

  // ---- Consistency check ----

  // The first broken invariant, checked in this order: composite-font metrics finite and above 0
  // (baseline shift finite), mojikumi spacing finite; unique item ids (document spreads, then parent
  // spreads, each item before its members) with groups nested at most limits::MAX_NESTING deep;
  // every story sound by its own check, filed under its own id, its thread naming text frames of
  // that story, its tables under keys no other story's tables use; every text frame in its story's
  // thread; unique ids of the items anchored in stories,
  // their table cells and notes at any depth (among themselves and the spread items; 0, the id of a
  // marker's placeholder object, may repeat), their groups nested at most limits::MAX_NESTING deep;
  // the id counter at or above every item id, anchored ones included, and every table key of the
  // stories, and at most ids::kMaxNextId.
  // Reads only; nothing is repaired.
  std::expected<void, DocError> check() const;

  // Makes the stories' table keys what check asks of them: a table whose key an earlier story (in id
  // order) already uses, or whose key lies past ids::kMaxNextId, gets a new key from the counter, and
  // the counter is first raised to the largest key kept. Documents written while pasted and copied
  // stories kept keys merely free in their own story hold such repeats, and must still open. Returns
  // how many tables got a new key.
  std::size_t renew_table_keys();

  // ---- New documents ----

  // The whole starting document for `settings`: default lists, one layer, the parent spread "A"
  // applied to every page, the pages laid out into spreads and, when asked, a threaded primary text
  // frame on every page. Named with a trailing underscore because `new` is a keyword.
  static Document new_(const NewDocument& settings);

  // ---- Page numbers ----

  // The number of a page by its document page index, through the section governing it.
  std::uint32_t page_number(std::size_t page) const;
  // The name pages are shown by: the number in the section's style, after its prefix when the
  // section includes it; without a governing section, the index + 1.
  std::string page_name(std::size_t page) const;

  // ---- Note numbering, across stories in reading order ----

  // A story's place in the reading order (doc/story/reading_order.hpp).
  ReadingKey reading_key(const Story& story) const;
  // The stories holding endnotes, in reading order; endnotes are numbered through them in turn.
  std::vector<const Story*> endnote_order() const;
  // The content of the endnote story under `id`: the heading paragraphs, then one paragraph per
  // endnote with its label and its text (the note's paragraphs joined by spaces, its runs kept). Its
  // frames are empty.
  Story endnote_text(StoryId id) const;
  // Rebuilds the endnote story and stores it only when its text, paragraph formats or runs differ;
  // when nothing changed it keeps its shared part and rev, so composition keeps its cached layout. A
  // stored rebuild keeps the old frames and raises rev by one. An endnote story id naming no story is
  // cleared. Runs after every successful edit.
  void sync_endnote_story();
  // The number of the first footnote of story `id`: the start number, plus the footnotes (with those
  // of their table cells) of every story before it in reading order unless numbering restarts per
  // page, spread or section.
  std::uint32_t footnote_start(StoryId id) const;
  // footnote_start of every story at once (by story id), in one pass over the document.
  std::vector<std::pair<StoryId, std::uint32_t>> footnote_starts() const;
  // The other stories whose reading key is below `key`, in reading order; lists that continue across
  // stories count the paragraphs of these.
  std::vector<const Story*> stories_before(StoryId id, const ReadingKey& key) const;
  // Every story in reading order, the pages of their first frames found in one walk.
  std::vector<const Story*> reading_order() const;

  // ---- Text variables and cross-references ----

  // The text of text variable `index` (with its before and after texts) as shown on document page
  // `page` (only a section's last page number depends on it; none counts as page 0). None for an
  // index out of range and for running headers, which composition computes from the page.
  std::optional<std::string> variable_value(std::size_t index, std::optional<std::size_t> page) const;
  // The story and byte position of the marker of text anchor `id`; none for 0 and unknown ids.
  std::optional<std::pair<StoryId, std::size_t>> find_anchor(std::uint64_t id) const;
  // The number composition gives the list label of paragraph `para` of story `id`: a named list
  // counts on from the stories before in reading order when the document's list continues across
  // stories, an unnamed one starts again after each paragraph that is no list item. None for a
  // paragraph that is not a non-empty numbered one.
  std::optional<std::uint32_t> list_number(StoryId id, std::size_t para) const;
  // What a cross-reference to anchor `anchor` can show of its paragraph; none when no story holds it.
  std::optional<xref::XrefValues> xref_values(std::uint64_t anchor) const;
  // xref_values of each of `anchors`, in order, each story holding them read once rather than once an
  // anchor: a story's composition asks for the values of all its references. Without `paragraphs`,
  // the paragraphs' texts and numbers are left empty (formats showing neither), found just as fast.
  std::vector<std::optional<xref::XrefValues>> xref_values_of(std::span<const std::uint64_t> anchors,
                                                              bool paragraphs = true) const;
  // The largest text anchor id in every story but `skip` (0 when they hold none): new anchors of
  // `skip` go above it when its own block of ids is used up, so ids stay unique in the document.
  std::uint64_t largest_anchor_outside(StoryId skip) const;
  // The largest text anchor id held by a nested story (a footnote's or endnote's text, a table
  // cell's, at any depth), 0 when they hold none: what a new anchor of a nested story goes above.
  std::uint64_t largest_nested_anchor() const;
  // The anchor at the start of the paragraph holding byte `pos` of story `id`: the one already there,
  // or a new one named after the paragraph's first 40 characters. None when the story does not exist.
  std::optional<std::uint64_t> paragraph_anchor(StoryId id, std::size_t pos);
};

// The pages of the document spreads (parent spreads not counted).
std::size_t page_count(const Document& doc);

namespace edit {

// Searches `items` depth first (each item before its members, members only of items whose content
// is a group) for `id`; when found, appends its index path to `path` and gives true, else leaves
// `path` as it was.
bool find_in(const std::vector<Shared<Item>>& items, ItemId id, std::vector<std::size_t>& path);

// Whether (x, y), in the coordinates of the item's container, hits the item within `tolerance`: a
// group when one of its members is hit; any other item inside its outline (closed outlines of
// frames, filled paths and basic shapes) or within tolerance plus half its stroke weight (at least
// half a point) of it, 12 points more for text on a path.
bool item_hit(const Item& item, double x, double y, double tolerance);

}  // namespace edit

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Document);

}  // namespace qv
