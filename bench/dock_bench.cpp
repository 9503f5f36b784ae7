// The docking model at the sizes the program meets and at its limits. Targets: validating and
// moving one panel of the program's 37-panel layout, as a drag does each time it is dropped, under
// 20 µs; the settings text of that layout with 36 remembered locations, written and read back as
// ui.json holds it, within 100 µs; validating a tree of the most nodes a layout may hold under 2 ms.
// The dock surface's per-frame geometry at its limits: fitting a strip of 4096 tabs under 100 µs, and
// finding the drop under the pointer among 4096 targets under 50 µs. Whole frames of the surface on a
// toolkit context without graphics (the toolkit's own frame, Render included): the program's 37
// panels with 10 of them in floating windows, bodies empty, under 0.5 ms; 4096 panels in one
// overflowing group under 5 ms. A frame of the toolkit with nothing in it is timed beside them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dock/json.hpp"
#include "dock/model.hpp"
#include "dock/surface.hpp"
#include "dock/tabs.hpp"
#include "dock/targets.hpp"
#include "dock/tests/dock_toolkit.hpp"

namespace {

namespace dm = qv::docking::model;
using Key = std::string;
using Layout = dm::Layout<Key>;
using Node = dm::Node<Key>;
using Action = dm::Action<Key>;

// The program's panel ids, 37 of them.
const std::vector<Key>& panel_ids() {
  static const std::vector<Key> ids = {
      "properties", "pages",      "layers",        "links",      "stroke",      "color",        "swatches",
      "gradient",   "effects",    "paragraphStyles", "characterStyles", "objectStyles", "tableStyles", "cellStyles",
      "paragraph",  "character",  "glyphs",        "tabs",       "table",       "textWrap",     "align",
      "pathfinder", "transform",  "info",          "navigator",  "library",     "book",         "index",
      "toc",        "hyperlinks", "bookmarks",     "buttons",    "states",      "liquidLayout", "tags",
      "dataMerge",  "scripts"};
  return ids;
}

std::vector<Key> ids(std::size_t from, std::size_t to) {
  return std::vector<Key>(panel_ids().begin() + static_cast<std::ptrdiff_t>(from),
                          panel_ids().begin() + static_cast<std::ptrdiff_t>(to));
}

std::vector<dm::StackEntry<Key>> entries(std::size_t from, std::size_t to) {
  std::vector<dm::StackEntry<Key>> out;
  for (std::size_t i = from; i < to; ++i) out.push_back({panel_ids()[i], i % 3 != 0, i % 2 ? std::optional<float>(120.5f + i) : std::nullopt});
  return out;
}

// Columns of stacks and tab groups holding the first `end` panels (27 to 37), the last group showing
// its tab `last_active`.
Node docked(std::size_t end, std::size_t last_active) {
  using dm::SplitAxis;
  using dm::SplitSize;
  Node right = Node::split(SplitAxis::Vertical, SplitSize::ratio(0.4f), Node::tabs(ids(0, 4), 1),
                           Node::split(SplitAxis::Vertical, SplitSize::fixed_first(240), Node::stack(entries(4, 9)),
                                       Node::tabs(ids(9, 14), 2)));
  Node left = Node::split(SplitAxis::Vertical, SplitSize::ratio(0.5f), Node::stack(entries(14, 20)),
                          Node::split(SplitAxis::Horizontal, SplitSize::fixed_second(180), Node::tabs(ids(20, 25)),
                                      Node::tabs(ids(25, end), last_active)));
  return Node::split(SplitAxis::Horizontal, SplitSize::fixed_second(280), std::move(left), std::move(right));
}

// A full workspace: a column of stacks and tab groups beside the canvas, and two floating windows.
Layout workspace() {
  Layout l;
  l.root = docked(31, 3);
  l.floating.push_back({ids(31, 34), 0, {900, 120, 260, 320}});
  l.floating.push_back({ids(34, 37), 2, {400, 300, 300, 420}});
  return l;
}

// Validation and one move of a panel to another group, back and forth.
void BM_ValidateAndMove(benchmark::State& state) {
  Layout l = workspace();
  const Action there = Action::Move{"stroke", "links", dm::Placement<Key>::tab()};
  const Action back = Action::Move{"stroke", "color", dm::Placement<Key>::tab(Key("color"))};
  bool forth = true;
  for (auto _ : state) {
    auto ok = l.validate();
    benchmark::DoNotOptimize(ok);
    auto moved = l.apply(forth ? there : back);
    if (!moved) state.SkipWithError("the move was refused");
    forth = !forth;
  }
}
BENCHMARK(BM_ValidateAndMove)->Unit(benchmark::kMicrosecond);

// The remembered location of each panel but one, as if each had been closed where it is.
qv::docking::Locations locations(const Layout& l) {
  qv::docking::Locations out;
  for (std::size_t i = 1; i < panel_ids().size(); ++i) out[panel_ids()[i]] = l.location(panel_ids()[i]).value();
  return out;
}

// ui.json's two docking members: {"docking": layout, "dockingHidden": locations}.
std::string settings(const Layout& l, const qv::docking::Locations& hidden) {
  qv::json::Writer w(qv::json::Layout::pretty);
  w.set_max_depth(qv::docking::kTextDepth);
  w.begin_object();
  w.key("docking");
  qv::json::write(w, l);
  w.key("dockingHidden");
  qv::json::write(w, hidden);
  w.end_object();
  return std::move(w).finish().value();
}

void read_settings(benchmark::State& state, const std::string& text) {
  auto v = qv::json::parse(text, qv::docking::parse_options());
  auto l = qv::json::read<Layout>(*v->find("docking"));
  auto hidden = qv::json::read<qv::docking::Locations>(*v->find("dockingHidden"));
  if (!l || !hidden) state.SkipWithError("the settings text did not read back");
  benchmark::DoNotOptimize(l);
  benchmark::DoNotOptimize(hidden);
}

void BM_SettingsTextWrittenAndRead(benchmark::State& state) {
  const Layout l = workspace();
  const auto hidden = locations(l);
  for (auto _ : state) read_settings(state, settings(l, hidden));
  state.counters["bytes"] = static_cast<double>(settings(l, hidden).size());
}
BENCHMARK(BM_SettingsTextWrittenAndRead)->Unit(benchmark::kMicrosecond);

void BM_SettingsTextWritten(benchmark::State& state) {
  const Layout l = workspace();
  const auto hidden = locations(l);
  for (auto _ : state) benchmark::DoNotOptimize(settings(l, hidden));
}
BENCHMARK(BM_SettingsTextWritten)->Unit(benchmark::kMicrosecond);

void BM_SettingsTextRead(benchmark::State& state) {
  const Layout l = workspace();
  const std::string text = settings(l, locations(l));
  for (auto _ : state) read_settings(state, text);
}
BENCHMARK(BM_SettingsTextRead)->Unit(benchmark::kMicrosecond);

// A balanced tree of 8191 nodes (the most within the limit of 8192) with 4096 keys.
Node balanced(std::size_t leaves, std::size_t& next) {
  if (leaves == 1) return Node::tabs({"p" + std::to_string(next++)});
  Node a = balanced(leaves / 2, next);
  Node b = balanced(leaves - leaves / 2, next);
  return Node::split(dm::SplitAxis::Horizontal, dm::SplitSize::ratio(0.5f), std::move(a), std::move(b));
}

void BM_ValidateLargestTree(benchmark::State& state) {
  Layout l;
  std::size_t next = 0;
  l.root = balanced(4096, next);
  if (!l.validate()) state.SkipWithError("the tree is not valid");
  for (auto _ : state) {
    auto ok = l.validate();
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ValidateLargestTree)->Unit(benchmark::kMicrosecond);

// Natural tab widths of 60 to 149 points.
std::vector<float> tab_widths(std::size_t n) {
  std::vector<float> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = 60.0f + static_cast<float>((i * 37) % 90);
  return w;
}

// 4096 tabs that all fit once squeezed (the bisection over every tab), and 4096 that overflow a
// 2000-point strip (the greedy choice, then the bisection over those shown).
void BM_TabFit4096(benchmark::State& state) {
  const std::vector<float> widths = tab_widths(4096);
  const float available = state.range(0) == 0 ? 4096.0f * 45.0f : 2000.0f;
  for (auto _ : state) {
    auto fit = qv::docking::tabs::fit(widths, 2048, available, 40.0f, 22.0f);
    benchmark::DoNotOptimize(fit);
  }
  const auto fit = qv::docking::tabs::fit(widths, 2048, available, 40.0f, 22.0f);
  state.counters["shown"] = static_cast<double>(fit.visible.size());
}
BENCHMARK(BM_TabFit4096)->Arg(0)->Arg(1)->ArgName("overflowing")->Unit(benchmark::kMicrosecond);

// 4096 groups of two tabs in a grid; the pointer over the first registered (the bottom one), so the
// search from the topmost passes every target.
void BM_ResolveDrop4096Targets(benchmark::State& state) {
  namespace dk = qv::docking;
  std::vector<dk::DropTarget<Key>> targets;
  for (std::size_t i = 0; i < 4096; ++i) {
    const float x = static_cast<float>(i % 64) * 100.0f, y = static_cast<float>(i / 64) * 100.0f;
    dk::DropTarget<Key> t;
    t.anchor = "p" + std::to_string(2 * i);
    t.tabs = {{t.anchor, dk::Rect{{x, y}, {x + 50, y + 26}}}, {"p" + std::to_string(2 * i + 1), dk::Rect{{x + 50, y}, {x + 100, y + 26}}}};
    t.rect = dk::Rect{{x, y}, {x + 100, y + 100}};
    t.header = dk::Rect{{x, y}, {x + 100, y + 26}};
    targets.push_back(std::move(t));
  }
  const Key dragged = "dragged";
  for (auto _ : state) {
    auto p = dk::resolve_drop<Key>(targets, dragged, {60, 13});
    if (!p) state.SkipWithError("no drop was found");
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ResolveDrop4096Targets)->Unit(benchmark::kMicrosecond);

// ---- Whole frames of the surface ----

class EmptyBodies : public qv::docking::DockContent<Key> {
 public:
  void body(qv::docking::Ui&, const Key&) override {}
};

std::string frame_title(const Key& panel) { return panel; }

// Frames of the surface drawing `l` (none: the toolkit's frame alone), the pointer resting over the
// docked tree.
void frames(benchmark::State& state, const Layout* l) {
  namespace dk = qv::docking;
  dk::toolkit_test::TestToolkit tk({1600, 1000});
  tk.record = false;
  tk.move_to({500, 500});
  EmptyBodies content;
  dk::DockStyle style;
  dk::DockArea<Key> area;
  area.id = dk::child_id(0, "bench-dock");
  const auto limits = [](const Key&) { return dk::SizeLimits{220, 80, 1e6f, 1e6f}; };
  const auto frame = [&] {
    tk.frame([&](dk::Ui& ui) {
      if (l == nullptr) return;
      auto out = area.show_customized(ui, *l, style, frame_title, {}, limits, content);
      if (out.error) state.SkipWithError("the layout was refused");
      benchmark::DoNotOptimize(out);
    });
  };
  for (int i = 0; i < 3; ++i) frame();  // the toolkit makes its windows in the first frames
  for (auto _ : state) frame();
}

void BM_FrameOfTheToolkitAlone(benchmark::State& state) { frames(state, nullptr); }
BENCHMARK(BM_FrameOfTheToolkitAlone)->Unit(benchmark::kMicrosecond);

// The program's 37 panels: 27 docked in splits, stacks and tab groups, 10 alone in floating windows.
void BM_Frame37PanelsWith10Windows(benchmark::State& state) {
  Layout l;
  l.root = docked(27, 1);
  for (std::size_t i = 27; i < 37; ++i) {
    const float k = static_cast<float>(i - 27);
    l.floating.push_back({{panel_ids()[i]}, 0, {200 + 60 * k, 100 + 40 * k, 300, 240}});
  }
  if (!l.validate() || l.panels().size() != 37) state.SkipWithError("not the program's 37 panels");
  frames(state, &l);
}
BENCHMARK(BM_Frame37PanelsWith10Windows)->Unit(benchmark::kMicrosecond);

// 4096 panels in one group: every title measured for the fit, the strip overflowing.
void BM_Frame4096PanelsInOneGroup(benchmark::State& state) {
  Layout l;
  std::vector<Key> many;
  for (int i = 0; i < 4096; ++i) many.push_back("panel " + std::to_string(i));
  l.root = Node::tabs(std::move(many), 2048);
  frames(state, &l);
}
BENCHMARK(BM_Frame4096PanelsInOneGroup)->Unit(benchmark::kMicrosecond);

}  // namespace
