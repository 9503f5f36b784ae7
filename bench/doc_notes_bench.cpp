#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace {

using namespace qv;

// 500 spreads of two pages with four text frames each and 2,000 stories, one per frame. Story ids run
// against the page order (the last story sits on the first page), so the reading order is a real sort.
// Every story holds `footnotes` footnotes; every second story holds one endnote, 1,000 in all.
Document notes_document(int footnotes) {
  Document d;
  std::uint64_t next = 0;
  std::string endnote_mark;
  utf8::append(endnote_mark, story::ENDNOTE_MARK);
  std::string footnote_mark;
  utf8::append(footnote_mark, story::FOOTNOTE_MARK);
  const std::uint64_t story_base = 1'000'000;
  int story_index = 0;
  for (int s = 0; s < 500; ++s) {
    Spread spread;
    spread.id = SpreadId{ids::take(next)};
    for (int p = 0; p < 2; ++p) {
      Page page;
      page.id = PageId{ids::take(next)};
      page.width = 612;
      page.height = 792;
      spread.pages.push_back(page);
    }
    layout_pages(spread.pages);
    for (int f = 0; f < 4; ++f, ++story_index) {
      const std::uint64_t frame = ids::take(next);
      const StoryId id{story_base - static_cast<std::uint64_t>(story_index)};
      Item it(ItemId{frame}, LayerId{1}, Shape::rectangle, shapes::rectangle({36.0 + 300 * f, 36, 300.0 + 300 * f, 756}));
      it.content = TextFrame{id, TextFrameOptions{}};
      spread.items.push_back(share(std::move(it)));

      Story st = Story::with_text(id, "A paragraph of body text.\nAnother one.", ParaFormat{});
      std::string marks;
      for (int n = 0; n < footnotes; ++n) marks += footnote_mark;
      if (story_index % 2 == 0) marks += endnote_mark;
      st.insert(st.text.size(), marks);
      for (Shared<Footnote>& note : st.endnotes.edit()) {
        make_mut(note).text =
            Story::with_text(StoryId{}, "An endnote of a few words, as most are.", ParaFormat{});
      }
      st.frames.edit().push_back(ItemId{frame});
      d.stories.emplace(id, share(std::move(st)));
    }
    d.spreads.push_back(share(std::move(spread)));
  }
  return d;
}

// The endnote story named by the document, built once.
Document with_endnote_story() {
  Document d = notes_document(0);
  const StoryId id{7};
  d.stories.emplace(id, share(Story(id)));
  d.endnote_story = id;
  d.sync_endnote_story();
  return d;
}

// What every successful edit pays: the rebuild compared with the stored story, which stays as it is.
void BM_SyncEndnoteStoryUnchanged(benchmark::State& state) {
  Document d = with_endnote_story();
  for (auto _ : state) {
    d.sync_endnote_story();
    benchmark::DoNotOptimize(d.stories);
  }
}
BENCHMARK(BM_SyncEndnoteStoryUnchanged)->Unit(benchmark::kMicrosecond);

// An edit that changed an endnote: the rebuilt story replaces the stored one.
void BM_SyncEndnoteStoryChanged(benchmark::State& state) {
  Document d = with_endnote_story();
  const StoryId id = *d.endnote_story;
  const Shared<Story> stale = share(Story(id));
  for (auto _ : state) {
    *d.stories.get(id) = stale;
    d.sync_endnote_story();
    benchmark::DoNotOptimize(d.stories);
  }
}
BENCHMARK(BM_SyncEndnoteStoryChanged)->Unit(benchmark::kMicrosecond);

// A document without an endnote story: nothing to do.
void BM_SyncEndnoteStoryNone(benchmark::State& state) {
  Document d = notes_document(0);
  for (auto _ : state) {
    d.sync_endnote_story();
    benchmark::DoNotOptimize(d.stories);
  }
}
BENCHMARK(BM_SyncEndnoteStoryNone);

// The first footnote number of every one of 2,000 stories, three footnotes each.
void BM_FootnoteStarts(benchmark::State& state) {
  const Document d = notes_document(3);
  for (auto _ : state) benchmark::DoNotOptimize(d.footnote_starts());
}
BENCHMARK(BM_FootnoteStarts)->Unit(benchmark::kMicrosecond);

// One story's first footnote number, as a single lookup computes it.
void BM_FootnoteStartOfOneStory(benchmark::State& state) {
  const Document d = notes_document(3);
  const StoryId middle = d.stories.begin()[1000].first;
  for (auto _ : state) benchmark::DoNotOptimize(d.footnote_start(middle));
}
BENCHMARK(BM_FootnoteStartOfOneStory)->Unit(benchmark::kMicrosecond);

}  // namespace
