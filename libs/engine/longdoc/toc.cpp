// The table of contents: reading its entry list, collecting the paragraphs of the entries' styles
// from the composed pages, writing the TOC story, and the commands "toc.generate", "toc.update" and
// "toc.entries".
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/running_index.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "engine/longdoc/commands.hpp"
#include "engine/longdoc/detail/generated.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/references.hpp"

namespace qv::cmd::toc {
namespace {

// Generating and updating both end in `fill`, which gathers matching paragraphs with `collect`,
// prepares and checks the styles, then rewrites the TOC story. Listing runs the same `collect` but
// returns the hits as JSON and changes nothing. Requests pass through `entries_param`, which
// accepts two input shapes and yields one checked list. The settings kept in `doc.toc` let an
// update repeat the last generation without parameters, and they name the story that `collect` has
// to skip. Gathering comes before writing, because page numbers are read from the composed
// stories.
constexpr std::string_view kGenerate = "toc.generate";
constexpr std::string_view kUpdate = "toc.update";
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxName = 256;
constexpr std::size_t kMaxSeparator = 64;
constexpr std::size_t kMaxTitle = 1024;
constexpr std::uint8_t kMaxLevel = 9;
// Stands in for the text width when the caller gives none and the TOC story has no frame to
// measure.
constexpr double kDefaultWidth = 300;
// Floor for the position of the right tab stop, so a very narrow or zero-width frame still gets
// one away from the left edge.
constexpr double kMinWidth = 36;

EngineError fail(std::string message) { return bad(kGenerate, std::move(message)); }

// Takes the entry by value and returns it normalised. An empty entry style and a lone tab
// separator both become unset, so later code has one form for "use the default". An empty
// separator is kept, and text and page number then touch.
EngineResult<TocEntry> checked(TocEntry e) {
  if (e.level < 1 || e.level > kMaxLevel) {
    return std::unexpected(fail("level " + std::to_string(e.level) + " of `" + e.style + "` is not 1\u20139"));
  }
  const std::string name_limit = "style names are at most " + std::to_string(kMaxName) + " characters";
  if (longdoc::scalars(e.style) > kMaxName) return std::unexpected(fail(name_limit));
  if (e.entry_style && longdoc::scalars(*e.entry_style) > kMaxName) return std::unexpected(fail(name_limit));
  if (e.separator) {
    if (longdoc::scalars(*e.separator) > kMaxSeparator) {
      return std::unexpected(fail("the separator is at most " + std::to_string(kMaxSeparator) + " characters"));
    }
    // A line break in the separator would split one entry into two paragraphs, and `fill` would
    // then have fewer style names than paragraphs.
    e.separator = one_line(*e.separator);
  }
  if (e.entry_style && e.entry_style->empty()) e.entry_style.reset();
  // `fill` puts the tab back through `value_or("\t")`, so nothing is lost by dropping it here.
  if (e.separator && *e.separator == "\t") e.separator.reset();
  return e;
}

// Level 0 is treated as level 1, so the name stays within the levels `ensure_styles` prepares.
std::string level_style(std::uint8_t level) { return "TOC Level " + std::to_string(level == 0 ? 1 : level); }

// A cheap test on the paragraph formats that lets `collect` pass over a story before paying for
// its composition.
bool holds_entry_style(const Story& story, const std::vector<TocEntry>& entries) {
  for (const ParaFormat& p : story.paras)
    for (const TocEntry& e : entries)
      if (std::string_view(p.style) == e.style) return true;
  return false;
}

// The first match wins: when a style is listed twice, its paragraphs take the level, separator and
// entry style of the earlier entry.
std::optional<std::size_t> entry_of(std::string_view style, const std::vector<TocEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].style == style) return i;
  return std::nullopt;
}

// The text width of a frame (its text area), when the item exists.
std::optional<double> text_width(const Document& doc, ItemId frame) {
  const Item* item = doc.item(frame);
  if (!item) return std::nullopt;
  const Rect area = item->text_area();
  return std::max(0.0, area.x1 - area.x0);
}

}  // namespace

