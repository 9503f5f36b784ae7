#pragma once
// A story: one flow of formatted text (a thread of text frames, a footnote, an endnote, a table
// cell). The text is one UTF-8 string whose paragraphs are separated by line feeds; each paragraph has
// one ParaFormat, character runs measured in bytes cover the text, and every object living in the text
// (tables, notes, anchors, cross-references, index entries, anchored objects, editorial notes) stands
// there as one marker character (doc/story/markers.hpp) paired with an entry of its kind's vector.
//
// Positions are byte offsets into the text. Every operation that takes one clamps it to the text
// length and moves it back to the start of the character it falls in; none rejects it.
//
// A story is a plain value. The objects in it sit behind Shared pointers and its text, paragraph
// formats and runs share their content between copies (doc/story/tracked.hpp), so a copy (an undo
// step, the edit transaction's working copy, the clipboard) shares everything until one side changes
// it: through make_mut for an object, through the first write for the text, formats or runs, which
// copies only the one written.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/attrs/para.hpp"
#include "doc/attrs/style_name.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "doc/shared_list.hpp"
#include "doc/shared_map.hpp"
#include "doc/story/block_list.hpp"
#include "doc/story/tracked.hpp"

namespace qv {

struct AnchoredObject;
struct CrossRef;
struct EditorialNote;
struct Footnote;
struct IndexRef;
struct Table;
struct TextAnchor;

// The format of one character run: a character style and the run's own overrides.
struct CharFormat {
  std::string style = "[None]";
  attrs::CharAttrs over;

  // Styles byte for byte, overrides by the sets' exact equality.
  friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// One run: `len` bytes of text in one format. The format's fields sit in the run itself, so a run
// reads as run.style, run.over and run.len, and passes as the CharFormat it carries.
struct CharRun : CharFormat {
  std::size_t len = 0;

  CharRun() = default;
  CharRun(CharFormat format, std::size_t length) : CharFormat(std::move(format)), len(length) {}

  const CharFormat& format() const { return *this; }
  CharFormat& format() { return *this; }

  friend bool operator==(const CharRun&, const CharRun&) = default;
};

// "[Basic Paragraph]", made once and shared by every format that takes the default style.
const StyleName& basic_paragraph_name();

// The format of one paragraph: its style, paragraph overrides, character overrides for the whole
// paragraph (applied under the runs' own), and the key in `Story::tables` of the table whose marker
// it holds, if any.
struct ParaFormat {
  StyleName style = basic_paragraph_name();
  attrs::ParaAttrs para;
  attrs::CharAttrs chars;
  std::optional<std::uint64_t> table;

  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

// A story's paragraph formats: a list in shared blocks, so that copies of a long story share all of
// them but the blocks an edit writes.
using ParaList = BlockList<ParaFormat>;

// The format new text takes where a story has no run at all: the default CharFormat, made once on
// first use and shared read-only.
const CharFormat& no_format();

// A byte range [start, end) of a story's text.
struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// One run as Story::runs gives it: its byte range and format.
struct RunSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  const CharFormat* format = nullptr;
};

// The stamps of a story's text, paragraph formats and runs (doc/story/tracked.hpp): two stories in one
// state hold the same text, formats and runs.
struct StoryState {
  std::uint64_t text = 0;
  std::uint64_t paras = 0;
  std::uint64_t chars = 0;

  friend bool operator==(const StoryState&, const StoryState&) = default;
};

// What edits changed between two states of a story, as far as its journal can prove it: the first
// `prefix` bytes and the last `suffix` bytes of the text are the same in both, with the same
// character formats and run boundaries, and so are the formats of the paragraphs lying wholly there
// with their line feeds (those at the end counted from the last paragraph); the first `runs_before`
// runs are the same in both and hold `runs_bytes` bytes. The count of formats went up or down by as
// many as the count of line feeds did.
struct StoryChange {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
  std::size_t runs_before = 0;
  std::size_t runs_bytes = 0;
};

// One stretch of a text given a new content: `removed` bytes at `at` (a position in the text from
// before) gave way to `inserted` bytes.
struct TextReplaced {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;

