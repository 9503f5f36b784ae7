#include "format/document.hpp"

#include <string>
#include <string_view>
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
#include "format/ids.hpp"
#include "format/notes.hpp"
#include "format/pages.hpp"
#include "format/settings.hpp"
#include "format/story.hpp"
#include "format/stroke_type.hpp"
#include "format/styles.hpp"
#include "format/swatch.hpp"

namespace qv::json {

namespace {

// ---- Records whose forms are not in the file yet -------------------------------------------------
//
// Their keys read only when they hold nothing (an empty list, an empty object for a record that has
// no data then) and are written only when the document holds nothing there: whatever a file or a
// document holds under them is refused whole, naming the key, rather than dropped.

struct Pending {
  std::string_view key;
  std::string_view what;
  bool empty_object_reads = false;  // {} is the record holding nothing (not so for a set toc)
};

template <typename T>
inline constexpr bool is_vector_v = false;
template <typename T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

template <typename T, const Pending& P>
struct PendingCodec {
  static Result<T> read(const Value& v, Setting) {
    if constexpr (is_vector_v<T>) {
      const Array* a = v.if_array();
      if (!a) return std::unexpected(invalid_type(v, "a sequence"));
      if (a->empty()) return T{};
    } else {
      const Object* o = v.if_object();
      if (P.empty_object_reads && o && o->empty()) return T{};
    }
    return std::unexpected(Error{"document key \"" + std::string(P.key) + "\" cannot be read: " +
                                 std::string(P.what) + " have no file form in this version"});
  }
  static void write(Writer& w, const T& value) {
    if (!(value == T{})) {
      w.refuse(std::string(P.what) + " have no file form in this version: the document cannot be written");
      return;
    }
    if constexpr (is_vector_v<T>) {
      w.begin_array();
      w.end_array();
    } else {
      w.begin_object();
      w.end_object();
    }
  }
};

constexpr Pending xml_pending{"xml", "XML structure settings", true};
constexpr Pending articles_pending{"articles", "articles"};
constexpr Pending conditions_pending{"conditions", "conditions"};
constexpr Pending hyperlinks_pending{"hyperlinks", "hyperlinks"};
constexpr Pending data_merge_pending{"dataMerge", "data-merge settings", true};
constexpr Pending bookmarks_pending{"bookmarks", "bookmarks"};
constexpr Pending toc_pending{"toc", "tables of contents"};
constexpr Pending variables_pending{"textVariables", "text variables"};
constexpr Pending xref_formats_pending{"xrefFormats", "cross-reference formats"};
constexpr Pending index_pending{"index", "index settings"};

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
    field<&Document::xml, PendingCodec<XmlSettings, xml_pending>>("xml", &xml_is_empty),
    field<&Document::articles, PendingCodec<std::vector<Article>, articles_pending>>(
        "articles", &when_empty<&Document::articles>),
    field<&Document::stroke_styles>("strokeStyles", &when_empty<&Document::stroke_styles>),
    field<&Document::inks>("inks", &inks_are_default), field<&Document::endnote_options>("endnoteOptions"),
    optional_field<&Document::endnote_story>("endnoteStory"),
    field<&Document::conditions, PendingCodec<std::vector<Condition>, conditions_pending>>(
        "conditions", &when_empty<&Document::conditions>),
    required_field<&Document::sections>("sections"), field<&Document::assets>("assets"),
    field<&Document::hyperlinks, PendingCodec<std::vector<Hyperlink>, hyperlinks_pending>>(
        "hyperlinks", &when_empty<&Document::hyperlinks>),
    field<&Document::data_merge, PendingCodec<DataMerge, data_merge_pending>>("dataMerge", &data_merge_is_default),
    field<&Document::bookmarks, PendingCodec<std::vector<Bookmark>, bookmarks_pending>>(
        "bookmarks", &when_empty<&Document::bookmarks>),
    field<&Document::user_words>("userWords", &when_empty<&Document::user_words>),
    field<&Document::hyphenation_exceptions>("hyphenationExceptions", &when_empty<&Document::hyphenation_exceptions>),
    optional_field<&Document::toc, PendingCodec<Toc, toc_pending>>("toc"),
    field<&Document::text_variables, PendingCodec<std::vector<TextVariable>, variables_pending>>("textVariables"),
    field<&Document::footnote_options>("footnoteOptions"),
    field<&Document::xref_formats, PendingCodec<std::vector<XrefFormat>, xref_formats_pending>>("xrefFormats"),
    optional_field<&Document::index, PendingCodec<IndexSpec, index_pending>>("index"),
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