// Each line feed, carriage return or paragraph separator becomes one space, so "\r\n" gives two.
// The other bytes are copied unchanged, which keeps multi-byte characters whole.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      out += ' ';
    } else if (text.substr(i, 3) == "\u2029") {
      out += ' ';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// `entries` takes precedence: when it is present, `styles` is not looked at. An empty list passes
// as an empty result, which `generate` refuses and `entries` answers with an empty array.
EngineResult<std::vector<TocEntry>> entries_param(const json::Value& params) {
  const json::Object* o = params.if_object();
  if (!o || o->empty()) return std::unexpected(fail("give `entries` or `styles`"));
  std::vector<TocEntry> out;
  if (const json::Value* given = params.find("entries")) {
    const json::Array* list = given->if_array();
    if (!list) {
      // Not a list: the reader's own words for what it expected.
      auto read = json::read<std::vector<TocEntry>>(*given);
      return std::unexpected(fail(read ? std::string("expected an array") : read.error().text()));
    }
    if (list->size() > kMaxEntries) return std::unexpected(fail("at most " + std::to_string(kMaxEntries) + " entries"));
    for (const json::Value& v : *list) {
      auto read = json::read<TocEntry>(v);
      if (!read) return std::unexpected(fail(read.error().text()));
      out.push_back(std::move(*read));
    }
  } else if (const json::Array* styles = params.find("styles") ? params.find("styles")->if_array() : nullptr) {
    if (styles->size() > kMaxEntries) return std::unexpected(fail("at most " + std::to_string(kMaxEntries) + " styles"));
    for (std::size_t p = 0; p < styles->size(); ++p) {
      const std::optional<std::string_view> name = (*styles)[p].as_string();
      // A name that is not a string is skipped but still uses up its position: ["A", 5, "B"] gives
      // A level 1 and B level 3.
      if (!name) continue;
      TocEntry e;
      e.style = std::string(*name);
      // Position sets the level, capped at the deepest one: the ninth style and those after it all
      // get level 9.
      e.level = static_cast<std::uint8_t>(std::min<std::size_t>(p + 1, kMaxLevel));
      out.push_back(std::move(e));
    }
  } else {
    return std::unexpected(fail("give `entries` or `styles`"));
  }
  // The checks run on both input shapes here, and the first bad entry fails the whole request.
  for (TocEntry& e : out) {
    auto ok = checked(std::move(e));
    if (!ok) return std::unexpected(std::move(ok.error()));
    e = std::move(*ok);
  }
  return out;
}

EngineResult<void> para_style_exists(const Document& doc, std::string_view name) {
  for (const styles::ParagraphStyle& s : doc.styles_or_default().paragraph)
    if (s.name == name) return {};
  return std::unexpected(fail("no paragraph style `" + std::string(name) + "`"));
}

// Prepares a title style and one style for each level from 1 to `levels`, then passes them all to
// `add_missing_styles`. The title style is included even when the TOC has no title.
void ensure_styles(Document& doc, std::uint8_t levels, double width) {
  const double w = std::max(width, kMinWidth);
  std::vector<styles::ParagraphStyle> candidates;
  styles::ParagraphStyle title = longdoc::generated_style("TOC Title");
  title.para.edit().space_after = 12.0;
  title.chars.edit().size = 16.0;
  candidates.push_back(std::move(title));
  for (std::uint8_t n = 1; n <= levels; ++n) {
    styles::ParagraphStyle s = longdoc::generated_style(level_style(n));
    auto& para = s.para.edit();
    // Each level steps in by 12: level 1 starts at 0, level 3 at 24.
    para.left_indent = (n - 1) * 12.0;
    para.space_before = n == 1 ? 4.0 : 0.0;
    // The right-aligned stop sits at the text width, so with the default tab separator a page
    // number placed after the text ends at the right edge, behind a dotted leader.
    para.tabs = std::vector<attrs::TabStop>{attrs::TabStop{.position = w, .align = attrs::TabAlign::right, .leader = ". ", .align_on = {}}};
    candidates.push_back(std::move(s));
  }
  longdoc::add_missing_styles(doc, std::move(candidates));
}

// Finds each paragraph in a listed style that has visible text and a place on a page. `skip` names
// the TOC's own story; without it, entries written earlier could be collected again when their
// style is also listed.
std::vector<Found> collect(const Document& doc, const std::vector<TocEntry>& entries, std::optional<StoryId> skip,
                           compose::cache::Cache* cache) {
  std::vector<Found> out;
  if (entries.empty()) return out;
  for (const auto& [id, shared] : doc.stories) {
    if (!shared || (skip && id == *skip)) continue;
    const Story& story = *shared;
    if (!holds_entry_style(story, entries)) continue;
    // Without a cache the story is composed on the spot. Both ways yield a shared pointer, so the
    // rest of the loop doesn't care which was used.
    const compose::ComposedRef composed =
        cache ? cache->get_plain(doc, id) : std::make_shared<const compose::ComposedStory>(compose::compose_story(doc, id));
    if (!composed) continue;
    const compose::vars::Placer placer(doc, *composed);
    const std::vector<TextRange> ranges = story.para_ranges();
    const std::string_view text(story.text);
    for (std::size_t p = 0; p < ranges.size(); ++p) {
      const std::optional<std::size_t> entry = entry_of(std::string_view(story.para_format(p).style), entries);
      if (!entry) continue;
      const TextRange r = ranges[p];
      std::string cleaned = qv::xref::clean(text.substr(r.start, r.end - r.start));
      // Paragraphs with nothing left after cleaning make no entry. `fill` also relies on this when
      // it uses an empty `text` to recognise the first paragraph.
      if (cleaned.empty()) continue;
      const std::optional<compose::CaretPos> at = compose::caret(*composed, r.start, text);
      if (!at || at->frame >= composed->frames.size()) continue;
      const compose::FrameText& frame = composed->frames[at->frame];
      // A caret position alone does not show that the paragraph starts inside that frame. For a
      // frame holding offsets 0 to 40, a start at 39 counts and one at 40 does not. The second
      // test admits a start equal to the frame's own, even if the frame's range is empty.
      if (!(r.start < frame.end || r.start == frame.start)) continue;
      const std::optional<compose::vars::Place> place = placer.line_top(*at);
      if (!place) continue;
      const auto page = static_cast<std::size_t>(place->page);
      // The page is kept twice: its name is the text to print, its index is what the sort
      // compares, since names need not sort in page order.
      out.push_back(Found{.text = std::move(cleaned),
                          .page = doc.page_name(page),
                          .entry = *entry,
                          .page_index = page,
                          .y_key = place->y,
                          .x_key = place->x,
                          .level = entries[*entry].level});
    }
  }
  // Reading order is page, then height, then horizontal position: on one page a heading at y 50, x
  // 300 comes before one at y 80, x 36. Equal positions keep the order in which stories and
  // paragraphs were visited.
  std::stable_sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return std::tie(a.page_index, a.y_key, a.x_key) < std::tie(b.page_index, b.y_key, b.x_key);
  });
  return out;
}