  friend bool operator==(const TextReplaced&, const TextReplaced&) = default;
};

// One logged change of a story's text, from the text's stamp `from` to its stamp `to`: the stretches
// replaced, in text order and none overlapping another, at positions in the text as it was at
// `from`. Stretches may touch: a removal ending where an insertion comes, two replacements either
// side of a run boundary, each moving what lies at its own ends.
// One stretch is held in place, more (a replacement of many matches at once) shared behind `many`.
struct TextEdit {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  TextReplaced one;
  std::shared_ptr<const std::vector<TextReplaced>> many;

  std::span<const TextReplaced> replaced() const {
    return many ? std::span<const TextReplaced>(*many) : std::span<const TextReplaced>(&one, 1);
  }
};

// One journalled edit: from state `from` to state `to`, what changed.
struct StoryEdit {
  StoryState from;
  StoryState to;
  StoryChange change;
};

struct Story {
  // The story's document-wide id; 0 for the stories inside notes and table cells.
  StoryId id;
  // The text, the paragraph formats and the runs read as a std::string and two std::vectors; every
  // write takes a new stamp (doc/story/tracked.hpp), which the edit journal below relies on.
  Tracked<std::string> text;
  // One per paragraph, in text order.
  Tracked<ParaList> paras;
  // In text order; their lengths add up to the text length.
  Tracked<std::vector<CharRun>> chars;
  // The text frames the story flows through, in thread order. Shared between copies of the story
  // (an edit of its text copies the record, not the thread); changed through frames.edit().
  SharedList<ItemId> frames;
  // Column progression of the story, independent of its paragraphs' own direction.
  attrs::TextDirection direction = attrs::TextDirection::leftToRight;
  bool vertical = false;
  // Change counter: grows by one per edit that changes text and per mutable access to a note or a
  // table; never shrinks. Comparing two values tells whether the story changed.
  std::uint64_t rev = 0;
  // Tables anchored here, under keys equal to their own ids. Shared between copies of the story as
  // its notes are (a keystroke and the history's record of the story copy the record, not the map);
  // changed through tables.edit().
  SharedMap<std::uint64_t, Shared<Table>> tables;
  // Entry k belongs to the k-th marker of its kind in the text. These lists are shared between
  // copies of the story as its frames are (an edit of the text beside 500 notes or 1,000 anchors, and
  // the history's record of the story, copy the record and not the lists); each is changed through
  // its edit(), as notes.edit().
  SharedList<Shared<Footnote>> notes;
  SharedList<Shared<Footnote>> endnotes;
  SharedList<Shared<TextAnchor>> anchors;
  SharedList<Shared<CrossRef>> xrefs;
  SharedList<Shared<IndexRef>> index_refs;
  SharedList<Shared<AnchoredObject>> objects;
  SharedList<Shared<EditorialNote>> editorial;
  // For a linked story: the parent story and the parent's `rev` when this one last took its content.
  std::optional<std::pair<StoryId, std::uint64_t>> link;
  // The last edits made by insert, delete_, replace and format_chars, oldest first, shared between
  // copies: a reader that knows the story in an earlier state learns from it what changed since
  // (changes_since) instead of comparing texts. An edit whose effects it cannot bound (a story whose
  // runs or formats are out of step with its text, a table re-anchored) and any write past those
  // edits leave no entry, so the chain from an earlier state breaks there.
  std::shared_ptr<const std::vector<StoryEdit>> journal;
  static constexpr std::size_t kJournalLength = 32;
  // The changes of the text that the edits below made, oldest first, shared between copies: what
  // follows positions in the text (a hyperlink's range) learns from it how a text from before became
  // this one (text_edits_since). It holds every change made since this story last shared it with a
  // copy, however many (one command's edits, all of them), and the last kJournalLength - 1 before
  // (detail::writable_text_log). An edit made by a write the log did not see leaves no entry, and
  // the chain from an earlier text breaks there.
  std::shared_ptr<const std::vector<TextEdit>> text_log;
  // The state in which the runs were last seen to cover the text exactly and merged (no two
  // neighbours of one format, no empty run unless it is the only one): while the story stays in it,
  // an edit at the end of the text trusts that instead of looking over every run again, so text
  // appended run by run costs what it appends. Any other state tells nothing (stamps are never 0, so
  // the default matches none).
  StoryState runs_sound_at;
  // The stamp of the paragraph formats when no paragraph was last seen naming a table: while the
  // formats keep it, fix_tables and the typing commands know it without looking over every format.
  // The edits that cannot make a paragraph name a table (insert_with_raw, insert_runs, delete_) carry
  // it over to the stamp they give. Any other stamp tells nothing.
  std::uint64_t no_table_refs_at = 0;
  // The state in which fix_tables last left every table anchored: the stamps of the text, the
  // formats and the tables then. An edit made in that state that puts in and takes out no line feed
  // and no table marker leaves every paragraph the table it anchored, so the state after it is one
  // too, and fix_tables need not look over the paragraphs again: a keystroke in a long story holding
  // tables costs what it does in one without. Any other state tells nothing (stamps of a text and of
  // formats are never 0, so the default matches none).
  struct TablesSound {
    std::uint64_t text = 0;
    std::uint64_t paras = 0;
    std::uint64_t tables = 0;
    friend bool operator==(const TablesSound&, const TablesSound&) = default;
  };
  TablesSound tables_sound_at;
  // Where a paragraph was last seen: byte `pos` of the text stamped `text` lies in paragraph `para`.
  // An edit near it (the next keystroke at the caret) finds its paragraph by counting the line feeds
  // between the two rather than all those before it. The edits that know it leave it at the end of
  // what they changed; a write of the text through its barrier gives the text a stamp this does not
  // match, and the edits writing the text untracked forget it before they write.
  struct ParaSeen {
    std::uint64_t text = 0;
    std::size_t pos = 0;
    std::size_t para = 0;
  };
  ParaSeen para_seen;

