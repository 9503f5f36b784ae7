#pragma once
// Stories of whole lines for the flow and finishing tests, composed with the plain font database
// (every glyph 6 pt wide at 12 pt, 9.6 pt above and 2.4 pt below the baseline, 14.4 pt leading):
// four four-letter words fill a 120 pt measure, and first baselines fall at 9.6 + 14.4 k.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"

namespace qv::compose::test {

inline double baseline_at(int slot) { return 9.6 + 14.4 * slot; }

// `n` lines of four four-letter words in a 120 pt measure.
inline std::string lines_of(int n) {
  std::string out;
  for (int i = 0; i < 4 * n; ++i) out += (i ? " " : "") + std::string(1, static_cast<char>('a' + i % 26)) + "bcd";
  return out;
}

using SetPara = std::function<void(attrs::ParaAttrFields&)>;
struct Para {
  std::string text;
  SetPara set = [](attrs::ParaAttrFields&) {};
};
inline Para plain(int lines) { return {lines_of(lines)}; }
inline Para with(int lines, SetPara set) { return {lines_of(lines), std::move(set)}; }

// The frames `rects` (each with `options`) threaded through one story of `paras` (hyphenation off),
// on a spread of two 600 × 800 pages.
inline Document flow_document(const std::vector<Rect>& rects, const TextFrameOptions& options,
                              const std::vector<Para>& paras) {
  std::vector<Item> items;
  std::vector<std::uint64_t> thread;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    items.push_back(frame_item(10 + i, 1, rects[i], options));
    thread.push_back(10 + i);
  }
  Document doc;
  doc.spreads.push_back(share(spread_of(2, std::move(items))));
  std::string text;
  for (std::size_t p = 0; p < paras.size(); ++p) text += (p ? "\n" : "") + paras[p].text;
  Story story = story_of(1, text, thread);
  for (std::size_t p = 0; p < paras.size(); ++p) {
    story.paras[p].para.edit().hyphenate = false;
    paras[p].set(story.paras[p].para.edit());
  }
  add_story(doc, std::move(story));
  return doc;
}

// The composition and what the run counted.
struct Flowed {
  ComposedStory story;
  std::uint64_t keep_rewinds = 0;
  std::uint64_t keep_budget = 0;
  std::uint64_t span_attempts = 0;
  std::uint64_t split_attempts = 0;
};

inline Flowed compose_run(const Document& doc) {
  const Story& story = *doc.story(StoryId{1});
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  const ComposeOptions options;
  detail::Run run(doc, story, specs, options, plain_fonts());
  detail::compose_paragraphs(run, 0, nullptr);
  Flowed out;
  out.keep_rewinds = run.keep_rewinds;
  out.keep_budget = run.keep_budget();
  out.span_attempts = run.span_attempts;
  out.split_attempts = run.split_attempts;
  detail::ParagraphRecords::Builder records;
  detail::add_own_paragraphs(records, run);
  out.story = detail::end_run(run, nullptr, records.finish(), {});
  return out;
}

}  // namespace qv::compose::test
