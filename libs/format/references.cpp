/*
 * Turns anchors, cross-references, index data and tables of contents into JSON and back. Each
 * record type has one constexpr table that pairs JSON keys with members, and its codec passes both
 * reading and writing to that table, so the two directions share one list of keys. IndexRange is
 * the exception: it is a choice between alternatives, so it goes through a tagging table and
 * hand-written conversion code. A fault found while reading comes back in the Result, and the
 * writers report through the Writer.
 */
#include "format/references.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "format/enums.hpp"
#include "format/ids.hpp"

namespace qv::json {

namespace {

// ---- Anchors, cross-references and their formats --------------------------------------------------

constexpr auto text_anchor_record = record<TextAnchor>("TextAnchor", required_field<&TextAnchor::id>("id"),
                                                       required_field<&TextAnchor::name>("name"));

// The order of the fields is also the order of the array form: the first value is the target, the
// second the format. Swapping the two lines would change what existing arrays mean, though objects
// would read as before.
constexpr auto cross_ref_record = record<CrossRef>("CrossRef", required_field<&CrossRef::target>("target"),
                                                   required_field<&CrossRef::format>("format"));

// The quoted keys are the stored form. A C++ member can be renamed freely, but a changed string no
// longer matches JSON already written.
constexpr auto xref_format_record = record<XrefFormat>("XrefFormat", required_field<&XrefFormat::name>("name"),
                                                       required_field<&XrefFormat::definition>("definition"));

// ---- Index ----------------------------------------------------------------------------------------

constexpr auto index_spec_record = record<IndexSpec>(
    "IndexSpec", field<&IndexSpec::story>("story"), field<&IndexSpec::title>("title"),
    field<&IndexSpec::section_headings>("sectionHeadings"), field<&IndexSpec::run_in>("runIn"),
    field<&IndexSpec::following_topic>("followingTopic"), field<&IndexSpec::between_pages>("betweenPages"),
    field<&IndexSpec::page_range>("pageRange"), field<&IndexSpec::between_entries>("betweenEntries"),
    field<&IndexSpec::before_cross_ref>("beforeCrossRef"));

// The predicate on "sort" only governs writing: true leaves the key out. "range" has no predicate,
// so it is written even when it is the plain current page.
constexpr auto index_ref_record =
    record<IndexRef>("IndexRef", required_field<&IndexRef::topics>("topics"),
                     field<&IndexRef::sort>("sort", &when_empty<&IndexRef::sort>), field<&IndexRef::range>("range"));

// In the order of IndexRange's alternatives.
constexpr std::array<AdjacentVariant, 6> index_range_variants{{
    {"currentPage", "CurrentPage", false},
    {"toEndOfStory", "ToEndOfStory", false},
    {"nextParagraphs", "NextParagraphs", true},
    {"suppressPageRange", "SuppressPageRange", false},
    {"see", "See", true},
    {"seeAlso", "SeeAlso", true},
}};
// The position in the variant table is the number exchanged with read_adjacent and write_adjacent.
// It must agree with both IndexRange::Kind and the order of the variant's alternatives: position 4
// is "see", Kind::see and IndexRange::See alike. A new kind has to be added at the same place in
// all three.
constexpr AdjacentTagging index_range_tagging{"IndexRange", "type", "value", index_range_variants};

// ---- Tables of contents ---------------------------------------------------------------------------

constexpr auto toc_entry_record = record<TocEntry>(
    "TocEntry", required_field<&TocEntry::style>("style"), field<&TocEntry::level>("level"),
    optional_field<&TocEntry::entry_style>("entryStyle"), field<&TocEntry::page_number>("pageNumber"),
    optional_field<&TocEntry::separator>("separator"));

// The title style is the one optional member; "pageNumbers" may be absent on reading but is always
// written.
constexpr auto toc_record =
    record<Toc>("Toc", required_field<&Toc::story>("story"), required_field<&Toc::title>("title"),
                required_field<&Toc::entries>("entries"), field<&Toc::page_numbers>("pageNumbers"),
                optional_field<&Toc::title_style>("titleStyle"));

}  // namespace

Result<TextAnchor> Codec<TextAnchor>::read(const Value& v, Setting s) { return text_anchor_record.read(v, s); }
void Codec<TextAnchor>::write(Writer& w, const TextAnchor& a) { text_anchor_record.write(w, a); }

Result<CrossRef> Codec<CrossRef>::read(const Value& v, Setting s) { return cross_ref_record.read(v, s); }
void Codec<CrossRef>::write(Writer& w, const CrossRef& x) { cross_ref_record.write(w, x); }

Result<XrefFormat> Codec<XrefFormat>::read(const Value& v, Setting s) { return xref_format_record.read(v, s); }
void Codec<XrefFormat>::write(Writer& w, const XrefFormat& f) { xref_format_record.write(w, f); }

Result<IndexSpec> Codec<IndexSpec>::read(const Value& v, Setting s) { return index_spec_record.read(v, s); }
void Codec<IndexSpec>::write(Writer& w, const IndexSpec& spec) { index_spec_record.write(w, spec); }

// read_adjacent works out the tag and hands the callback its position in the table, with a pointer
// to the content. The callback then builds the alternative that belongs to that position.
Result<IndexRange> Codec<IndexRange>::read(const Value& v, Setting s) {
  return read_adjacent<IndexRange>(
      v, index_range_tagging, s, [](std::size_t kind, const Value* content, Setting) -> Result<IndexRange> {
        // There is no default case, so a compiler that warns about unhandled enumerators points
        // here when a Kind is added. The content is dereferenced only in the three kinds whose
        // table flag is true; a flag and its case must change together.
        switch (static_cast<IndexRange::Kind>(kind)) {
          case IndexRange::Kind::currentPage: return IndexRange(IndexRange::CurrentPage{});
          case IndexRange::Kind::toEndOfStory: return IndexRange(IndexRange::ToEndOfStory{});
          case IndexRange::Kind::suppressPageRange: return IndexRange(IndexRange::SuppressPageRange{});
          case IndexRange::Kind::nextParagraphs: {
            // The count must fit 32 bits without a sign, so -1 or 4294967296 is an error and is
            // not wrapped.
            auto n = read_integer<std::uint32_t>(*content);
            if (!n) return std::unexpected(std::move(n.error()));
            return IndexRange(IndexRange::NextParagraphs{*n});
          }
          // Both kinds carry a topic string and share its reading; the kind is looked at again
          // below to choose between two distinct types.
          case IndexRange::Kind::see:
          case IndexRange::Kind::seeAlso: {
            auto topic = read_string(*content);
            if (!topic) return std::unexpected(std::move(topic.error()));
            if (kind == static_cast<std::size_t>(IndexRange::Kind::see)) return IndexRange(IndexRange::See{std::move(*topic)});
            return IndexRange(IndexRange::SeeAlso{std::move(*topic)});
          }
        }
        return std::unexpected(Error{"index range kind out of range"});  // read_adjacent gives only the six
      });
}

void Codec<IndexRange>::write(Writer& w, const IndexRange& r) {
  // This has to come before index() is used: a valueless variant answers variant_npos, which is no
  // position in the table of six.
  if (r.value.valueless_by_exception()) {
    w.refuse("an index range without a kind has no JSON form");
    return;
  }
  // The variant's index picks the tag and the callback adds the content. NextParagraphs{3} has
  // index 2, so the tag is "nextParagraphs" and the callback writes 3. For the three kinds without
  // content no branch matches and the callback writes nothing.
  write_adjacent(w, index_range_tagging, r.value.index(), [&](Writer& out) {
    if (const auto* n = std::get_if<IndexRange::NextParagraphs>(&r.value)) {
      out.integer(n->count);
    } else if (const auto* see = std::get_if<IndexRange::See>(&r.value)) {
      out.string(see->topic);
    } else if (const auto* also = std::get_if<IndexRange::SeeAlso>(&r.value)) {
      out.string(also->topic);
    }
  });
}

Result<IndexRef> Codec<IndexRef>::read(const Value& v, Setting s) { return index_ref_record.read(v, s); }
void Codec<IndexRef>::write(Writer& w, const IndexRef& r) { index_ref_record.write(w, r); }

Result<TocEntry> Codec<TocEntry>::read(const Value& v, Setting s) { return toc_entry_record.read(v, s); }
void Codec<TocEntry>::write(Writer& w, const TocEntry& e) { toc_entry_record.write(w, e); }

Result<Toc> Codec<Toc>::read(const Value& v, Setting s) { return toc_record.read(v, s); }
void Codec<Toc>::write(Writer& w, const Toc& t) { toc_record.write(w, t); }

}  // namespace qv::json