  // An empty story: one default paragraph, one empty run in the default format, nothing else.
  explicit Story(StoryId story_id = {});
  // Copied and moved in story.cpp, once, rather than in every file that copies a story.
  Story(const Story&);
  Story(Story&&) noexcept;
  Story& operator=(const Story&);
  Story& operator=(Story&&) noexcept;
  // Notes and tables nest stories to any depth (a note's text holds notes, a cell's text tables; a
  // file can nest them far deeper than any real document): the notes and tables held nowhere else are
  // freed from a work list, as groups are, instead of by recursion. Copies are shallow (they share the
  // nested parts), so they never recurse.
  ~Story();

  // ---- Queries ----

  StoryState state() const { return {text.stamp(), paras.stamp(), chars.stamp()}; }
  // What changed from `earlier`, a state this story passed through, to its current one, when the
  // journal holds every edit between them; the same state gives a change of nothing. None when it
  // cannot tell (another story's state, one older than the journal, a write it did not record).
  std::optional<StoryChange> changes_since(const StoryState& earlier) const;
  // The changes of the text from the one stamped `earlier` (a text this story passed through) to the
  // current one, oldest first, when the log holds all of them; none for the same text. Nothing when
  // it cannot tell.
  std::optional<std::vector<TextEdit>> text_edits_since(std::uint64_t earlier) const;

  // Whether no paragraph names a table: known without a look over the formats while they keep the
  // stamp no_table_refs_at recorded.
  bool names_no_table() const;
  // The paragraphs' byte ranges, line feeds excluded: one more range than the text has line feeds.
  std::vector<TextRange> para_ranges() const;
  // Index of the paragraph holding `pos`; a line feed belongs to the paragraph it ends. Counts the
  // line feeds from where a paragraph was last seen (para_seen) when that is nearer than the start.
  std::size_t para_at(std::size_t pos) const;
  // Whether where a paragraph was last seen (para_seen) holds for the text as it is, so that finding
  // a paragraph near it costs little.
  bool para_seen_holds() const;
  // The format of paragraph p. A story whose formats are fewer than its paragraphs (a damaged file)
  // lends the last format to the rest, and a story without formats the default one.
  const ParaFormat& para_format(std::size_t p) const;
  // The format of the paragraph holding `pos` (moved back to a character start, within the text).
  const ParaFormat& para_format_at(std::size_t pos) const { return para_format(para_at(pos)); }

