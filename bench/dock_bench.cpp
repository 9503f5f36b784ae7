// The docking model at the sizes the program meets and at its limits. Targets: validating and
// moving one panel of the program's 37-panel layout, as a drag does each time it is dropped, under
// 20 µs; the settings text of that layout with 36 remembered locations, written and read back as
// ui.json holds it, within 100 µs; validating a tree of the most nodes a layout may hold under 2 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dock/json.hpp"
#include "dock/model.hpp"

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

// A full workspace: a column of stacks and tab groups beside the canvas, and two floating windows.
Layout workspace() {
  using dm::SplitAxis;
  using dm::SplitSize;
  Layout l;
  Node right = Node::split(SplitAxis::Vertical, SplitSize::ratio(0.4f), Node::tabs(ids(0, 4), 1),
                           Node::split(SplitAxis::Vertical, SplitSize::fixed_first(240), Node::stack(entries(4, 9)),
                                       Node::tabs(ids(9, 14), 2)));
  Node left = Node::split(SplitAxis::Vertical, SplitSize::ratio(0.5f), Node::stack(entries(14, 20)),
                          Node::split(SplitAxis::Horizontal, SplitSize::fixed_second(180), Node::tabs(ids(20, 25)),
                                      Node::tabs(ids(25, 31), 3)));
  l.root = Node::split(SplitAxis::Horizontal, SplitSize::fixed_second(280), std::move(left), std::move(right));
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

}  // namespace
