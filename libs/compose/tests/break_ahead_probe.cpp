// Under ThreadSanitizer (the tsan presets): a long story composed with the helper threads shaping and
// breaking its paragraphs ahead, on fresh threads (whose shaping memos are empty, so that every
// paragraph goes to the helpers), while another thread composes it too. Exits 0 when every
// composition equals the one made without helpers; the checker's own report fails the test on a race
// between a helper and the composing thread.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"

using namespace qv;
using namespace qv::compose;

int main() {
  const std::string text = test::gpl_paragraphs();
  if (text.size() < 30000) {
    std::fprintf(stderr, "Debian's GPL-3 text is missing\n");
    return 1;
  }
  std::vector<Item> frames;
  std::vector<std::uint64_t> thread;
  for (std::uint64_t f = 0; f < 16; ++f) {
    const double left = 600.0 * static_cast<double>(f) + 40;
    frames.push_back(test::frame_item(10 + f, 1, {left, 40, left + 300, 760}));
    thread.push_back(10 + f);
  }
  Document doc;
  doc.spreads.push_back(share(test::spread_of(frames.size(), std::move(frames))));
  test::add_story(doc, test::story_of(1, text, std::move(thread)));
  for (ParaFormat& f : doc.story_mut(StoryId{1})->paras) f.para.edit().align = attrs::Align::leftJustified;
  const Story& story = *doc.story(StoryId{1});
  const auto specs = frame_specs(doc, StoryId{1});

  const auto compose_on_fresh_thread = [&](bool ahead) {
    ComposedStory out;
    std::thread t([&] {
      ComposeOptions options;
      options.shape_ahead = ahead;
      out = compose_with_db(doc, story, specs, options, test::plain_fonts());
    });
    t.join();
    return out;
  };
  const ComposedStory in_turn = compose_on_fresh_thread(false);
  int failures = 0;
  std::size_t taken = 0;
  for (int round = 0; round < 3; ++round) {
    ComposedStory a, b;
    std::thread one([&] { a = compose_on_fresh_thread(true); });
    std::thread two([&] { b = compose_on_fresh_thread(true); });
    one.join();
    two.join();
    taken += composition_work(a).broken_ahead + composition_work(b).broken_ahead;
    failures += !(a == in_turn) + !(b == in_turn);
  }
  std::printf("%d compositions differ; %zu paragraphs took breaks made ahead\n", failures, taken);
  return failures == 0 ? 0 : 1;
}