  // The runs in order with their byte ranges: `for (const RunSpan& r : story.runs())`.
  class RunIterator;
  struct Runs {
    const std::vector<CharRun>* chars;
    RunIterator begin() const;
    RunIterator end() const;
  };
  Runs runs() const { return Runs{&chars.get()}; }

  // The format new text at `pos` takes from its neighbours: the first run that ends after `pos`, or
  // ends at `pos` and starts before it; else the last run; with no runs, no_format(). So at a
  // boundary between two runs it is the one ending there, and at 0 the first non-empty run.
  const CharFormat& insertion_format(std::size_t pos) const;

  // The format of the run holding byte `pos`: the first run that ends after it, else the last run;
  // with no runs, no_format(). A replacement of a range starting at `pos` takes it.
  const CharFormat& format_at(std::size_t pos) const;

  // Merges neighbouring runs of equal format and drops empty runs, keeping one empty run (with its
  // format) when nothing else is left. Leaves `rev` alone.
  void normalize();
  // Adds to the text log that the text stamped `from` became the current text by these stretches
  // replaced (in text order, none overlapping another, at positions in that text), for an edit that
  // writes the text itself. Nothing is logged for no stretch.
  void log_text_edit(std::uint64_t from, std::span<const TextReplaced> replaced);

  // Success, or the first broken rule as a message: paragraph count, run coverage, tables, notes,
  // marks, in that order; a nested footnote's message comes back unchanged.
  std::expected<void, std::string> check() const;
  // The part of check() that compares the counts of anchor, cross-reference, object, editorial and
  // index markers with their vectors.
  std::expected<void, std::string> check_marks() const;
  // check() for a story nested `depth` levels deep in notes and table cells (0 for a top-level
  // story). Past limits::MAX_NESTING it stops with a message instead of descending further, so a
  // crafted file cannot exhaust the stack. The table check calls it for cell stories.
  std::expected<void, std::string> check_nested(int depth) const;

  // Calls `visit` on every paragraph format of the story's text and of the texts it holds: its own
  // paragraphs in order, then the cells of each table in key order, cell by cell, then each footnote,
  // each of those texts visited the same way (endnotes are not: they belong to the story that
  // collects them). Tables and notes are made private first, so a shared one is copied, not changed
  // under its other holders. Nothing past limits::MAX_NESTING levels is visited; gives false when
  // something was left out there.
  bool for_each_text_mut(const std::function<void(ParaFormat&)>& visit);

  // ---- Markers, notes and local ids ----

  // Occurrences of `marker` before `pos` (snapped to a character start): after an insertion at `pos`,
  // the index of the new marker's entry in its vector.
  std::size_t marks_before(char32_t marker, std::size_t pos) const;
  std::size_t notes_before(std::size_t pos) const;     // footnote markers
  std::size_t endnotes_before(std::size_t pos) const;  // endnote markers

  // The id for a new footnote: 1 when there is none, else one above the largest; when the largest is
  // 2^64 − 1, the lowest id from 1 that no footnote has.
  std::uint64_t next_note_id() const;
  // Inserts `count` empty footnotes at `at` (each at the smaller of the running index and the vector
  // length), with consecutive ids from next_note_id().
  void notes_inserted(std::size_t at, std::size_t count);

