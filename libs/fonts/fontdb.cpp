#include "fonts/fontdb.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/heap.hpp"
#include "fonts/bundled.hpp"
#include "fonts/detail/catalog.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/scan_state.hpp"

namespace qv::fonts {

namespace detail {

void sort_by_traits(std::vector<FaceRef>& faces) {
  std::stable_sort(faces.begin(), faces.end(), [](const FaceRef& a, const FaceRef& b) {
    const Traits ta = a->traits(), tb = b->traits();
    if (ta.weight != tb.weight) return ta.weight < tb.weight;
    return !ta.italic && tb.italic;
  });
}

std::shared_ptr<const Catalog> Catalog::make(std::vector<FaceRef> faces) {
  auto cat = std::make_shared<Catalog>();
  cat->faces = std::move(faces);
  for (const FaceRef& face : cat->faces) {
    auto [it, fresh] = cat->by_name.try_emplace(face->family(), cat->families.size());
    if (fresh) cat->families.push_back({face->family(), {}});
    Family& family = cat->families[it->second];
    const bool taken = std::any_of(family.faces.begin(), family.faces.end(), [&](const FaceRef& f) {
      return ascii::equals_ignore_case(f->style(), face->style());
    });
    if (!taken) family.faces.push_back(face);
  }
  for (Family& family : cat->families) sort_by_traits(family.faces);
  return cat;
}

const Catalog::Family* Catalog::find(std::string_view family) const {
  const auto it = by_name.find(family);
  return it == by_name.end() ? nullptr : &families[it->second];
}

}  // namespace detail

namespace {

// The face a family stands for when no style is named: its "Regular", else its upright face nearest
// to weight 400, else its first.
FaceRef regular_of(const std::vector<FaceRef>& faces) {
  for (const FaceRef& f : faces) {
    if (ascii::equals_ignore_case(f->style(), "Regular")) return f;
  }
  FaceRef best;
  for (const FaceRef& f : faces) {
    if (f->traits().italic) continue;
    if (!best || std::abs(f->traits().weight - 400) < std::abs(best->traits().weight - 400)) best = f;
  }
  return best ? best : faces.front();
}

// The family's face for a style name's base part, or null.
FaceRef face_for_style(const std::vector<FaceRef>& faces, std::string_view base) {
  if (faces.empty()) return nullptr;
  if (base.empty()) return regular_of(faces);
  for (const FaceRef& f : faces) {
    if (ascii::equals_ignore_case(f->style(), base)) return f;
  }
  return nullptr;
}

constexpr std::size_t kVariationFaceLimit = 1024;

}  // namespace

// ---- ScopedFonts ------------------------------------------------------------------------------------

std::vector<FaceRef> ScopedFonts::family_faces(std::string_view family) const {
  if (family.empty()) return {};
  const auto gather = [this](std::string_view name) {
    std::vector<FaceRef> out;
    // The document's own faces come first: a style both have is the document's.
    for (const auto* cat : {scope_.get(), shared_.get()}) {
      const detail::Catalog::Family* fam = cat ? cat->find(name) : nullptr;
      if (!fam) continue;
      for (const FaceRef& f : fam->faces) {
        const bool taken = std::any_of(out.begin(), out.end(), [&](const FaceRef& o) {
          return ascii::equals_ignore_case(o->style(), f->style());
        });
        if (!taken) out.push_back(f);
      }
    }
    if (scope_ && shared_) detail::sort_by_traits(out);
    return out;
  };
  std::vector<FaceRef> faces = gather(family);
  if (faces.empty()) {
    if (const auto plain = without_format_suffix(family)) faces = gather(*plain);
  }
  return faces;
}

FaceRef ScopedFonts::exact_face(std::string_view family, std::string_view style) const {
  const std::string base = base_style(style);
  FaceRef face;
  if (base.empty()) {
    face = face_for_style(family_faces(family), base);
  } else {
    // The common case without building the family's list: the first face of that style, the
    // document's own first, under the name as given or, when no family has it, without its tag.
    const auto find = [&](std::string_view name, bool& known) -> FaceRef {
      for (const auto* cat : {scope_.get(), shared_.get()}) {
        const detail::Catalog::Family* fam = cat ? cat->find(name) : nullptr;
        if (!fam) continue;
        known = true;
        for (const FaceRef& f : fam->faces) {
          if (ascii::equals_ignore_case(f->style(), base)) return f;
        }
      }
      return nullptr;
    };
    bool known = false;
    face = find(family, known);
    if (!known) {
      if (const auto plain = without_format_suffix(family)) face = find(*plain, known);
    }
  }
  if (!face || style.find('{') == std::string_view::npos) return face;
  const std::vector<VariationCoord> coords = style_variations(style);
  if (coords.empty() || !db_) return face;
  return db_->variation_face(face, base, coords);
}

FaceRef ScopedFonts::face(std::string_view family, std::string_view style) const {
  if (FaceRef f = exact_face(family, style)) return f;
  if (db_) return db_->fallback_face();
  // A view made without a database (default-constructed) still answers, always with the same face.
  static const FaceRef none = FontFace::empty("Source Sans 3", "Regular");
  return none;
}

bool ScopedFonts::has_exact_family(std::string_view family) const {
  return (scope_ && scope_->find(family)) || (shared_ && shared_->find(family));
}

std::vector<std::string> ScopedFonts::styles(std::string_view family) const {
  std::vector<std::string> out;
  for (const FaceRef& f : family_faces(family)) out.push_back(f->style());
  return out;
}

std::vector<StyleInfo> ScopedFonts::style_traits(std::string_view family) const {
  std::vector<StyleInfo> out;
  for (const FaceRef& f : family_faces(family)) out.push_back({f->traits().italic, f->traits().weight, f->style()});
  return out;
}

Traits ScopedFonts::traits_of(std::string_view family, std::string_view style) const {
  const FaceRef f = face_for_style(family_faces(family), base_style(style));
  if (!f) return traits_from_style_name(style);
  Traits out = f->traits();
  const std::vector<VariationCoord> asked = style_variations(style);
  if (asked.empty()) return out;
  // "Regular {wght:650}" is a semibold: the bold and italic toggles must see the instance the
  // location makes, not the named style it starts from. The location as the face settles it (clamped
  // to its axes, tags it lacks dropped), over its own.
  std::optional<bool> ital, slanted;
  for (const VariationCoord& c : f->resolve_variations(asked)) {
    if (c.tag == tag_from_text("wght")) out.weight = c.value;
    if (c.tag == tag_from_text("ital")) ital = c.value >= 0.5f;
    if (c.tag == tag_from_text("slnt")) slanted = c.value != 0;
  }
  if (ital || slanted) out.italic = ital.value_or(false) || slanted.value_or(false);
  return out;
}

std::optional<std::string> ScopedFonts::linked_style(std::string_view family, std::string_view style,
                                                     LinkRequest bold, LinkRequest italic) const {
  const Traits now = traits_of(family, style);
  const bool want_italic = italic == LinkRequest::Unchanged ? now.italic : italic == LinkRequest::On;
  const float want_weight = bold == LinkRequest::On ? 700.0f : bold == LinkRequest::Off ? 400.0f : now.weight;
  const int widths = width_word_count(style);

  const StyleInfo* best = nullptr;
  const auto better = [&](const StyleInfo& c, const StyleInfo& b) {
    const float dc = std::abs(c.weight - want_weight), db = std::abs(b.weight - want_weight);
    if (dc != db) return dc < db;
    const bool wc = width_word_count(c.style) == widths, wb = width_word_count(b.style) == widths;
    if (wc != wb) return wc;
    return c.style.size() < b.style.size();  // then the earlier one: a later one must be strictly better
  };
  const std::vector<StyleInfo> candidates = style_traits(family);
  for (const StyleInfo& c : candidates) {
    if (c.italic != want_italic) continue;
    if (bold == LinkRequest::On && !(c.weight >= 600)) continue;
    if (bold == LinkRequest::Off && !(c.weight < 600)) continue;
    if (!best || better(c, *best)) best = &c;
  }
  if (!best) return std::nullopt;
  return best->style;
}

std::vector<VariationAxis> ScopedFonts::axes(std::string_view family, std::string_view style) const {
  const FaceRef f = face_for_style(family_faces(family), base_style(style));
  return f ? f->axes() : std::vector<VariationAxis>{};
}

// ---- FontDb -------------------------------------------------------------------------------------------

FontDb::FontDb() : FontDb(Options{}) {}

FontDb::FontDb(Options options) : options_(options), scan_(std::make_shared<detail::ScanState>()) {
  std::vector<FaceRef> faces;
  if (options_.compiled_in) {
    const FontSource bundled{SourceKind::Bundled, {}};
    const auto add = [&](std::string_view family, std::string_view style, std::span<const std::uint8_t> bytes,
                         std::uint32_t index) {
      if (bytes.empty()) return;
      // The bytes were checked against their checksums when the program was built. A face is
      // catalogued from a few of its tables and opened when first used: opening the twenty-five with
      // FreeType took some 3 ms of every start, most of it in the CJK faces a document seldom uses.
      const FontBytes file = FontBytes::from_static(bytes);
      if (auto face = detail::make_bundled_face(file, index, std::string(family), std::string(style))) {
        faces.push_back(std::move(*face));
      } else if (auto loaded =
                     FontFace::load_named(file, index, std::string(family), std::string(style), bundled)) {
        faces.push_back(std::move(*loaded));
      }
    };
    for (const BundledFace& f : bundled_faces()) add(f.family, f.style, f.bytes, f.index);
    for (const QeltFont& f : qelt_fonts()) add(f.family, f.style, f.bytes, f.index);
    // Cataloguing read the tables' directories, and the kernel mapped the pages around them: pages
    // that would stay resident while a document uses a few of the faces, whose pages come back as
    // they are read.
    for (const BundledFace& f : bundled_faces()) heap::release_read_only(f.bytes.data(), f.bytes.size());
    for (const QeltFont& f : qelt_fonts()) heap::release_read_only(f.bytes.data(), f.bytes.size());
  }
  for (const FaceRef& f : faces) {
    if (f->family() == "Source Sans 3" && f->style() == "Regular") fallback_ = f;
  }
  if (!fallback_) fallback_ = FontFace::empty("Source Sans 3", "Regular");
  shared_ = detail::Catalog::make(std::move(faces));
}

FontDb::~FontDb() {
  std::unique_lock lock(scan_->mutex);
  scan_->cancel = true;
  scan_->finished.wait(lock, [this] { return !scan_->running; });
}

FontDb& FontDb::global() {
  // Never destroyed: detached threads and late static destructors may still ask it for faces.
  static FontDb* const db = new FontDb();
  return *db;
}

ScopedFonts FontDb::scoped(std::uint32_t scope) const {
  ScopedFonts view;
  view.db_ = this;
  view.scope_id_ = scope;
  std::lock_guard lock(mutex_);
  view.shared_ = shared_;
  if (scope != 0) {
    if (const auto it = scopes_.find(scope); it != scopes_.end()) view.scope_ = it->second;
  }
  return view;
}

bool FontDb::has_family(std::string_view family) const {
  const ScopedFonts view = scoped(0);
  if (view.has_exact_family(family)) return true;
  const auto plain = without_format_suffix(family);
  return plain && view.has_exact_family(*plain);
}

std::vector<std::string> FontDb::styles(std::string_view family) const { return scoped(0).styles(family); }

std::shared_ptr<const BezPath> FontDb::outline(const FontFace& face, std::uint32_t glyph) const {
  const std::uint64_t key = (std::uint64_t(face.id()) << 32) | glyph;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = outlines_.find(key); it != outlines_.end()) return it->second;
  }
  // Read outside the database's lock: the face has its own, and other lookups need not wait.
  BezPath path = face.outline(glyph);
  if (path.empty() && glyph == 0) {
    if (auto box = face.missing_box()) path = std::move(*box);
  }
  auto made = std::make_shared<const BezPath>(std::move(path));
  std::lock_guard lock(mutex_);
  // Another thread may have read the same glyph meanwhile: every caller gets the one cached path.
  if (const auto it = outlines_.find(key); it != outlines_.end()) return it->second;
  if (outlines_.size() >= options_.outline_cache_limit) outlines_.clear();
  outlines_.emplace(key, made);
  return made;
}