// Returns the number of entries, not counting the title. It must run inside an edit, as it may add
// styles and replaces the story's text.
EngineResult<std::size_t> fill(Document& doc, const Toc& settings, std::optional<double> width,
                               compose::cache::Cache* cache) {
  const std::vector<Found> found = collect(doc, settings.entries, settings.story, cache);
  std::uint8_t levels = 1;
  for (const TocEntry& e : settings.entries) levels = std::max(levels, e.level);
  // A caller that has just made the frame passes its width. Otherwise the first frame of the story
  // is measured, with the default as fallback.
  if (!width) {
    width = kDefaultWidth;
    if (const Story* story = doc.story(settings.story); story && !story->frames.empty()) {
      if (const auto w = text_width(doc, story->frames.front())) width = *w;
    }
  }
  ensure_styles(doc, levels, *width);
  // Checked after `ensure_styles`, so an entry may name one of the generated styles, such as "TOC
  // Level 2", even in a document that had none before.
  for (const TocEntry& e : settings.entries) {
    if (!e.entry_style) continue;
    if (auto ok = para_style_exists(doc, *e.entry_style); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (settings.title_style) {
    if (auto ok = para_style_exists(doc, *settings.title_style); !ok) return std::unexpected(std::move(ok.error()));
  }

  // `text` and `names` grow together, one style name for each paragraph. Title "Contents" and one
  // level-1 entry "Intro" on page 3 give "Contents\nIntro\t3" with the names "TOC Title" and "TOC
  // Level 1".
  std::string text;
  std::vector<std::string> names;
  if (!settings.title.empty()) {
    text = settings.title;
    names.push_back(settings.title_style.value_or("TOC Title"));
  }
  for (const Found& f : found) {
    if (!text.empty()) text += '\n';
    const TocEntry& e = settings.entries[f.entry];
    const std::string separator = e.separator.value_or("\t");
    // Turning page numbers off for the whole TOC overrides the placement chosen in each entry, and
    // the separator goes with them.
    if (e.page_number == TocPageNumber::none || !settings.page_numbers) {
      text += f.text;
    } else if (e.page_number == TocPageNumber::after) {
      text += f.text + separator + f.page;
    } else {
      text += f.page + separator + f.text;
    }
    names.push_back(e.entry_style.value_or(level_style(f.level)));
  }

  Story* story = doc.story_mut(settings.story);
  // Reached when the recorded story is no longer in the document, for example on an update after
  // it was removed.
  if (!story) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{settings.story})));
  longdoc::write_paragraphs(*story, longdoc::plain_text(text), names);
  return found.size();
}

