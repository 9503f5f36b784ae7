// "book.syncStyles": the style source's paragraph styles, character styles and swatches copied into
// every other chapter by name, through one batch that rewrites only the chapters that changed.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/book/commands.hpp"
#include "engine/session.hpp"

namespace qv::cmd::book {
namespace {

constexpr std::string_view kSync = "book.syncStyles";

// Each source style, in source order, replaces every style of its name in `list` by a copy at the end.
// Names the source uses are dropped in one pass and the source appended after, which ends the same
// as removing and appending style by style (a name the source holds twice keeps its later style)
// without a pass over the list per source style.
template <typename Style>
void replace_by_name(std::vector<Style>& list, const std::vector<Style>& source) {
  std::vector<std::string_view> names;
  names.reserve(source.size());
  for (const Style& s : source) names.push_back(s.name);
  std::sort(names.begin(), names.end());
  std::erase_if(list, [&](const Style& s) { return std::binary_search(names.begin(), names.end(), std::string_view(s.name)); });
  // Of the source's styles of one name only the last would survive the removals of the later ones.
  std::vector<bool> kept(source.size(), true);
  {
    std::vector<std::pair<std::string_view, std::size_t>> order;
    order.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) order.emplace_back(source[i].name, i);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      if (order[i].first == order[i + 1].first) kept[order[i].second] = false;
    }
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (kept[i]) list.push_back(source[i]);
  }
}

}  // namespace

void sync_styles(Document& chapter, const Document& source) {
  const styles::Styles& from = source.styles_or_default();
  styles::Styles& to = chapter.styles_mut();
  replace_by_name(to.paragraph, from.paragraph);
  replace_by_name(to.character, from.character);
  for (const Swatch& swatch : source.swatches) {
    const auto own = std::find_if(chapter.swatches.begin(), chapter.swatches.end(),
                                  [&](const Swatch& s) { return s.name == swatch.name; });
    if (own == chapter.swatches.end()) {
      chapter.swatches.push_back(swatch);
    } else if (!own->locked) {
      *own = swatch;
    }
  }
}

EngineResult<json::Value> book_sync_styles(Session& session, const json::Value&) {
  if (!session.book) return std::unexpected(bad("book", "no book open"));
  const Book book = *session.book;
  auto batch = ChapterBatch::create(book.documents.size(), kSync);
  if (!batch) return std::unexpected(std::move(batch.error()));
  if (book.style_source >= book.documents.size()) return std::unexpected(bad(kSync, "the book is empty"));
  auto loaded = load(session, book.documents[book.style_source]);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // Only its styles and swatches are kept while the other chapters are read.
  Document source;
  source.styles = loaded->styles;
  source.swatches = std::move(loaded->swatches);
  loaded = Document();

  // Every chapter but the source counts as synchronised, whether or not it had to be rewritten.
  std::size_t synced = 0;
  for (std::size_t i = 0; i < book.documents.size(); ++i) {
    if (i == book.style_source) continue;
    const std::string& path = book.documents[i];
    if (auto ok = writable_chapter(session.docs, path, kSync); !ok) return std::unexpected(std::move(ok.error()));
    auto doc = load(session, path);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const styles::Styles styles_before = doc->styles_or_default();
    const std::vector<Swatch> swatches_before = doc->swatches;
    sync_styles(*doc, source);
    ++synced;
    // A chapter already in step with the source is left as it is, its file untouched.
    if (doc->styles_or_default() == styles_before && doc->swatches == swatches_before) continue;
    if (auto staged = batch->stage(path, *doc); !staged) return std::unexpected(std::move(staged.error()));
  }
  if (auto committed = std::move(*batch).commit(); !committed) return std::unexpected(std::move(committed.error()));
  json::Object out;
  out.insert_or_assign("synced", json::Value(static_cast<std::uint64_t>(synced)));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::book
