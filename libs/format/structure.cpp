/*
 * Reads and writes hyperlinks, bookmarks, articles, conditions and XML settings, for the most part
 * by handing each to a constexpr record that lists its keys. Hyperlink destinations go through an
 * adjacent tag instead, with a callback for the content. Bookmarks are asymmetric: reading
 * recurses through the record and is bounded by a per-thread depth counter, while writing walks
 * the tree with an explicit stack and spells out the keys itself.
 */
#include "format/structure.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "format/ids.hpp"
#include "format/text_or_item.hpp"

namespace qv::json {

namespace {

// ---- Hyperlinks -----------------------------------------------------------------------------------

// In the order of HyperlinkDest's alternatives.
constexpr std::array<AdjacentVariant, 3> dest_variants{{
    {"url", "Url", true},
    {"email", "Email", true},
    {"page", "Page", true},
}};
constexpr AdjacentTagging dest_tagging{"HyperlinkDest", "kind", "value", dest_variants};

// The source goes through HyperlinkSourceCodec, named explicitly, while the destination uses the
// Codec defined below.
constexpr auto hyperlink_record = record<Hyperlink>(
    "Hyperlink", required_field<&Hyperlink::id>("id"), required_field<&Hyperlink::name>("name"),
    required_field<&Hyperlink::source, HyperlinkSourceCodec>("source"), required_field<&Hyperlink::dest>("dest"));

// ---- Bookmarks ------------------------------------------------------------------------------------

// Bookmark levels one read may open. A parsed text reaches at most half of it (each level is an object
// and its "children" array under the parser's limit); only a value tree built in memory could go on,
// and it is refused here rather than read with a stack frame per level.
constexpr std::size_t max_bookmark_depth = ParseOptions{}.max_depth;
// Counts the child lists being read on this thread. Being thread_local, it keeps reads on
// different threads from adding to each other's depth, and it is back at 0 once the outermost list
// is done.
thread_local std::size_t bookmark_depth = 0;

// Sits between the bookmark record and the vector codec so that each level of recursion passes the
// counter: the record calls this read, which calls the vector codec, which calls
// Codec<Bookmark>::read and so the record again.
struct BookmarkChildren {
  static Result<std::vector<Bookmark>> read(const Value& v, Setting s) {
    // Tested before the increment, so a refused level leaves the counter as it was.
    if (bookmark_depth >= max_bookmark_depth) {
      return std::unexpected(Error{"bookmarks nested deeper than " + std::to_string(max_bookmark_depth) + " levels"});
    }
    ++bookmark_depth;
    auto children = Codec<std::vector<Bookmark>>::read(v, s);
    // Errors come back as values, so this runs after a failed read too. A return placed between
    // the increment and this line would leave the depth raised for later reads on the thread.
    --bookmark_depth;
    return children;
  }
  static void write(Writer& w, const std::vector<Bookmark>& children) { Codec<std::vector<Bookmark>>::write(w, children); }
};

// Used for reading only. Codec<Bookmark>::write names the same keys by hand, so a key added,
// renamed or reordered here has to change there as well.
constexpr auto bookmark_record =
    record<Bookmark>("Bookmark", required_field<&Bookmark::name>("name"), required_field<&Bookmark::page>("page"),
                     field<&Bookmark::children, BookmarkChildren>("children", &when_empty<&Bookmark::children>));

// ---- Articles, conditions, XML --------------------------------------------------------------------

constexpr auto article_record =
    record<Article>("Article", required_field<&Article::name>("name"), required_field<&Article::items>("items"),
                    field<&Article::export_>("export"));

constexpr auto condition_record =
    record<Condition>("Condition", required_field<&Condition::name>("name"),
                      required_field<&Condition::color>("color"), required_field<&Condition::visible>("visible"));

constexpr auto xml_tag_record =
    record<XmlTag>("XmlTag", required_field<&XmlTag::name>("name"), required_field<&XmlTag::color>("color"));

constexpr auto xml_settings_record = record<XmlSettings>(
    "XmlSettings", field<&XmlSettings::root>("root"), field<&XmlSettings::tags>("tags"),
    field<&XmlSettings::style_map>("styleMap"), field<&XmlSettings::dtd>("dtd", &when_empty<&XmlSettings::dtd>));

}  // namespace

Result<HyperlinkDest> Codec<HyperlinkDest>::read(const Value& v, Setting s) {
  return read_adjacent<HyperlinkDest>(
      v, dest_tagging, s, [](std::size_t kind, const Value* content, Setting) -> Result<HyperlinkDest> {
        // The cast relies on dest_variants and HyperlinkDest::Kind having the same order. Page is
        // the one kind with a number; the other two share the string read below. The content is
        // dereferenced directly in each branch, so this depends on read_adjacent passing a value
        // for all three kinds.
        if (static_cast<HyperlinkDest::Kind>(kind) == HyperlinkDest::Kind::page) {
          auto page = read_integer<std::uint64_t>(*content);
          if (!page) return std::unexpected(std::move(page.error()));
          return HyperlinkDest(HyperlinkDest::Page{*page});
        }
        auto address = read_string(*content);
        if (!address) return std::unexpected(std::move(address.error()));
        if (static_cast<HyperlinkDest::Kind>(kind) == HyperlinkDest::Kind::url) {
          return HyperlinkDest(HyperlinkDest::Url{std::move(*address)});
        }
        return HyperlinkDest(HyperlinkDest::Email{std::move(*address)});
      });
}

void Codec<HyperlinkDest>::write(Writer& w, const HyperlinkDest& d) {
  // Has to come before write_adjacent, since the index of a valueless variant names no entry in
  // dest_variants.
  if (d.value.valueless_by_exception()) {
    w.refuse("a hyperlink destination without a kind has no JSON form");
    return;
  }
  // The kind's name is chosen by the index, and the callback writes only the content that goes
  // with it.
  write_adjacent(w, dest_tagging, d.value.index(), [&](Writer& out) {
    if (const auto* url = std::get_if<HyperlinkDest::Url>(&d.value)) {
      out.string(url->value);
    } else if (const auto* email = std::get_if<HyperlinkDest::Email>(&d.value)) {
      out.string(email->value);
    } else if (const auto* page = std::get_if<HyperlinkDest::Page>(&d.value)) {
      out.integer(page->value);
    }
  });
}

Result<Hyperlink> Codec<Hyperlink>::read(const Value& v, Setting s) { return hyperlink_record.read(v, s); }
void Codec<Hyperlink>::write(Writer& w, const Hyperlink& h) { hyperlink_record.write(w, h); }

Result<Bookmark> Codec<Bookmark>::read(const Value& v, Setting s) { return bookmark_record.read(v, s); }

// The tree is walked with a list of the open bookmarks, and the walk stops at the writer's first
// refusal: a tree nested far past what a file may hold is refused after the levels a file can hold.
void Codec<Bookmark>::write(Writer& w, const Bookmark& root) {
  // A bookmark whose "children" array has been begun and not yet ended, with the index of the
  // child to write next. The pointer refers into the tree being written, which stays unchanged
  // during the walk.
  struct Open {
    const Bookmark* bookmark;
    std::size_t next_child;
  };
  std::vector<Open> open;
  // Writes a bookmark's own keys. A leaf is closed at once; one with children is left open and
  // pushed, and the loop below ends it.
  const auto begin = [&](const Bookmark& b) {
    w.begin_object();
    w.key("name");
    w.string(b.name);
    w.key("page");
    w.integer(b.page);
    if (b.children.empty()) {
      w.end_object();
      return;
    }
    w.key("children");
    w.begin_array();
    open.push_back({&b, 0});
  };
  // For a root with leaves B and C, this call opens the root, the first two passes of the loop
  // write B and C, and the third finds index 2 equal to the child count and closes the root.
  begin(root);
  while (!open.empty() && w.ok()) {
    const Bookmark& parent = *open.back().bookmark;
    // The index is taken and advanced before begin runs, because begin may push and reallocate the
    // list, which would invalidate a reference to its last entry. The parent reference stays
    // valid, as it points into the tree and not into the list.
    const std::size_t i = open.back().next_child++;
    if (i < parent.children.size()) {
      begin(parent.children[i]);
    } else {
      // Closes in reverse order of opening: the "children" array first, then the bookmark's
      // object.
      w.end_array();
      w.end_object();
      open.pop_back();
    }
  }
}

Result<Article> Codec<Article>::read(const Value& v, Setting s) {
  Article a;
  a.export_ = true;  // an article counts for export unless its record says otherwise
  // Fills the object prepared above instead of a fresh one, so the preset survives when "export"
  // is absent and is overwritten when it is present.
  auto r = article_record.read_into(a, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return a;
}
void Codec<Article>::write(Writer& w, const Article& a) { article_record.write(w, a); }

Result<Condition> Codec<Condition>::read(const Value& v, Setting s) { return condition_record.read(v, s); }
void Codec<Condition>::write(Writer& w, const Condition& c) { condition_record.write(w, c); }

Result<XmlTag> Codec<XmlTag>::read(const Value& v, Setting s) { return xml_tag_record.read(v, s); }
void Codec<XmlTag>::write(Writer& w, const XmlTag& t) { xml_tag_record.write(w, t); }

Result<XmlSettings> Codec<XmlSettings>::read(const Value& v, Setting s) { return xml_settings_record.read(v, s); }
void Codec<XmlSettings>::write(Writer& w, const XmlSettings& x) { xml_settings_record.write(w, x); }

}  // namespace qv::json