  // The id for a new text anchor. Anchor ids carry their story's id above the low 24 bits: the larger
  // of id × 2^24 + 1 and one above the largest anchor id of this story that carries this story's id
  // (anchors that came with text from other stories do not count). When that does not fit (a story
  // id of 2^40 or more, or 2^24 anchors in one story), the id is one above the largest anchor id known:
  // this story's and `largest_elsewhere` (the caller passes the largest in the rest of the document
  // when it knows it); when even that overflows, the lowest id from 1 that no anchor here has.
  // A nested story (a note's text, a cell's) has id 0, and all of them share block 0: for it the
  // caller passes the largest anchor id of the other nested stories (Document::largest_nested_anchor),
  // which counts as taken in the block, so that anchors of two notes never share an id.
  std::uint64_t next_anchor_id(std::uint64_t largest_elsewhere = 0) const;

  // ---- Text edits ----
  //
  // Each keeps paragraph formats, runs and object vectors in step with the text; a story that passes
  // check() before an edit passes it after. Marker characters in inserted text are live: each U+E00A,
  // U+E00F, U+E00B, U+E00C, U+E00D, U+E010 and U+E00E gets a new, empty object at the place its marker
  // takes; deleting a marker drops its object (a table goes with its U+E009 through fix_tables). An
  // edit of non-empty text raises `rev` by one. Text from outside the program goes through
  // story::strip_table_marks first.
  //
  // `largest_anchor_elsewhere`: the largest text-anchor id in the rest of the document, when the
  // caller knows it; new anchors that cannot take an id from this story's block go above it.

  // Inserts `text` at `pos` in the insertion format there, then re-anchors tables.
  void insert(std::size_t pos, std::string_view text, std::uint64_t largest_anchor_elsewhere = 0);
  // Inserts `text` at `pos` in `format`. Does not re-anchor tables: when the text may put a line feed
  // into a table's paragraph, the caller runs fix_tables.
  void insert_with_raw(std::size_t pos, std::string_view text, CharFormat format,
                       std::uint64_t largest_anchor_elsewhere = 0);
  // Inserts `text` at `pos` in the formats of `runs`, in order (runs past the text's end are cut,
  // and text past the runs' end takes the last run's format), leaving what inserting each run's
  // bytes in turn with insert_with_raw would leave, but as one edit: the runs are spliced in and
  // normalized once, so a slice of many runs costs one pass over the story. Does not re-anchor tables.
  void insert_runs(std::size_t pos, std::string_view text, std::vector<CharRun> runs,
                   std::uint64_t largest_anchor_elsewhere = 0);
  // Removes the bytes [start, end) with the objects whose markers lie there, joins the paragraphs the
  // range spans into the first one (which keeps a table reference only where the joined paragraph
  // still holds that table's marker) and re-anchors tables. A join never puts a table's marker and
  // another one into one paragraph: then the range's last line feed stays, and the paragraph after
  // it keeps its format and table. Named with a trailing underscore because `delete` is a keyword.
  void delete_(std::size_t start, std::size_t end);
  // Deletes every occurrence of the marker characters `marks` (object and table markers, never line
  // feeds) with the objects they stand for, leaving what delete_ of each marker in turn, from the
  // last, leaves: in one pass over the text rather than one per marker.
  void delete_marks(std::span<const char32_t> marks);
  // Replaces [start, end) by `text` in the format of the run holding `start` (the insertion format
  // when the range is empty), then re-anchors tables.
  void replace(std::size_t start, std::size_t end, std::string_view text, std::uint64_t largest_anchor_elsewhere = 0);
  // Splits the run strictly containing `pos` (moved back to a character start) into two of the same
  // format; nothing at a run boundary or outside the text. `rev` stays.
  void split_at(std::size_t pos);
  // The run part of a deletion: shortens every run by its overlap with [start, end) and drops empty
  // runs, leaving one empty run in the insertion format at `start` when none is left.
  void remove_run_bytes(std::size_t start, std::size_t end);
  // Adds a line feed after every break character not followed by one, so every break ends its
  // paragraph; each added line feed is an insertion of its own.
  void end_paragraphs_at_breaks();
  // Changes the format of the characters [start, end) (both moved back to character starts): the runs
  // are split at both ends, `change` is called on every run of non-zero length lying wholly inside,
  // and the runs are normalized. Raises `rev` unless the range is empty.
  void format_chars(std::size_t start, std::size_t end, const std::function<void(CharFormat&)>& change);

