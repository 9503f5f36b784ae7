// The Library panel: a frame of it over an open library of 1,000 items (aim under 0.2 ms: the rows
// out of view cost nothing, and the list is read from the session only when the library changed),
// beside an empty frame of the same context, whose cost is the toolkit's own.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/library/record.hpp"
#include "engine/session.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/panels/library.hpp"

namespace {

using namespace qv;

// Arg 0: the empty frame; 1: the panel over 1,000 items.
void BM_LibraryPanelFrame(benchmark::State& state) {
  bench::Frames f;
  Session session;
  session.library.emplace();
  for (int i = 0; i < 1000; ++i) {
    session.library->items.push_back({"Item " + std::to_string(i), "a description of item " + std::to_string(i), "QUJD"});
  }
  ui::DesignApp app(session, {});
  f.draw = state.range(0) != 0;
  f.in_dock([&](ui::Context& c) { ui::panels::library::show(app, c); });
  for (int i = 0; i < 3; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_LibraryPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
