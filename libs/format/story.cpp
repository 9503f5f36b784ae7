/*
 * Reads and writes stories with all they hold: paragraph formats, character runs, tables, cells
 * and notes. Small codecs at the top let wrapper types pass as the value inside them, records list
 * the keys of plain structs, and character runs and the map of tables are converted by hand. The
 * conversion is recursive: a story leads to its tables, a table to its cells, and a cell's text
 * back to a story. Readers stop at a fault and return it, in lists and the table map with the
 * index or key where it occurred; the story writer limits how deep the recursion goes.
 */
#include "format/story.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "format/anchored_object.hpp"
#include "format/detail/descent.hpp"
#include "format/enums.hpp"
#include "format/graphic.hpp"
#include "format/ids.hpp"
#include "format/references.hpp"
#include "format/table.hpp"

namespace qv::json {

// A story's tracked text, formats and runs read and write as what they hold; a value read replaces
// the field through its barrier.
template <typename T>
struct Codec<Tracked<T>> : Codec<T> {};
// A paragraph's style name reads and writes as the string it holds.
template <>
struct Codec<StyleName> {
  // The setting goes unused, as a plain string reads the same way under each. Whether a style of
  // this name exists is not checked here.
  static Result<StyleName> read(const Value& v, Setting) {
    Result<std::string> s = read_string(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return StyleName(std::move(*s));
  }
  static void write(Writer& w, const StyleName& s) { w.string(s.str()); }
};

// A cell's text, strokes and picture read and write as the story, the array of four strokes and the
// optional picture they hold; a default part read stays the one every default cell shares.
template <>
struct Codec<CellText> {
  // This closes the circle: Codec<Story> reaches its tables, their cells and then this function,
  // which calls Codec<Story> again for the cell's own text.
  static Result<CellText> read(const Value& v, Setting s) {
    Result<Story> story = Codec<Story>::read(v, s);
    if (!story) return std::unexpected(std::move(story.error()));
    return CellText(std::move(*story));
  }
  static void write(Writer& w, const CellText& t) { Codec<Story>::write(w, *t); }
};
template <>
struct Codec<CellStrokes> {
  static Result<CellStrokes> read(const Value& v, Setting s) {
    Result<CellStrokes::Array> strokes = Codec<CellStrokes::Array>::read(v, s);
    if (!strokes) return std::unexpected(std::move(strokes.error()));
    return CellStrokes(*strokes);
  }
  static void write(Writer& w, const CellStrokes& strokes) { Codec<CellStrokes::Array>::write(w, strokes.get()); }
};
// A table's cells read and write as the list of cells they are.
template <class C>
struct Codec<CellBlocks<C>> {
  // Cells are appended one by one as they are read. The first bad cell ends the read, and the
  // cells gathered so far are discarded with the local block.
  static Result<CellBlocks<C>> read(const Value& v, Setting s) {
    const Array* a = v.if_array();
    if (!a) return std::unexpected(invalid_type(v, "a sequence"));
    CellBlocks<C> out;
    for (const Value& e : *a) {
      auto r = Codec<C>::read(e, s);
      // Only cells that read well are appended, so the size so far is the index of the failing
      // one: if the third cell is bad, two are stored and the error names index 2.
      if (!r) return std::unexpected(at_index(std::move(r.error()), out.size()));
      out.push_back(std::move(*r));
    }
    return out;
  }
  static void write(Writer& w, const CellBlocks<C>& cells) {
    w.begin_array();
    for (const C& c : cells) Codec<C>::write(w, c);
    w.end_array();
  }
};
// A story's paragraph formats read and write as the list they are.
template <class T>
struct Codec<BlockList<T>> {
  // Reading gathers a plain vector first and builds the block list from it in one go, so a fault
  // in an element leaves no half-built list.
  static Result<BlockList<T>> read(const Value& v, Setting s) {
    Result<std::vector<T>> list = Codec<std::vector<T>>::read(v, s);
    if (!list) return std::unexpected(std::move(list.error()));
    return BlockList<T>(std::move(*list));
  }
  static void write(Writer& w, const BlockList<T>& list) {
    w.begin_array();
    // The list is walked in place through its own for_each; no vector is made for writing.
    list.for_each([&](const T& e) { Codec<T>::write(w, e); });
    w.end_array();
  }
};
namespace detail {
// Lets optional_field treat a CellGraphic as an optional Graphic. It must stay ahead of
// cell_record: a specialization has to be declared before the first use that would instantiate the
// general template.
template <>
struct unwrap_optional<CellGraphic> {
  using type = Graphic;
};
}  // namespace detail

namespace {

// ---- Paragraph formats ----------------------------------------------------------------------------

bool para_without_para(const ParaFormat& p) {
  // True means the key is left out on writing; on reading, an absent key leaves the member at its
  // default. The predicates below follow the same convention.
  return p.para.is_empty();
}
bool para_without_chars(const ParaFormat& p) {
  return p.chars.is_empty();
}

// The style name is written even when the paragraph adds no formatting of its own, so the shortest
// object holds "style" alone.
constexpr auto para_format_record = record<ParaFormat>(
    "ParaFormat", required_field<&ParaFormat::style>("style"),
    field<&ParaFormat::para>("para", &para_without_para),
    field<&ParaFormat::chars>("chars", &para_without_chars), optional_field<&ParaFormat::table>("table"));

// ---- Stories --------------------------------------------------------------------------------------

bool story_not_vertical(const Story& s) {
  // Only a vertical story carries the key, so a story without it reads as horizontal.
  return !s.vertical;
}

using TablesCodec = Codec<std::map<std::uint64_t, Shared<Table>>>;

// The five required keys are always written, and so are "direction" and "rev", which have no
// predicate. The collections appear only when they hold something. "tables" names its codec
// explicitly because a JSON object has string keys while the map is keyed by number; TablesCodec
// converts between them.
constexpr auto story_record = record<Story>(
    "Story", required_field<&Story::id>("id"), required_field<&Story::text>("text"),
    required_field<&Story::paras>("paras"), required_field<&Story::chars>("chars"),
    required_field<&Story::frames>("frames"), field<&Story::direction>("direction"),
    field<&Story::vertical>("vertical", &story_not_vertical), field<&Story::rev>("rev"),
    field<&Story::tables, TablesCodec>("tables", &when_empty<&Story::tables>),
    field<&Story::notes>("notes", &when_empty<&Story::notes>),
    field<&Story::endnotes>("endnotes", &when_empty<&Story::endnotes>),
    field<&Story::anchors>("anchors", &when_empty<&Story::anchors>),
    field<&Story::xrefs>("xrefs", &when_empty<&Story::xrefs>),
    field<&Story::index_refs>("indexRefs", &when_empty<&Story::index_refs>),
    field<&Story::objects>("objects", &when_empty<&Story::objects>),
    field<&Story::editorial>("editorial", &when_empty<&Story::editorial>),
    optional_field<&Story::link>("link"));

// ---- Tables ---------------------------------------------------------------------------------------

bool cell_without_defined(const Cell& c) {
  // One true flag is enough to write all four: {false, true, false, false} goes out whole, as the
  // reader needs the positions to know which stroke is meant.
  return c.stroke_defined == std::array<bool, 4>{};
}
bool cell_without_priorities(const Cell& c) {
  // The same rule with zeros: {0, 0, 1, 0} is written in full, four zeros not at all.
  return c.stroke_priorities == std::array<std::int32_t, 4>{};
}
bool cell_without_style(const Cell& c) {
  return c.style.empty();
}
bool table_without_style(const Table& t) {
  return t.style.empty();
}

// Only "text" must be present. The stroke flags, stroke priorities, style and graphic are left out
// when they say nothing; the remaining keys are always written, so a cell's size and fill can be
// read without knowing the defaults.
constexpr auto cell_record = record<Cell>(
    "Cell", field<&Cell::row_span>("rowSpan"), field<&Cell::col_span>("colSpan"),
    required_field<&Cell::text>("text"), field<&Cell::fill>("fill"), field<&Cell::fill_tint>("fillTint"),
    field<&Cell::insets>("insets"), field<&Cell::vj>("vj"), field<&Cell::rotation>("rotation"),
    field<&Cell::strokes>("strokes"), field<&Cell::border_overrides>("borderOverrides"),
    field<&Cell::stroke_defined>("strokeDefined", &cell_without_defined),
    field<&Cell::stroke_priorities>("strokePriorities", &cell_without_priorities),
    field<&Cell::style>("style", &cell_without_style),
    optional_field<&Cell::graphic>("graphic"));

// Options are always written, a style only when it is named. Cells pass through the CellBlocks
// codec above, so a fault in one of them carries its index.
constexpr auto table_record =
    record<Table>("Table", required_field<&Table::id>("id"), required_field<&Table::rows>("rows"),
                  required_field<&Table::columns>("columns"), required_field<&Table::cells>("cells"),
                  field<&Table::options>("options"), field<&Table::style>("style", &table_without_style));

// ---- Notes ----------------------------------------------------------------------------------------

constexpr auto footnote_record = record<Footnote>("Footnote", required_field<&Footnote::id>("id"),
                                                  required_field<&Footnote::text>("text"));

// An editorial note has no default for any part: a missing author is a fault, while an empty
// string is a value like any other.
constexpr auto editorial_note_record = record<EditorialNote>(
    "EditorialNote", required_field<&EditorialNote::id>("id"),
    required_field<&EditorialNote::author>("author"), required_field<&EditorialNote::text>("text"));

// The opposite of the notes above: no key is required and all are written, so an empty object
// gives the default options.
constexpr auto endnote_options_record = record<EndnoteOptions>(
    "EndnoteOptions", field<&EndnoteOptions::style>("style"), field<&EndnoteOptions::start_at>("startAt"),
    field<&EndnoteOptions::prefix>("prefix"), field<&EndnoteOptions::suffix>("suffix"),
    field<&EndnoteOptions::heading>("heading"), field<&EndnoteOptions::heading_style>("headingStyle"),
    field<&EndnoteOptions::para_style>("paraStyle"), field<&EndnoteOptions::separator>("separator"));

}  // namespace

Result<ParaFormat> Codec<ParaFormat>::read(const Value& v, Setting s) {
  return para_format_record.read(v, s);
}
void Codec<ParaFormat>::write(Writer& w, const ParaFormat& p) {
  para_format_record.write(w, p);
}

// Two passes: "len" at once, the format's members set aside and read after the walk, so a bad or
// missing length is reported before any fault of the format.
Result<CharRun> Codec<CharRun>::read(const Value& v, Setting) {
  // Only an object will do. The records in this file can also take an array of values, but a run
  // cannot, and an array fails here as a wrong type.
  const Object* o = v.if_object();
  if (!o) return std::unexpected(invalid_type(v, "struct CharRun"));
  CharRun run;
  bool has_len = false;
  // These point into the value being read, which outlives the call, so nothing is copied. Null
  // means the key was not seen.
  const Value* over = nullptr;
  const Value* style = nullptr;
  // Keys other than these three are passed over without a fault, because no branch handles them.
  for (const Member& m : o->members()) {
    if (m.key == "len") {
      // A bad length ends the read at once, even if other members are faulty too: {"style": 5,
      // "len": -1} reports the length, not the style.
      auto n = read_integer<std::uint64_t>(m.value, "usize");
      if (!n) return std::unexpected(std::move(n.error()));
      run.len = static_cast<std::size_t>(*n);
      has_len = true;
    } else if (m.key == "over") {
      over = &m.value;
    } else if (m.key == "style") {
      style = &m.value;
    }
  }
  // A flag is needed because 0 is a length like any other and could not stand for "absent".
  if (!has_len) return std::unexpected(missing_field("len"));
  if (over) {
    // The member was set aside during the walk, so it is read as buffered whatever setting the
    // caller passed; that is why the parameter has no name.
    auto attrs = Codec<attrs::CharAttrs>::read(*over, Setting::buffered);
    if (!attrs) return std::unexpected(std::move(attrs.error()));
    run.over = std::move(*attrs);
  }
  // Checked after "over", so a run with a faulty "over" and no "style" reports the former.
  if (!style) return std::unexpected(missing_field("style"));
  auto name = read_string(*style);
  if (!name) return std::unexpected(std::move(name.error()));
  run.style = std::move(*name);
  return run;
}

// Writes "style" before "over", an order the reader does not depend on. An empty format is left
// out, and a read without the key leaves the run's format as a new CharRun has it.
void Codec<CharRun>::write(Writer& w, const CharRun& r) {
  w.begin_object();
  w.key("len");
  w.integer(static_cast<std::uint64_t>(r.len));
  w.key("style");
  w.string(r.style);
  if (!r.over.is_empty()) {
    w.key("over");
    Codec<attrs::CharAttrs>::write(w, r.over);
  }
  w.end_object();
}

Result<Story> Codec<Story>::read(const Value& v, Setting s) {
  return story_record.read(v, s);
}
// Fills a story the caller supplies; optional keys that are absent leave its members as they were,
// whereas read starts afresh.
Result<void> Codec<Story>::read_into(Story& story, const Value& v, Setting s) {
  return story_record.read_into(story, v, s);
}
void Codec<Story>::write(Writer& w, const Story& story) {
  // Notes and tables nested to any depth (a story in memory may nest deeper than the model allows)
  // cost bounded stack (format/detail/descent.hpp): the story and as many levels as the model allows.
  struct StoryKind;
  // The one added is the outermost story itself. Were the limit 3, a story and three levels
  // beneath it would be written and a fourth level refused. The object must stay in scope while
  // the record is written, since nested cell texts come back into this function during that call.
  const format::detail::Descent<StoryKind> descent(w, limits::MAX_NESTING + 1, [] {
    return "notes and tables nested more than " + std::to_string(limits::MAX_NESTING) + " levels deep have no JSON form";
  });
  // Past the limit the record is skipped, which is what ends the recursion.
  if (descent) story_record.write(w, story);
}

Result<Cell> Codec<Cell>::read(const Value& v, Setting s) {
  return cell_record.read(v, s);
}
void Codec<Cell>::write(Writer& w, const Cell& c) {
  cell_record.write(w, c);
}

Result<Table> Codec<Table>::read(const Value& v, Setting s) {
  return table_record.read(v, s);
}
void Codec<Table>::write(Writer& w, const Table& t) {
  table_record.write(w, t);
}

// The object's key, not the "id" inside the table, decides where a table is filed. An empty object
// gives an empty map.
Result<std::map<std::uint64_t, Shared<Table>>> TablesCodec::read(const Value& v, Setting s) {
  const Object* o = v.if_object();
  if (!o) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::uint64_t, Shared<Table>> tables;
  for (const Member& m : o->members()) {
    // A key that is no id is returned as it stands, without at_key; only faults inside a table are
    // marked with the key they were found under.
    auto key = read_id_key(m.key);
    if (!key) return std::unexpected(std::move(key.error()));
    auto table = Codec<Table>::read(m.value, s);
    if (!table) return std::unexpected(at_key(std::move(table.error()), m.key));
    // "-0" and "0" are one key: the later in byte order wins, as a repeated key does.
    tables.insert_or_assign(*key, share(std::move(*table)));
  }
  return tables;
}

void TablesCodec::write(Writer& w, const SharedMap<std::uint64_t, Shared<Table>>::Map& tables) {
  w.begin_object();
  for (const auto& [key, table] : tables) {
    // JSON keys are strings, so the id goes out as decimal text: table 12 is stored under "12",
    // which read_id_key turns back into 12.
    w.key(std::to_string(key));
    Codec<Shared<Table>>::write(w, table);
  }
  w.end_object();
}

Result<Footnote> Codec<Footnote>::read(const Value& v, Setting s) {
  return footnote_record.read(v, s);
}
void Codec<Footnote>::write(Writer& w, const Footnote& n) {
  footnote_record.write(w, n);
}

Result<EditorialNote> Codec<EditorialNote>::read(const Value& v, Setting s) {
  return editorial_note_record.read(v, s);
}
void Codec<EditorialNote>::write(Writer& w, const EditorialNote& n) {
  editorial_note_record.write(w, n);
}

// Follows the record alone; like the other codecs here it leaves the wording of faults to the
// record.
Result<EndnoteOptions> Codec<EndnoteOptions>::read(const Value& v, Setting s) {
  return endnote_options_record.read(v, s);
}
void Codec<EndnoteOptions>::write(Writer& w, const EndnoteOptions& o) {
  endnote_options_record.write(w, o);
}

}  // namespace qv::json
