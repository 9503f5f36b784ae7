// Hit testing: which item lies under a point of a spread.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/hit_index.hpp"
#include "geom/hit.hpp"

namespace qv {

namespace {

// Extra reach of a text frame set on a path: its glyphs stand beside the path, not on it.
constexpr double kTextOnPathReach = 12;

// The container point mapped into the item's own coordinates; not finite when the transform
// collapses the plane.
Point to_local(const Affine& m, double x, double y) {
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double dx = x - m.e, dy = y - m.f;
  return {(m.d * dx - m.c * dy) / det, (m.a * dy - m.b * dx) / det};
}

// Whether the outline is tested for its inside: every subpath closed, except for an unfilled
// free-form path with nothing in it, which is picked by its outline only.
bool interior_applies(const Item& it) {
  const auto& subs = it.path.subpaths;
  if (subs.empty() || !std::all_of(subs.begin(), subs.end(), [](const SubPath& s) { return s.closed; })) return false;
  return !(it.fill.swatch == swatch::kNone && it.content.kind() == Content::Kind::unassigned &&
           it.shape == Shape::path);
}

// The box of every anchor and handle: it holds every curve of the outline, so a point outside it
// (grown by the margin) can be neither inside nor near. Coordinates that are not numbers are left
// out; a box with none is empty.
struct ControlBox {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  void add(Point p) {
    x0 = std::fmin(x0, p.x);
    y0 = std::fmin(y0, p.y);
    x1 = std::fmax(x1, p.x);
    y1 = std::fmax(y1, p.y);
  }
  bool near(Point q, double margin) const {
    return q.x >= x0 - margin && q.x <= x1 + margin && q.y >= y0 - margin && q.y <= y1 + margin;
  }
};

ControlBox control_box(const PathData& path) {
  ControlBox box;
  for (const SubPath& s : path.subpaths) {
    for (const Anchor& a : s.anchors) {
      for (const Point p : {a.p, a.in, a.out}) box.add(p);
    }
  }
  return box;
}

// Segment i of a subpath, as SubPath::to_bezpath_into draws it.
PathSeg segment_of(const SubPath& s, std::size_t i) {
  const Anchor& a = s.anchors[i];
  const Anchor& b = s.anchors[(i + 1) % s.anchors.size()];
  return a.has_out() || b.has_in() ? PathSeg::cubic(a.p, a.out, b.in, b.p) : PathSeg::line(a.p, b.p);
}

// A run of consecutive segments of one subpath with the box of their control points; `close` marks
// the one straight edge a closed subpath's close-path adds when the outline does not end where it
// began (only when a coordinate is not a number).
struct Run {
  ControlBox box;
  std::uint32_t sub = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool close = false;
  bool finite = true;  // else the box proves nothing and the run is always measured
};

constexpr std::uint32_t kRunLength = 32;

struct Leaf {
  ControlBox control;
  Rect outline_box;  // BezPath::bounding_box of the whole outline
  std::vector<Run> runs;
};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

Leaf measure(const PathData& path) {
  Leaf leaf;
  leaf.control = control_box(path);
  BezPath outline;
  for (const SubPath& s : path.subpaths) s.to_bezpath_into(outline);
  leaf.outline_box = outline.bounding_box();
  for (std::size_t k = 0; k < path.subpaths.size(); ++k) {
    const SubPath& s = path.subpaths[k];
    if (s.anchors.empty()) continue;
    const std::size_t segs = s.segment_count();
    for (std::size_t i = 0; i < segs; i += kRunLength) {
      Run run;
      run.sub = std::uint32_t(k);
      run.first = std::uint32_t(i);
      run.count = std::uint32_t(std::min<std::size_t>(kRunLength, segs - i));
      for (std::size_t j = i; j < i + run.count; ++j) {
        const PathSeg seg = segment_of(s, j);
        const int points = seg.kind == PathSeg::Kind::Line ? 2 : 4;
        for (int c = 0; c < points; ++c) {
          run.box.add(seg.p[c]);
          run.finite = run.finite && finite(seg.p[c]);
        }
      }
      leaf.runs.push_back(run);
    }
    const Point end = segs == 0 ? s.anchors.front().p : s.anchors[segs % s.anchors.size()].p;
    if (s.closed && end != s.anchors.front().p) {
      Run run;
      run.sub = std::uint32_t(k);
      run.close = true;
      run.box.add(end);
      run.box.add(s.anchors.front().p);
      run.finite = finite(end) && finite(s.anchors.front().p);
      leaf.runs.push_back(run);
    }
  }
  return leaf;
}

template <class F>
void for_each_segment_of(const PathData& path, const Run& run, F&& f) {
  const SubPath& s = path.subpaths[run.sub];
  if (run.close) {
    const std::size_t segs = s.segment_count();
    f(PathSeg::line(segs == 0 ? s.anchors.front().p : s.anchors[segs % s.anchors.size()].p, s.anchors.front().p));
    return;
  }
  for (std::size_t j = run.first; j < std::size_t(run.first) + run.count; ++j) f(segment_of(s, j));
}

// The margin of a leaf item: tolerance, half its stroke (at least half a point) and the reach of
// text set on a path.
double margin_of(const Item& it, double tolerance) {
  const double w = std::isnan(it.stroke.weight) ? 1.0 : it.stroke.weight;
  const TextFrame* text = it.content.text();
  const double reach = text && text->options.path ? kTextOnPathReach : 0.0;
  return tolerance + std::max(w, 1.0) / 2 + reach;
}

bool near_box(const Rect& box, Point q, double m) {
  return box.x0 - m <= q.x && q.x < box.x1 + m && box.y0 - m <= q.y && q.y < box.y1 + m;
}

// A leaf item (anything but a group) at a point in its own coordinates.
bool leaf_hit(const Item& it, Point q, double tolerance) {
  const double m = margin_of(it, tolerance);
  // Cheap rejection first; it also turns away points that are not finite.
  if (!control_box(it.path).near(q, m)) return false;

  BezPath outline;
  for (const SubPath& s : it.path.subpaths) s.to_bezpath_into(outline);
  if (interior_applies(it) && hit::winding(outline, q) != 0) return true;
  if (!near_box(outline.bounding_box(), q, m)) return false;
  return hit::distance_to_outline(outline, q) <= m;  // false for NaN
}

// The same answer from the leaf's measured runs: a run whose control points all lie above or below
// q crosses no ray from it, and one whose box lies farther than the margin holds nothing near.
bool leaf_hit(const Item& it, const Leaf& leaf, Point q, double tolerance) {
  const double m = margin_of(it, tolerance);
  if (!leaf.control.near(q, m)) return false;
  if (interior_applies(it) && finite(q)) {
    int total = 0;
    for (const Run& run : leaf.runs) {
      if (run.finite && (q.y < run.box.y0 || q.y > run.box.y1)) continue;
      for_each_segment_of(it.path, run, [&](const PathSeg& seg) { total += hit::segment_winding(seg, q); });
    }
    if (total != 0) return true;
  }
  if (!near_box(leaf.outline_box, q, m)) return false;
  double best = std::numeric_limits<double>::infinity();
  for (const Run& run : leaf.runs) {
    if (run.finite && !run.box.near(q, m)) continue;
    for_each_segment_of(it.path, run, [&](const PathSeg& seg) {
      const double d = hit::segment_distance_sq(seg, q);
      if (!std::isnan(d) && d < best) best = d;
    });
  }
  return std::sqrt(best) <= m;
}

}  // namespace

struct HitIndex::Impl {
  // What the index keeps of a document: its spreads and parent spreads, which hold every item it
  // measures, and nothing of its stories, so that the index never keeps a story's text shared.
  struct Outlines {
    // The document's lists themselves, held: while a document shares them, they are known the same
    // at once (asked every frame), else compared spread by spread.
    SharedVector<Shared<Spread>> spreads, parents;

