/*
 * Reads and writes the document's style set and the paragraph, character and object styles and
 * export tags in it. Each type has a constexpr record naming its keys, and the codec methods
 * mostly forward to it. Two steps are done by hand: the export-tag map is walked entry by entry
 * because its keys are free text, and the style set is emptied before its record fills it.
 */
#include "format/styles.hpp"

#include <utility>

#include "doc/attrs/char.hpp"
#include "doc/attrs/cjk_sets.hpp"
#include "doc/attrs/para.hpp"
#include "format/paint.hpp"
#include "format/table_styles.hpp"
#include "format/text_frame.hpp"

namespace qv::json {

namespace {

using styles::CharacterStyle;
using styles::ExportTag;
using styles::ObjectStyle;
using styles::ParagraphStyle;
using styles::Styles;
using ExportTags = std::map<std::string, ExportTag, std::less<>>;

// The order of the fields is part of the format: it sets the order in which keys are written and
// the position of each value in the array form. A field inserted in the middle would shift the
// later positions.
constexpr auto paragraph_style_record = record<ParagraphStyle>(
    "ParagraphStyle", required_field<&ParagraphStyle::name>("name"),
    optional_field<&ParagraphStyle::based_on>("basedOn"), optional_field<&ParagraphStyle::next_style>("nextStyle"),
    field<&ParagraphStyle::para>("para"), field<&ParagraphStyle::chars>("chars"),
    field<&ParagraphStyle::shortcut>("shortcut", &when_empty<&ParagraphStyle::shortcut>));

constexpr auto character_style_record = record<CharacterStyle>(
    "CharacterStyle", required_field<&CharacterStyle::name>("name"),
    optional_field<&CharacterStyle::based_on>("basedOn"), field<&CharacterStyle::chars>("chars"),
    field<&CharacterStyle::shortcut>("shortcut", &when_empty<&CharacterStyle::shortcut>));

constexpr auto object_style_record = record<ObjectStyle>(
    "ObjectStyle", field<&ObjectStyle::name>("name"), optional_field<&ObjectStyle::based_on>("basedOn"),
    optional_field<&ObjectStyle::fill>("fill"), optional_field<&ObjectStyle::stroke>("stroke"),
    optional_field<&ObjectStyle::paragraph_style>("paragraphStyle"),
    optional_field<&ObjectStyle::text_frame>("textFrame"));

// The member is class_ because class is a C++ keyword; the key in the file is plain "class".
constexpr auto export_tag_record =
    record<ExportTag>("ExportTag", field<&ExportTag::tag>("tag"), field<&ExportTag::class_>("class"));

// A field that is not required keeps what the set held before the read. The reader therefore
// empties "cell" and "table" beforehand; "compositeFonts", "mojikumiTables" and "exportTags" are
// not emptied there, so an absent one keeps what a default Styles holds.
constexpr auto styles_record = record<Styles>(
    "Styles", field<&Styles::composite_fonts>("compositeFonts", &when_empty<&Styles::composite_fonts>),
    field<&Styles::mojikumi_tables>("mojikumiTables", &when_empty<&Styles::mojikumi_tables>),
    field<&Styles::export_tags>("exportTags", &when_empty<&Styles::export_tags>),
    required_field<&Styles::paragraph>("paragraph"), required_field<&Styles::character>("character"),
    required_field<&Styles::object>("object"), field<&Styles::cell>("cell"), field<&Styles::table>("table"),
    required_field<&Styles::default_paragraph>("defaultParagraph"),
    required_field<&Styles::default_character>("defaultCharacter"),
    required_field<&Styles::default_text_frame>("defaultTextFrame"),
    required_field<&Styles::default_graphic_frame>("defaultGraphicFrame"));

}  // namespace

Result<ParagraphStyle> Codec<ParagraphStyle>::read(const Value& v, Setting s) {
  return paragraph_style_record.read(v, s);
}
void Codec<ParagraphStyle>::write(Writer& w, const ParagraphStyle& style) { paragraph_style_record.write(w, style); }

Result<CharacterStyle> Codec<CharacterStyle>::read(const Value& v, Setting s) {
  return character_style_record.read(v, s);
}
void Codec<CharacterStyle>::write(Writer& w, const CharacterStyle& style) { character_style_record.write(w, style); }

Result<ObjectStyle> Codec<ObjectStyle>::read(const Value& v, Setting s) { return object_style_record.read(v, s); }
void Codec<ObjectStyle>::write(Writer& w, const ObjectStyle& style) { object_style_record.write(w, style); }

Result<ExportTag> Codec<ExportTag>::read(const Value& v, Setting s) { return export_tag_record.read(v, s); }
void Codec<ExportTag>::write(Writer& w, const ExportTag& tag) { export_tag_record.write(w, tag); }

Result<ExportTags> Codec<ExportTags>::read(const Value& v, Setting s) {
  const Object* o = v.if_object();
  if (!o) return std::unexpected(invalid_type(v, "a map"));
  ExportTags tags;
  for (const Member& m : o->members()) {  // in byte order already: each goes in at the end
    auto tag = Codec<ExportTag>::read(m.value, s);
    // A failure in one entry ends the whole read, and the error is given that entry's key so that
    // the message can point to it.
    if (!tag) return std::unexpected(at_key(std::move(tag.error()), m.key));
    // The end() hint makes each insertion amortised constant time while keys arrive in ascending
    // order, such as "c:Body" before "p:Body". The hint affects speed only: a key out of order
    // would still land in its sorted place.
    tags.insert_or_assign(tags.end(), m.key.str(), std::move(*tag));
  }
  return tags;
}

void Codec<ExportTags>::write(Writer& w, const ExportTags& tags) {
  w.begin_object();
  // No sorting is needed for the byte order: the map iterates in key order, and std::string
  // compares its characters as unsigned bytes.
  for (const auto& [key, tag] : tags) {
    w.key(key);
    Codec<ExportTag>::write(w, tag);
  }
  w.end_object();
}

// Starts from a set without any style: "cell" and "table" are the only lists that may be absent, and
// an absent one reads as empty, never as a new document's built-in styles.
Result<Styles> Codec<Styles>::read(const Value& v, Setting s) {
  Styles set;
  // The clearing must precede read_into. Done afterwards, it would throw away the lists just read;
  // left out, an absent "cell" or "table" would keep the default set's entries.
  set.paragraph.clear();
  set.character.clear();
  set.object.clear();
  set.cell.clear();
  set.table.clear();
  auto r = styles_record.read_into(set, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return set;
}

void Codec<Styles>::write(Writer& w, const Styles& set) { styles_record.write(w, set); }

}  // namespace qv::json
