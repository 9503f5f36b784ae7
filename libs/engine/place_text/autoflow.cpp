// Fit and autoflow: how a story fits its frames, and its overflow flowed onto added pages.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/place_text/place_text.hpp"
#include "fonts/fontdb.hpp"

namespace qv::place_text {
namespace {

using cmd::bad;

bool on_char_start(std::string_view text, std::size_t pos) {
  return pos >= text.size() || !story::is_continuation(text[pos]);
}

// A column, frame or page break (U+E002 to U+E004) in the text.
bool holds_break(std::string_view text) {
  for (std::size_t at = text.find('\xEE'); at != std::string_view::npos; at = text.find('\xEE', at + 1)) {
    if (at + 2 < text.size() && text[at + 1] == '\x80' && text[at + 2] >= '\x82' && text[at + 2] <= '\x84') {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// How the composition of the story holding `text` fits its frames.
Fit measured(const compose::ComposedStory& composed, std::string_view text) {
  Fit out;
  if (composed.overset) out.overset = static_cast<std::size_t>(*composed.overset);
  for (auto f = composed.frames.rbegin(); f != composed.frames.rend() && f->start >= f->end && f->lines.empty(); ++f) {
    ++out.empty_tail;
  }
  for (const compose::FrameText& f : composed.frames) {
    if (!(f.start < f.end && f.end <= text.size())) continue;
    const std::size_t start = f.start, end = f.end;
    if (!on_char_start(text, start) || !on_char_start(text, end)) continue;
    if (holds_break(text.substr(start, end - start))) continue;
    ++out.measured_frames;
    out.measured_bytes += end - start;
  }
  return out;
}

}  // namespace

Fit fit(const Document& doc, StoryId id, const fonts::FontDb& fonts) {
  const Story* story = doc.story(id);
  if (!story) return {};
  return measured(compose::compose_with_db(doc, *story, compose::frame_specs(doc, id), compose::ComposeOptions{}, fonts),
                  story->text);
}

Fit fit(const Document& doc, StoryId story) { return fit(doc, story, fonts::FontDb::global()); }

Fit fit(const Document& doc, StoryId id, compose::cache::Cache& cache) {
  const Story* story = doc.story(id);
  if (!story) return {};
  return measured(*cache.get(doc, id), story->text);
}

namespace {

// Takes out the last of `made` (pages an autoflow added, each with its one frame of the story's
// thread) whose frames the story, fitting as `fitted` says, does not reach; gives how many went. The
// composition is measured again after: should the story no longer fit, the document stays as it was.
// Through the cache that also leaves the composition of the document as it is left for whoever shows
// it next; through the cache that costs no composition where the composition made with the pages can
// be taken over without them (`refit`).
template <typename Measure>
std::size_t take_out_unreached(Document& doc, StoryId id, const std::vector<std::pair<std::size_t, ItemId>>& made,
                               const Fit& fitted, const Measure& refit) {
  const Story* story = doc.story(id);
  if (!story || fitted.empty_tail == 0) return 0;
  std::vector<std::size_t> pages;
  for (std::size_t k = made.size(); k-- > 0 && pages.size() < fitted.empty_tail;) {
    const auto& [page, frame] = made[k];
    // Only a page whose frame is still the thread's last but those already taken, still on that page.
    if (story->frames.size() <= pages.size() || story->frames[story->frames.size() - 1 - pages.size()] != frame ||
        doc.page_of_item(frame) != page) {
      break;
    }
    pages.push_back(page);
  }
  if (pages.empty()) return 0;
  Document before = doc;
  if (!doc.delete_pages(pages) || refit(doc).overset) {
    doc = std::move(before);
    return 0;
  }
  return pages.size();
}

template <typename Measure, typename Remeasure>
EngineResult<std::size_t> autoflow_with(Document& doc, StoryId id, std::size_t max_pages, std::string_view label,
                                        const Measure& fit, const Remeasure& refit) {
  const auto no_frame = [&] { return std::unexpected(bad(label, "the story has no frame")); };
  const auto last_frame = [&]() -> std::optional<ItemId> {
    const Story* story = doc.story(id);
    if (!story || story->frames.empty()) return std::nullopt;
    return story->frames.back();
  };
  const std::optional<ItemId> first_last = last_frame();
  if (!first_last) return no_frame();
  if (const std::optional<ItemLocation> at = doc.find(*first_last); !at || at->spread.kind != SpreadRef::Kind::doc) {
    return std::unexpected(bad(label, "autoflow works only from a frame on a document page"));
  }

  Fit now = fit(doc);
  if (!now.overset) return 0;
  std::size_t added = 0;
  // The pages added, in page order, each holding the one frame made on it: the last ones the story
  // does not reach once it fits are taken out again. They follow one another after the page of the
  // story's frame before them, so taking out the last does not move the others.
  std::vector<std::pair<std::size_t, ItemId>> made_pages;
  for (;;) {
    if (added >= max_pages) return std::unexpected(bad(label, "autoflow stopped after " + std::to_string(max_pages) + " pages"));
    const Story* story = doc.story(id);
    const std::size_t length = story ? story->text.size() : 0;
    const std::size_t remaining = length > *now.overset ? length - *now.overset : 0;
    std::size_t count = 1;
    if (now.measured_frames > 0) {
      const std::size_t per_frame = std::max<std::size_t>(1, now.measured_bytes / now.measured_frames);
      const std::size_t needed = remaining / per_frame + (remaining % per_frame != 0);
      count = needed == 0 ? 1 : std::min(needed, max_pages - added);
    }

    // A round that does not move the overflow on goes back to this.
    Document before = doc;
    const std::optional<ItemId> last = last_frame();
    if (!last) return no_frame();
    const std::size_t pages = qv::page_count(doc);
    const std::size_t page = doc.page_of_item(*last).value_or(pages == 0 ? 0 : pages - 1);
    const std::optional<detail::PageAt> at = detail::page_at(doc, page);
    // A round estimated past the document's page limit takes the pages left under it; with none
    // left the text stays over, and the refusal says why.
    if (pages < limits::MAX_PAGES) count = std::min(count, limits::MAX_PAGES - pages);
    if (auto inserted = doc.insert_pages(page, count, at ? at->page->parent : std::nullopt); !inserted) {
      return std::unexpected(EngineError::from(inserted.error()));
    }
    const LayerId layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
    // The added pages follow one another: one walk of the spreads finds them all, and the frames go
    // onto them and into the thread in one step.
    std::vector<std::pair<SpreadRef, Rect>> frames;
    frames.reserve(count);
    std::optional<detail::PageAt> made_page = detail::page_at(doc, page + 1);
    while (made_page && frames.size() < count) {
      frames.emplace_back(SpreadRef::doc(made_page->spread), made_page->page->margin_rect());
      made_page = detail::page_after(doc, *made_page);
    }
    if (frames.size() < count) return std::unexpected(bad(label, "page insert failed"));
    const auto made = doc.add_threaded_frames(*last, frames, layer);
    if (!made) return std::unexpected(EngineError::from(made.error()));
    for (std::size_t i = 0; i < made->size(); ++i) made_pages.emplace_back(page + 1 + i, (*made)[i]);

    const Fit after = fit(doc);
    if (!after.overset) return added + count - take_out_unreached(doc, id, made_pages, after, refit);
    if (*after.overset <= *now.overset) {
      doc = std::move(before);
      return std::unexpected(bad(label, "autoflow stopped after " + std::to_string(added) + " pages"));
    }
    added += count;
    now = after;
  }
}

}  // namespace

EngineResult<std::size_t> autoflow(Document& doc, StoryId id, std::size_t max_pages, std::string_view label,
                                   const fonts::FontDb& fonts) {
  const auto measure = [&](const Document& d) { return fit(d, id, fonts); };
  return autoflow_with(doc, id, max_pages, label, measure, measure);
}

EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages, std::string_view label) {
  return autoflow(doc, story, max_pages, label, fonts::FontDb::global());
}

EngineResult<std::size_t> autoflow(Document& doc, StoryId id, std::size_t max_pages, std::string_view label,
                                   compose::cache::Cache& cache) {
  // The composition the last round measured, which the document without the pages its text did not
  // reach takes over.
  compose::ComposedRef last;
  const auto measure = [&](const Document& d) {
    const Story* story = d.story(id);
    if (!story) return Fit{};
    last = cache.get(d, id);
    return measured(*last, story->text);
  };
  const auto remeasure = [&](const Document& d) {
    const Story* story = d.story(id);
    if (!story) return Fit{};
    const compose::ComposedRef longer = std::exchange(last, nullptr);
    return measured(*(longer ? cache.get_without_tail(d, id, *longer) : cache.get(d, id)), story->text);
  };
  return autoflow_with(doc, id, max_pages, label, measure, remeasure);
}

}  // namespace qv::place_text