    // Whether `d` holds these very spreads: then its items are the ones measured.
    bool of(const Document& d) const { return d.spreads == spreads && d.parents == parents; }
  };
  std::shared_ptr<const Outlines> doc, previous;
  // Keyed by the item's address: every key is an item of `doc` or of `previous`, which the index
  // holds, so no other item can be made at that address while its entry is kept.
  std::unordered_map<const Item*, Leaf> now, before;

  // The helper's state, and with it `doc`, `previous`, `now` and `before`, under `mutex`.
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::shared_ptr<const Outlines> pending;  // the outlines the helper is to measure next
  bool prepared = false;      // `doc` has been handed to the helper since it came in use
  bool busy = false;
  bool stop = false;
  bool no_helper = false;     // the thread could not be started: lookups measure as they go
  std::thread helper;

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (helper.joinable()) helper.join();
  }

  const Leaf& leaf(const Item& it) {
    if (const auto f = now.find(&it); f != now.end()) return f->second;
    if (const auto f = before.find(&it); f != before.end()) return now.insert(before.extract(f)).position->second;
    return now.emplace(&it, measure(it.path)).first->second;
  }

  void use(const Shared<Document>& d) {
    if (d ? doc && doc->of(*d) : !doc) return;
    before = std::move(now);
    now.clear();
    previous = std::move(doc);
    doc = d ? std::make_shared<const Outlines>(Outlines{d->spreads, d->parents}) : nullptr;
    prepared = false;
  }

