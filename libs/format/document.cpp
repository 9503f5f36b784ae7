#include "format/document.hpp"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "doc/generated_text.hpp"
#include "doc/limits.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"
#include "format/assets.hpp"
#include "format/data_merge.hpp"
#include "format/ids.hpp"
#include "format/notes.hpp"
#include "format/pages.hpp"
#include "format/references.hpp"
#include "format/settings.hpp"
#include "format/structure.hpp"
#include "format/story.hpp"
#include "format/stroke_type.hpp"
#include "format/styles.hpp"
#include "format/swatch.hpp"
#include "format/text_variables.hpp"

namespace qv::json {

namespace {

// ---- The root record -----------------------------------------------------------------------------

bool xml_is_empty(const Document& d) {
  return d.xml.root.empty() && d.xml.tags.empty() && d.xml.style_map.empty() && d.xml.dtd.empty();
}
bool inks_are_default(const Document& d) {
  return d.inks.is_default();
}
bool data_merge_is_default(const Document& d) {
  return d.data_merge.is_default();
}

constexpr auto document_record = record<Document>(
    "Document", required_field<&Document::title>("title"), required_field<&Document::settings>("settings"),
    required_field<&Document::spreads>("spreads"), required_field<&Document::parents>("parents"),
    required_field<&Document::layers>("layers"), required_field<&Document::stories>("stories"),
    required_field<&Document::styles>("styles"), required_field<&Document::swatches>("swatches"),
    field<&Document::color_groups>("colorGroups", &when_empty<&Document::color_groups>),
    field<&Document::xml>("xml", &xml_is_empty),
    field<&Document::articles>(
        "articles", &when_empty<&Document::articles>),
    field<&Document::stroke_styles>("strokeStyles", &when_empty<&Document::stroke_styles>),
    field<&Document::inks>("inks", &inks_are_default), field<&Document::endnote_options>("endnoteOptions"),
    optional_field<&Document::endnote_story>("endnoteStory"),
    field<&Document::conditions>(
        "conditions", &when_empty<&Document::conditions>),
    required_field<&Document::sections>("sections"), field<&Document::assets>("assets"),
    field<&Document::hyperlinks>(
        "hyperlinks", &when_empty<&Document::hyperlinks>),
    field<&Document::data_merge>("dataMerge", &data_merge_is_default),
    field<&Document::bookmarks>(
        "bookmarks", &when_empty<&Document::bookmarks>),
    field<&Document::user_words>("userWords", &when_empty<&Document::user_words>),
    field<&Document::hyphenation_exceptions>("hyphenationExceptions", &when_empty<&Document::hyphenation_exceptions>),
    optional_field<&Document::toc>("toc"),
    field<&Document::text_variables>("textVariables"),
    field<&Document::footnote_options>("footnoteOptions"),
    field<&Document::xref_formats>("xrefFormats"),
    optional_field<&Document::index>("index"),
    field<&Document::created>("created"), field<&Document::modified>("modified"),
    required_field<&Document::next_id>("nextId"));

static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(document_record.fields())>> == 31);

}  // namespace

Result<Document> Codec<Document>::read(const Value& v, Setting s) {
  // What an absent key reads as: a new record's values, but the built-in variables and formats.
  Document doc;
  doc.text_variables = vars::defaults();
  doc.xref_formats = xref::default_formats();
  auto r = document_record.read_into(doc, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  doc.font_scope = 0;
  return doc;
}

void Codec<Document>::write(Writer& w, const Document& doc) { document_record.write(w, doc); }

}  // namespace qv::json

namespace qv::format {

json::ParseOptions document_parse_options() {
  json::ParseOptions options;
  options.max_depth = limits::DOCUMENT_JSON_DEPTH;
  options.duplicate_keys = json::DuplicateKeys::last_wins;
  return options;
}

json::Result<std::string> write_document(const Document& doc, std::string buffer) {
  json::Writer w(std::move(buffer), json::Layout::pretty);
  w.set_max_depth(limits::DOCUMENT_JSON_DEPTH);
  json::Codec<Document>::write(w, doc);
  return std::move(w).finish();
}

}  // namespace qv::format
