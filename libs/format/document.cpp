#include "format/document.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/parallel.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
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

// ---- The spreads and stories, on several threads -----------------------------------------------------

// The spreads and the stories are nearly all of a document's text, and each one is read from its own
// subtree and written from its own record: nothing a reader or writer of one touches (ids, styles,
// the items open on a thread) is shared with another. Lists of at least this many are read and
// written on several threads; each result is put in its place in order, so the document and the
// text, the first error included, are those reading and writing one after another would give.
constexpr std::size_t kThreadedParts = 8;
constexpr std::size_t kMostHelpers = 7;

// read(i) for each i below `count`, on several threads: all the values in order, or the error of the
// first part in order that fails. Parts after a failing one may be passed over.
template <typename T, typename Read>
Result<std::vector<T>> read_parts(std::size_t count, Read read) {
  std::vector<std::optional<Result<T>>> results(count);
  std::atomic<std::size_t> first_failed{count};
  parallel::for_each_index(count, kMostHelpers, [&](std::size_t i) {
    if (i > first_failed.load(std::memory_order_relaxed)) return;
    results[i].emplace(read(i));
    if (*results[i]) return;
    std::size_t seen = first_failed.load(std::memory_order_relaxed);
    while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  });
  std::vector<T> out;
  out.reserve(count);
  for (std::optional<Result<T>>& r : results) {
    // Every part before the first failing one was read; those passed over come after it.
    if (!*r) return std::unexpected(std::move(r->error()));
    out.push_back(std::move(**r));
  }
  return out;
}

// A part of `w` for each i below `count`, filled by write(part, i) on several threads; `w` has opened
// the array or object they go in, and has room for them all (each key and separator included), so
// that the spreads' text is not copied again and again as `w`'s buffer grows.
template <typename Write>
std::vector<Writer> written_parts(Writer& w, std::size_t count, Write write) {
  std::vector<Writer> parts;
  parts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) parts.push_back(w.part());
  parallel::for_each_index(count, kMostHelpers, [&](std::size_t i) { write(parts[i], i); });
  std::size_t bytes = 0;
  for (const Writer& part : parts) bytes += part.size() + 32;
  w.reserve(bytes);
  return parts;
}

bool threaded(const Writer& w, std::size_t count) { return count >= kThreadedParts && !w.builds_tree() && w.ok(); }

// The document's spreads.
struct ThreadedSpreadsCodec {
  using List = std::vector<Shared<Spread>>;
  static Result<List> read(const Value& v, Setting s) {
    const Array* a = v.if_array();
    if (!a || a->size() < kThreadedParts) return Codec<List>::read(v, s);
    return read_parts<Shared<Spread>>(a->size(), [&](std::size_t i) { return Codec<Shared<Spread>>::read((*a)[i], s); });
  }
  static void write(Writer& w, const List& list) {
    if (!threaded(w, list.size())) return Codec<List>::write(w, list);
    w.begin_array();
    std::vector<Writer> parts =
        written_parts(w, list.size(), [&](Writer& part, std::size_t i) { Codec<Shared<Spread>>::write(part, list[i]); });
    for (Writer& part : parts) w.put_part(std::move(part));
    w.end_array();
  }
};

// The document's stories, by id (the map's form is ids.hpp's).
struct ThreadedStoriesCodec {
  using Map = IdMap<StoryId, Shared<Story>>;
  static Result<Map> read(const Value& v, Setting s) {
    const Object* o = v.if_object();
    if (!o || o->size() < kThreadedParts) return Codec<Map>::read(v, s);
    const std::span<const Member> members = o->members();
    // A member's key is tested before its value is read: a bad key ends what is read.
    std::vector<std::pair<StoryId, Shared<Story>>> entries;
    entries.reserve(members.size());
    Result<std::uint64_t> key_fault = 0;
    for (const Member& m : members) {
      key_fault = read_id_key(m.key);
      if (!key_fault) break;
      entries.emplace_back(StoryId{*key_fault}, nullptr);
    }
    auto stories = read_parts<Shared<Story>>(
        entries.size(), [&](std::size_t i) { return Codec<Shared<Story>>::read(members[i].value, s); });
    if (!stories) return std::unexpected(std::move(stories.error()));
    if (!key_fault) return std::unexpected(std::move(key_fault.error()));
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].second = std::move((*stories)[i]);
    return id_map_of(std::move(entries));
  }
  static void write(Writer& w, const Map& map) {
    if (!threaded(w, map.size())) return Codec<Map>::write(w, map);
    w.begin_object();
    std::vector<Writer> parts = written_parts(
        w, map.size(), [&](Writer& part, std::size_t i) { Codec<Shared<Story>>::write(part, map.begin()[i].second); });
    for (std::size_t i = 0; i < parts.size(); ++i) {
      w.key(id_key_text(map.begin()[i].first.value));
      w.put_part(std::move(parts[i]));
    }
    w.end_object();
  }
};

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
    required_field<&Document::spreads, ThreadedSpreadsCodec>("spreads"),
    required_field<&Document::parents>("parents"),
    required_field<&Document::layers>("layers"), required_field<&Document::stories, ThreadedStoriesCodec>("stories"),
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

json::ParseOptions document_parse_options(std::size_t max_values) {
  json::ParseOptions options;
  options.max_values = max_values;
  options.max_depth = limits::DOCUMENT_JSON_DEPTH;
  options.duplicate_keys = json::DuplicateKeys::last_wins;
  options.keep_index = false;  // a document is read once; its records need the memory next
  return options;
}

json::Result<std::string> write_document(const Document& doc, std::string buffer) {
  json::Writer w(std::move(buffer), json::Layout::pretty);
  w.set_max_depth(limits::DOCUMENT_JSON_DEPTH);
  json::Codec<Document>::write(w, doc);
  return std::move(w).finish();
}

json::Result<std::vector<std::string>> write_document_pieces(const Document& doc) {
  json::Writer w(json::Layout::pretty);
  w.set_max_depth(limits::DOCUMENT_JSON_DEPTH);
  w.keep_parts_as_pieces();
  json::Codec<Document>::write(w, doc);
  return std::move(w).finish_pieces();
}

}  // namespace qv::format