  // Measures every outline of `doc` not measured yet, here and now, when the document is small
  // enough that this costs less than handing it to the helper; false (nothing measured) otherwise.
  bool measure_here();

  void run();
};

namespace {

// Every item of `doc` that picking measures: the items of each spread and parent spread and the
// members of groups, to any depth.
std::vector<const Item*> outline_items(const HitIndex::Impl::Outlines& doc) {
  std::vector<const Item*> out;
  std::vector<const Item*> todo;
  const auto spreads = [&](const std::vector<Shared<Spread>>& list) {
    for (const Shared<Spread>& s : list) {
      if (!s) continue;
      for (const Shared<Item>& it : s->items) {
        if (it) todo.push_back(it.get());
      }
    }
  };
  spreads(doc.spreads);
  spreads(doc.parents);
  while (!todo.empty()) {
    const Item* it = todo.back();
    todo.pop_back();
    if (const Content::Group* g = it->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (m) todo.push_back(m.get());
      }
      continue;
    }
    out.push_back(it);
  }
  return out;
}

constexpr std::size_t kPrepareBatch = 64;

// A document this small to measure is measured by `prepare` itself: that costs less than a thread
// start, and most documents are open in a session only while few items are placed in them (and the
// tests build a session for every case). The bounds keep it a fixed cost whatever the document holds.
constexpr std::size_t kMeasureHereItems = 64;
constexpr std::size_t kMeasureHereAnchors = 4096;

// The anchors of `path`, counted up to `limit`: past it the count says only that it is more.
std::size_t anchors_up_to(const PathData& path, std::size_t limit) {
  std::size_t n = 0;
  for (const SubPath& s : path.subpaths) {
    n += s.anchors.size() + 1;  // an empty subpath costs a step too
    if (n > limit) break;
  }
  return n;
}

}  // namespace

bool HitIndex::Impl::measure_here() {
  // The walk of outline_items, stopped as soon as the document proves too large.
  std::vector<const Item*> items;
  std::vector<const Item*> todo;
  std::size_t visited = 0;
  const auto spreads = [&](const std::vector<Shared<Spread>>& list) {
    for (const Shared<Spread>& s : list) {
      if (!s) continue;
      for (const Shared<Item>& it : s->items) {
        if (!it) continue;
        if (++visited > kMeasureHereItems) return false;
        todo.push_back(it.get());
      }
    }
    return true;
  };
  if (!spreads(doc->spreads) || !spreads(doc->parents)) return false;
  while (!todo.empty()) {
    const Item* it = todo.back();
    todo.pop_back();
    if (const Content::Group* g = it->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (!m) continue;
        if (++visited > kMeasureHereItems) return false;
        todo.push_back(m.get());
      }
      continue;
    }
    items.push_back(it);
  }
  std::size_t anchors = 0;
  for (const Item* it : items) {
    if (now.contains(it) || before.contains(it)) continue;
    anchors += anchors_up_to(it->path, kMeasureHereAnchors);
    if (anchors > kMeasureHereAnchors) return false;
  }
  for (const Item* it : items) (void)leaf(*it);
  return true;
}

void HitIndex::Impl::run() {
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stop || pending != nullptr; });
    if (stop) return;
    std::shared_ptr<const Outlines> d = std::move(pending);
    pending = nullptr;
    busy = true;
    lock.unlock();
    try {
      // The spreads are held and never change, so they are walked and measured outside the lock; the
      // entries are sorted out and entered under it a batch at a time.
      const std::vector<const Item*> items = outline_items(*d);
      std::vector<const Item*> todo;
      std::vector<std::pair<const Item*, Leaf>> measured;
      lock.lock();
      for (std::size_t at = 0; at < items.size() && !stop && !pending && d == doc; at += kPrepareBatch) {
        todo.clear();
        for (std::size_t k = at; k < std::min(items.size(), at + kPrepareBatch); ++k) {
          const Item* it = items[k];
          if (now.contains(it)) continue;
          if (const auto f = before.find(it); f != before.end()) {
            now.insert(before.extract(f));
            continue;
          }
          todo.push_back(it);
        }
        if (todo.empty()) continue;
        lock.unlock();
        measured.clear();
        for (const Item* it : todo) measured.emplace_back(it, measure(it->path));
        lock.lock();
        if (d != doc) break;
        for (auto& [it, leaf] : measured) now.try_emplace(it, std::move(leaf));
      }
      lock.unlock();
    } catch (const std::bad_alloc&) {
      // Measuring ahead is only a head start: without memory for it, lookups measure as they go.
      if (lock.owns_lock()) lock.unlock();
    }
    d.reset();  // spreads only the helper still held are freed outside the lock
    lock.lock();
    busy = false;
    idle.notify_all();
  }
}