std::size_t FontDb::outline_cache_size() const {
  std::lock_guard lock(mutex_);
  return outlines_.size();
}

FaceRef FontDb::variation_face(const FaceRef& base, std::string_view base_style,
                               const std::vector<VariationCoord>& coords) const {
  const std::vector<VariationCoord> at = base->resolve_variations(coords);
  if (at.empty()) return base;
  const std::string key = std::to_string(base->id()) + variation_text(at);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = variations_.find(key); it != variations_.end()) return it->second.face;
  }
  std::string style(base_style);
  if (!style.empty()) style += ' ';
  style += variation_text(at);
  FaceRef made = base->with_variations(at, std::move(style));
  if (made == base) return base;
  std::lock_guard lock(mutex_);
  if (const auto it = variations_.find(key); it != variations_.end()) return it->second.face;
  // Each location is a face with its own reader; a slider run over many values must not pile them up.
  if (variations_.size() >= kVariationFaceLimit) variations_.clear();
  variations_.emplace(key, VariationEntry{base->id(), made});
  return made;
}

void FontDb::close_scope(std::uint32_t scope) {
  std::lock_guard lock(mutex_);
  const auto it = scopes_.find(scope);
  if (it == scopes_.end()) return;
  // Variation faces made from the scope's faces go with it, so the scope's font bytes can be freed
  // once nothing else holds its faces.
  std::unordered_set<std::uint32_t> ids;
  for (const FaceRef& f : it->second->faces) ids.insert(f->id());
  std::erase_if(variations_, [&](const auto& entry) { return ids.contains(entry.second.base_id); });
  scopes_.erase(it);
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

void FontDb::add_faces(std::span<const FaceRef> faces) {
  std::lock_guard lock(mutex_);
  std::vector<FaceRef> all = shared_->faces;
  all.insert(all.end(), faces.begin(), faces.end());
  shared_ = detail::Catalog::make(std::move(all));
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

FontScope::~FontScope() {
  if (scope_ != 0) FontDb::global().close_scope(scope_);
}

}  // namespace qv::fonts