  // A new story holding `text`, every paragraph in a copy of `para`, the text in the default run
  // format; `rev` is 1 when the text is not empty.
  static Story with_text(StoryId story_id, std::string_view text, const ParaFormat& para);

  // Keeps each paragraph's table reference only when the paragraph holds a U+E009, the key is in
  // `tables` and no earlier paragraph kept it; then drops every table no paragraph kept. Writes the
  // formats and the tables only where it changes them.
  void fix_tables();
  // Records what a passing check() shows of the story's tables: each anchored by one paragraph with
  // one marker, so fix_tables would change nothing, and with no table, no paragraph naming one. For
  // the reader that has just seen check() pass on this story (a document opened from its file): the
  // first keystroke after it then trusts that instead of looking over every paragraph.
  void tables_checked();
  // Whether the story is in the state tables_sound_at records: fix_tables would change nothing.
  bool tables_known_sound() const {
    return tables_sound_at == TablesSound{text.stamp(), paras.stamp(), tables.stamp()};
  }

  // ---- Objects in the text ----
  //
  // Each insertion puts the object's marker at `pos` through the text edits above (so `rev` grows and
  // tables stay anchored) and fills the entry the edit made for it. On a story whose vectors are out
  // of step with its markers, the entry filled is still the one the edit made (its index clamped to
  // the vector, as the edit clamps it), never one past an end.

  // A footnote at `pos` in the character format there, its text made of `note_text` with every
  // paragraph in a copy of `para`. Gives the new footnote's id.
  std::uint64_t insert_note(std::size_t pos, std::string_view note_text, const ParaFormat& para);
  // The same for an endnote.
  std::uint64_t insert_endnote(std::size_t pos, std::string_view note_text, const ParaFormat& para);
  // A text anchor named `name`; gives its id (the anchor id rule of next_anchor_id).
  std::uint64_t insert_anchor(std::size_t pos, std::string_view name, std::uint64_t largest_anchor_elsewhere = 0);
  // An editorial note by `author` reading `note_text`; gives its id (one the story's notes do not use).
  std::uint64_t insert_editorial(std::size_t pos, std::string note_text, std::string author);
  // The record is stored as given, every field as the caller set it.
  void insert_xref(std::size_t pos, CrossRef xref);
  void insert_index_ref(std::size_t pos, IndexRef ref);
  void insert_object(std::size_t pos, AnchoredObject object);
  // Anchors `table` under its own id in a paragraph of its own: a line feed goes before the marker
  // unless `pos` starts a paragraph, and one after it unless `pos` is before a line feed (so at the
  // end of the text an empty paragraph follows). A table stored under that key before is replaced,
  // and a paragraph that anchored it lets go. Gives the position of the table's U+E009.
  std::size_t insert_table(std::size_t pos, Table table);

  // Where the marker of footnote `note_id`, of text anchor `anchor_id` and of table `key` stands; none
  // when no entry has the id or the text lacks its marker.
  std::optional<std::size_t> note_anchor(std::uint64_t note_id) const;
  std::optional<std::size_t> anchor_pos(std::uint64_t anchor_id) const;
  std::optional<std::size_t> table_anchor(std::uint64_t key) const;
  // The table of the paragraph holding `pos`, if it anchors one.
  std::optional<std::uint64_t> table_at(std::size_t pos) const;

  // Writable access to the first footnote, endnote or table with that id, copied first when shared.
  // Finding it raises `rev` (before any change, so a nested edit always shows); null, with `rev`
  // unchanged, when there is none.
  Footnote* note_mut(std::uint64_t note_id);
  Footnote* endnote_mut(std::uint64_t note_id);
  Table* table_mut(std::uint64_t key);

