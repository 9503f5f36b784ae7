#pragma once
// The generated tables of contents and indexes. Both are stories the system writes whole from the
// composed pages: the table of contents from the paragraphs of chosen paragraph styles, the index
// from the page references (U+E00D) in the text. The document keeps their settings (Document::toc,
// Document::index) so that either can be written again after the text has moved; page numbers are
// never stored, only taken from the composition each time a command runs.
//
// Every change goes through Session::edit, so a command that fails leaves document, styles,
// settings and selection as they were.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/document_records.hpp"
#include "doc/ids.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
namespace compose::cache {
class Cache;
}
}  // namespace qv

namespace qv::cmd::toc {

// The entry list of "toc.generate" and "toc.entries": "entries" (objects read as TocEntry) when
// present, else "styles" (names, levels 1, 2, … up to 9). Checked and normalised: levels 1–9, names
// of at most 256 characters, a separator of at most 64 on one line; an empty entry style and a lone
// tab separator stand for the defaults. Errors name "toc.generate".
EngineResult<std::vector<TocEntry>> entries_param(const json::Value& params);

// The text with every line feed, carriage return and paragraph separator made one space.
std::string one_line(std::string_view text);

// Ok when a paragraph style has exactly this name, else "no paragraph style `{}`".
EngineResult<void> para_style_exists(const Document& doc, std::string_view name);

// Appends "TOC Title" and "TOC Level 1" to "TOC Level {levels}" where no style of the name exists;
// the level styles have a right tab with dot leaders at max(width, 36). Existing styles stay as they are.
void ensure_styles(Document& doc, std::uint8_t levels, double width);

// One collected paragraph, in TOC order by (page index, y key, x key).
struct Found {
  std::string text;  // the paragraph's text, cleaned
  std::string page;  // the display name of its page
  std::size_t entry = 0;  // which TocEntry collected it
  std::size_t page_index = 0;
  std::int64_t y_key = 0;  // line top on the spread, tenths of a point
  std::int64_t x_key = 0;  // caret x on the spread, tenths of a point
  std::uint8_t level = 1;

  friend bool operator==(const Found&, const Found&) = default;
};

// The paragraphs the entries collect, from the page-independent composition of every story (but
// `skip`) that holds a paragraph of an entry's style; those not laid out on a document page are left
// out. `cache` supplies the compositions when given.
std::vector<Found> collect(const Document& doc, const std::vector<TocEntry>& entries, std::optional<StoryId> skip,
                           compose::cache::Cache* cache = nullptr);

// Writes the TOC story of `settings` from what collect finds, adding the TOC styles it lacks (with
// `width`, when given, as the text width of the tab stop); gives the number of entries found.
EngineResult<std::size_t> fill(Document& doc, const Toc& settings, std::optional<double> width,
                               compose::cache::Cache* cache = nullptr);

CheckResult has_toc(const Session& session);
EngineResult<json::Value> generate(Session& session, const json::Value& params);
EngineResult<json::Value> update(Session& session, const json::Value& params);
EngineResult<json::Value> entries(Session& session, const json::Value& params);

}  // namespace qv::cmd::toc

namespace qv::cmd::index {

// One page reference ready for the index: its page span (first and last document page index, absent
// when its marker is not laid out) and copies of its topics, sort keys and range.
struct Resolved {
  std::optional<std::pair<std::size_t, std::size_t>> pages;
  std::vector<std::string> topics;
  std::vector<std::string> sort;
  IndexRange range;

  friend bool operator==(const Resolved&, const Resolved&) = default;
};

struct ResolveRow {
  StoryId story;
  std::size_t pos = 0;  // the marker's byte offset
  Resolved resolved;
};

// The page references of every story but `skip`, by story id and then in text order, with the pages
// the composition laid their markers (and their range ends) out on.
std::vector<ResolveRow> resolve(compose::cache::Cache& cache, const Document& doc, std::optional<StoryId> skip);

// One paragraph of the generated index.
struct Line {
  std::string style;
  std::string text;

  friend bool operator==(const Line&, const Line&) = default;
};

// The index as paragraphs: the title; with section headings, a head at each change of the upper-case
// initial of the level-1 topics ("Symbols" for those not starting with a letter); topics sorted by
// their sort keys (else their text) without regard to case, each with its pages (ranges joined by the
// page-range text, pages by betweenPages) and see / see also targets. `page_name` names a page index.
std::vector<Line> build(const IndexSpec& spec, const std::vector<Resolved>& refs,
                        const std::function<std::string(std::size_t)>& page_name);

// Appends "Index Title", "Index Section Head" and "Index Level 1" to "Index Level 4" where no style of
// the name exists.
void ensure_styles(Document& doc);

CheckResult in_story_text(const Session& session);
CheckResult has_index(const Session& session);
EngineResult<json::Value> add_reference(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> generate(Session& session, const json::Value& params);
EngineResult<json::Value> update(Session& session, const json::Value& params);

}  // namespace qv::cmd::index