// Settings alone are not enough: the story they name must still exist too.
CheckResult has_toc(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d || !d->document->toc || !d->document->story(d->document->toc->story)) {
    return std::unexpected(std::string("the document has no table of contents"));
  }
  return {};
}

// Parameters are read and checked before the edit begins; the checks that need the document, such
// as whether a style exists, run inside it.
EngineResult<json::Value> generate(Session& session, const json::Value& params) {
  auto entries = entries_param(params);
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (entries->empty()) return std::unexpected(fail("no entries"));
  std::string title = str_param(params, "title").value_or("Contents");
  if (longdoc::scalars(title) > kMaxTitle) {
    return std::unexpected(fail("the title is at most " + std::to_string(kMaxTitle) + " characters"));
  }
  title = one_line(title);
  // An empty name counts as none.
  const std::string title_style_name = str_param(params, "titleStyle").value_or("");
  if (longdoc::scalars(title_style_name) > kMaxName) {
    return std::unexpected(fail("style names are at most " + std::to_string(kMaxName) + " characters"));
  }
  const bool page_numbers = bool_param(params, "pageNumbers").value_or(true);
  const bool replace = bool_param(params, "replace").value_or(true);
  const std::optional<Rect> rect = rect_param(params, "rect");
  if (rect && !longdoc::usable(*rect)) return std::unexpected(fail("`rect` must be finite with a positive size"));
  const std::size_t page = longdoc::page_index_param(params);

  compose::cache::Cache* cache = session.cache.get();
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    // Source styles are checked before a frame is made, so a misspelt name is reported first.
    for (const TocEntry& e : *entries) {
      if (auto ok = para_style_exists(doc, e.style); !ok) return std::unexpected(std::move(ok.error()));
    }
    StoryId story;
    std::optional<double> width;
    // The existing story is refilled when `replace` is on and that story still exists. Otherwise a
    // new frame is made and selected, and `doc.toc` then follows the new story, so later updates
    // no longer rewrite the former one.
    if (doc.toc && replace && doc.story(doc.toc->story)) {
      story = doc.toc->story;
    } else {
      auto made = longdoc::make_frame(doc, page, rect, kGenerate);
      if (!made) return std::unexpected(std::move(made.error()));
      story = made->second;
      sel = Selection{};
      sel.items.push_back(made->first);
      width = text_width(doc, made->first);
    }
    Toc settings{.story = story,
                 .title = title,
                 .entries = *entries,
                 .page_numbers = page_numbers,
                 .title_style = title_style_name.empty() ? std::nullopt
                                                         : std::optional<std::string>(title_style_name)};
    auto count = fill(doc, settings, width, cache);
    if (!count) return std::unexpected(std::move(count.error()));
    // Text offsets in the selection may lie beyond the rewritten text. The dereference relies on
    // `fill` having succeeded, since it fails when the story is missing.
    longdoc::keep_in_text(sel, *doc.story(story));
    doc.toc = std::move(settings);
    return longdoc::story_result(story, *count);
  });
}

EngineResult<json::Value> update(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->document->toc) return std::unexpected(bad(kUpdate, "no table of contents"));
  // A copy, so the edit works from fixed settings while it changes the document they came from.
  const Toc settings = *d->document->toc;
  compose::cache::Cache* cache = session.cache.get();
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    // No width is passed, so `fill` measures the first frame as it is now.
    auto count = fill(doc, settings, std::nullopt, cache);
    if (!count) return std::unexpected(std::move(count.error()));
    longdoc::keep_in_text(sel, *doc.story(settings.story));
    return longdoc::story_result(settings.story, *count);
  });
}

// Reads the active document without opening an edit. Style names are not checked for existence; an
// unknown one just matches nothing.
EngineResult<json::Value> entries(Session& session, const json::Value& params) {
  auto list = entries_param(params);
  if (!list) return std::unexpected(std::move(list.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  std::optional<StoryId> skip;
  if (doc.toc) skip = doc.toc->story;
  json::Array out;
  for (const Found& f : collect(doc, *list, skip, session.cache.get())) {
    json::Object o;
    o.insert_or_assign("level", json::Value(static_cast<std::uint64_t>(f.level)));
    o.insert_or_assign("text", json::Value(f.text));
    o.insert_or_assign("page", json::Value(f.page));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::toc