  // After the text was set wholesale: the footnotes cut to, or padded with new empty ones up to, the
  // number of U+E00A in the text. Endnotes are left alone.
  void fix_notes();
  // The same for text anchors (new ones named "Anchor {}" after the low 24 bits of their id),
  // cross-references, index references, editorial notes and anchored objects.
  void fix_marks(std::uint64_t largest_anchor_elsewhere = 0);

  // ---- Moving formatted text between stories ----

  // The bytes [start, end) as a new story (id 0, no frames, `rev` 0) with their runs, the formats of
  // the paragraphs they touch and the objects whose markers lie in the range, shared with this story;
  // a table comes along exactly when its marker does. `end` before `start` gives an empty story.
  Story extract(std::size_t start, std::size_t end) const;
  // Pastes `source` at `pos` and gives the position just after it. The first pasted paragraph joins
  // the one at `pos` and keeps its format; the others take the source's formats, the last one holding
  // the rest of the split paragraph. Notes, text anchors and editorial notes are new records with
  // the ids the markers got here and copies of the source's contents; cross-references, index
  // references and anchored objects are shared; tables are copied under new keys taken in text order
  // from the document counter `next_id` (ids::take), passing over keys this story holds, since a
  // table key names its table in the whole document. A pasted table marker that would join a
  // paragraph already holding a marker, when either is a table's, gets a line feed between them, so
  // every table keeps a paragraph of its own.
  std::size_t insert_story(std::size_t pos, const Story& source, std::uint64_t& next_id);
  // Appends `source` after a line feed (or takes its content over when this text is empty), keeping
  // this story's id, frames and link. Tables move under their own keys, except that one whose key
  // this story holds already takes a new key from the document counter `next_id`; notes and editorial
  // notes get new ids after this story's own; anchors, cross-references, index references and
  // anchored objects come as they are, so references to the moved anchors stay valid. Nothing happens
  // when the source text is empty.
  void append_story(Story source, std::uint64_t& next_id);
  // Gives every table of this story (not those nested in its cells) a new key from the document
  // counter `next_id`, in key order, and its paragraph the new key: for a copy of a story that joins
  // a document beside the original, or one whose keys came from another document's counter.
  void rekey_tables(std::uint64_t& next_id);
};

class Story::RunIterator {
 public:
  RunIterator(const CharRun* run, std::size_t start) : run_(run), start_(start) {}
  RunSpan operator*() const { return RunSpan{start_, start_ + run_->len, run_}; }
  RunIterator& operator++() {
    start_ += run_->len;
    ++run_;
    return *this;
  }
  friend bool operator==(const RunIterator& a, const RunIterator& b) { return a.run_ == b.run_; }

 private:
  const CharRun* run_;
  std::size_t start_;
};

inline Story::RunIterator Story::Runs::begin() const { return RunIterator(chars->data(), 0); }
inline Story::RunIterator Story::Runs::end() const { return RunIterator(chars->data() + chars->size(), 0); }

// A footnote or an endnote: its id (unique within its story's `notes` or `endnotes`) and its own text,
// a story with id 0. Copying a footnote copies its text as a value, whose objects stay shared.
struct Footnote {
  std::uint64_t id = 0;
  Story text;
};

// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(Story);
QV_SHARED_EXTERN(Footnote);
QV_SHARED_EXTERN(std::vector<Shared<Footnote>>);
QV_SHARED_EXTERN(std::vector<ParaFormat>);
QV_SHARED_EXTERN(CrossRef);
QV_SHARED_EXTERN(std::vector<Shared<CrossRef>>);
QV_SHARED_EXTERN(EditorialNote);
QV_SHARED_EXTERN(std::vector<Shared<EditorialNote>>);
QV_SHARED_EXTERN(TextAnchor);
QV_SHARED_EXTERN(std::vector<Shared<TextAnchor>>);
QV_SHARED_EXTERN(IndexRef);
QV_SHARED_EXTERN(std::vector<Shared<IndexRef>>);
QV_SHARED_EXTERN(IdMap<std::uint64_t, Shared<Table>>);

}  // namespace qv
