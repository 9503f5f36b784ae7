// The Story Editor's frame: the story copied, its words counted, its name column built and the
// field drawn, for a story of 200 kB (aim under 3 ms) and of 1 MB (measured), beside an empty frame.
//
// Reading it: a frame per wheel step of 400 points over the field, down the story for 200 steps and
// back up for 200, each laying out the blocks that come on screen (or their galleys again), for
// stories of 200 kB and 1 MB. Aim: under 16 ms a frame.
//
// Typing into the field: a letter typed in the frame of its key, which sends its one replacement,
// and the frame after it, which shows the changed story, for stories of 200 kB and 1 MB (some 330
// pages of 3 kB). Aim: each of the two frames under 16 ms; the time given is of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/story_editor.hpp"

namespace {

using namespace qv;

// A new document holding one text frame whose story is BYTES of prose (none: one letter); its id.
std::uint64_t story_of(Session& session, std::size_t bytes) {
  if (!session.execute("file.new", json::Object())) std::abort();
  json::Object args;
  args.insert_or_assign("rect", json::Array{36.0, 36.0, 300.0, 200.0});
  args.insert_or_assign("content", "text");
  args.insert_or_assign("text", "x");
  if (!session.execute("frame.create", std::move(args))) std::abort();
  const std::uint64_t story = session.active_doc()->document->stories.begin()->first.value;
  std::string text;
  // Paragraphs of about 400 bytes, as prose comes.
  while (text.size() < bytes) {
    text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ";
    if (text.size() % 400 < 80) text += "\n";
  }
  json::Object set;
  set.insert_or_assign("story", story);
  set.insert_or_assign("text", text);
  if (bytes > 0 && !session.execute("story.setText", std::move(set))) std::abort();
  return story;
}

// A session whose story of `bytes` (none: no story open) is shown in the Story Editor, its first
// three frames drawn. Made in place: the frames' function refers to it.
struct EditorFrames {
  Session session;
  ui::DesignApp app;
  bench::Frames f;
  explicit EditorFrames(std::size_t bytes) : app(session, {}) {
    const std::uint64_t story = story_of(session, bytes);
    if (bytes > 0) app.panes.story_editor = story;
    f.app.fn = [this](ui::Context& c, ui::Rect) { ui::story_editor::show(app, c); };
    for (int i = 0; i < 3; ++i) f.frame();
  }
};

void BM_StoryEditorFrame(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  EditorFrames e(bytes);
  for (auto _ : state) e.f.frame();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StoryEditorFrame)->Arg(0)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_StoryEditorScrolling(benchmark::State& state) {
  EditorFrames e(static_cast<std::size_t>(state.range(0)));
  const ui::Pos2 over{400, 300};
  e.f.frame({ui::event::PointerMoved{over}});
  // How far the field's scroll area went, looked at now and then: a wheel that scrolled nothing would
  // time idle frames.
  const auto scrolled = [&] {
    e.f.ctx.impl().make_current();
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (std::string_view(w->Name).find("##story_scroll") != std::string_view::npos) return w->Scroll.y;
    }
    return 0.0f;
  };
  float furthest = 0.0f;
  std::int64_t step = 0;
  for (auto _ : state) {
    const float down = (step++ / 200) % 2 == 0 ? -400.0f : 400.0f;
    e.f.frame({ui::event::Scroll{{0.0f, down}}});
    if (step % 64 == 0) furthest = std::max(furthest, scrolled());
  }
  if (state.iterations() >= 128 && furthest < 10'000.0f) state.SkipWithError("the wheel did not scroll the story");
  state.counters["furthest_pt"] = furthest;
}
BENCHMARK(BM_StoryEditorScrolling)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_StoryEditorTyping(benchmark::State& state) {
  EditorFrames e(static_cast<std::size_t>(state.range(0)));
  bench::Frames& f = e.f;
  // The window opens at (60, 60): a click right of the name column, on the field's first line.
  f.click({460, 100});
  const auto story_size = [&] { return e.session.active_doc()->document->stories.begin()->second->text.size(); };
  const std::size_t before = story_size();
  for (auto _ : state) {
    f.frame({ui::event::Text{U'x'}});
    f.frame();
  }
  // Every letter reached the story, each in its own replacement.
  if (story_size() != before + static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("a typed letter did not reach the story");
  }
}
BENCHMARK(BM_StoryEditorTyping)->Arg(200'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