HitIndex::HitIndex() : impl_(std::make_unique<Impl>()) {}
HitIndex::~HitIndex() = default;

void HitIndex::use(Shared<Document> doc) {
  std::lock_guard lock(impl_->mutex);
  impl_->use(doc);
}

void HitIndex::prepare(Shared<Document> doc) {
  Impl& m = *impl_;
  std::unique_lock lock(m.mutex);
  m.use(doc);
  if (m.prepared || m.no_helper || !m.doc) return;
  m.prepared = true;
  if (m.measure_here()) {
    m.pending = nullptr;  // a larger document handed over before this one is not wanted any more
    return;
  }
  m.pending = m.doc;
  if (!m.helper.joinable()) {
    try {
      m.helper = std::thread([&m] { m.run(); });
    } catch (const std::system_error&) {
      m.no_helper = true;
      m.pending = nullptr;
      return;
    }
  }
  lock.unlock();
  m.wake.notify_one();
}

void HitIndex::settle() {
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [&] { return !impl_->pending && !impl_->busy; });
}

std::size_t HitIndex::size() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->now.size() + impl_->before.size();
}

namespace {

bool item_hit_with(const Item& item, double x, double y, double tolerance, HitIndex::Impl* index) {
  // Groups are opened with a work list of (item, point in its container's coordinates), so members
  // nested to any depth are tested without recursion; the result does not depend on the order.
  std::vector<std::pair<const Item*, Point>> todo{{&item, Point{x, y}}};
  while (!todo.empty()) {
    const auto [it, p] = todo.back();
    todo.pop_back();
    const Point q = to_local(it->xf, p.x, p.y);
    if (const Content::Group* g = it->content.group()) {
      for (auto m = g->items.rbegin(); m != g->items.rend(); ++m) {
        if (*m) todo.emplace_back(m->get(), q);
      }
      continue;
    }
    if (index ? leaf_hit(*it, index->leaf(*it), q, tolerance) : leaf_hit(*it, q, tolerance)) return true;
  }
  return false;
}

}  // namespace

bool edit::item_hit(const Item& item, double x, double y, double tolerance) {
  return item_hit_with(item, x, y, tolerance, nullptr);
}

namespace {

std::optional<ItemId> hit_in(const Document& doc, std::size_t spread_index, double x, double y, double tolerance,
                             HitIndex::Impl* kept) {
  const auto& spreads = doc.spreads;
  const auto& layers = doc.layers;
  if (spread_index >= spreads.size() || !spreads[spread_index]) return std::nullopt;
  const auto& items = spreads[spread_index]->items;
  if (items.empty()) return std::nullopt;

  // Rank each item by its layer (the frontmost layer highest; a layer the list lacks lowest) and keep
  // the list order within a rank: the order from back to front.
  struct Entry {
    std::size_t rank;
    const Item* item;
    const Layer* layer;
  };
  std::vector<Entry> order;
  order.reserve(items.size());
  for (const Shared<Item>& it : items) {
    if (!it) continue;
    const auto l = std::find_if(layers.begin(), layers.end(), [&](const Layer& L) { return L.id == it->layer; });
    const bool known = l != layers.end();
    order.push_back({known ? layers.size() - 1 - std::size_t(l - layers.begin()) : 0, it.get(), known ? &*l : nullptr});
  }
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });

  for (auto e = order.rbegin(); e != order.rend(); ++e) {
    if (e->item->hidden) continue;
    if (e->layer && (!e->layer->visible || e->layer->locked)) continue;
    if (item_hit_with(*e->item, x, y, tolerance, kept)) return e->item->id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ItemId> Document::hit_item(std::size_t spread_index, double x, double y, double tolerance) const {
  return hit_in(*this, spread_index, x, y, tolerance, nullptr);
}

std::optional<ItemId> HitIndex::hit_item(const Document& doc, std::size_t spread, double x, double y, double tolerance) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->doc || !impl_->doc->of(doc)) {
    lock.unlock();
    return hit_in(doc, spread, x, y, tolerance, nullptr);
  }
  return hit_in(doc, spread, x, y, tolerance, impl_.get());
}

}  // namespace qv
