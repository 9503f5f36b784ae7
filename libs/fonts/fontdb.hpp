#pragma once
// The process-wide font database: the fonts compiled into the program, faces added to it (the
// system catalogue joins here), and the font scopes of documents, each holding the faces of one
// document's own font folder. Lookups go through a `ScopedFonts` view of one scope.
//
// Process-wide state: FontDb::global(), made on first use and never destroyed (threads may still use
// it while the process exits). One mutex guards its catalogue, its scopes, its outline cache and its
// variation faces; it is never held while a face is read (a face has its own lock, taken alone), so
// lookups, outline reads and document loads may come from any thread. The system-font scan runs on a
// thread of its own and changes the catalogue only through that mutex; views made before a change
// keep the catalogue they were made with.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/face.hpp"
#include "fonts/families.hpp"
#include "fonts/names.hpp"
#include "geom/bezpath.hpp"

namespace qv::fonts {

namespace detail {
struct Catalog;
struct ScanState;
}

// One style of a family with its traits, as style lists and menus show them.
struct StyleInfo {
  bool italic = false;
  float weight = 400;
  std::string style;
  friend bool operator==(const StyleInfo&, const StyleInfo&) = default;
};

// A style-linking request for one trait: switch it on, off, or keep it as it is.
enum class LinkRequest : std::uint8_t { Unchanged, On, Off };

// What loading a document's font folder did.
struct DocumentFonts {
  std::vector<std::string> skipped;  // one text per skipped file: "{file name}: {reason}"
  std::size_t faces = 0;             // faces loaded
  std::uint32_t scope = 0;           // the new scope; 0 when no face was loaded
};

// Bounds on a document's font folder, which comes with the document and is not trusted.
struct DocumentFontLimits {
  std::size_t max_file_bytes = std::size_t(256) << 20;    // one font file
  std::size_t max_folder_bytes = std::size_t(1) << 30;    // all files loaded from the folder
  std::size_t max_files = 1000;                           // font files loaded from the folder
  std::size_t max_entries = 10000;                        // folder entries looked at
  LoadLimits faces;
};

// What a scan of font folders found.
struct ScanReport {
  std::size_t files = 0;             // font files catalogued
  std::size_t faces = 0;             // faces catalogued
  std::size_t cached = 0;            // font files known from the scan's cache, not read
  std::vector<std::string> skipped;  // one text per file left out: "{path}: {reason}"
};

// Bounds on a scan of the system's font folders, whose files the program does not control.
struct ScanLimits {
  std::size_t max_file_bytes = std::size_t(256) << 20;  // one font file
  std::size_t max_files = 20000;                        // font files catalogued
  std::size_t max_entries = 200000;                     // folder entries looked at
  int max_depth = 16;                                   // subfolder levels below a named folder
  LoadLimits faces;
};

// The font folders of the system's font configuration (fontconfig), in its order; folders that do
// not exist are included (a scan skips them).
std::vector<std::string> system_font_folders();

// Where the background scan of the system's fonts keeps what it read of each font file between runs:
// "font-scan.cache" in the user's cache folder (profile::cache_dir); none without one.
std::optional<std::string> system_scan_cache_file();

class FontDb;

// The database as one document sees it: that document's own fonts first, then the compiled-in and
// other faces of the database. A view is cheap to copy and fixed when made: one composition run
// shares one view, and faces loaded later are not part of it. Families and styles compare ignoring
// ASCII case; a family name with a format tag ("Minion Pro (OTF)") finds the family without it when
// no family has the exact name.
class ScopedFonts {
 public:
  std::uint32_t scope() const { return scope_id_; }
  // The database the view was made from (its outline cache); null for a view made by default.
  const FontDb* database() const { return db_; }

  // The face of that family and style: the style may carry a variation part
  // ("Regular {wght:650}"), an empty style is the family's regular face. Always a face: an unknown
  // family or style gives the database's fallback face (Source Sans 3 Regular).
  FaceRef face(std::string_view family, std::string_view style) const;
  // The same lookup without the fallback: null when the family or style is unknown.
  FaceRef exact_face(std::string_view family, std::string_view style) const;

  // Whether a family of exactly that name (ignoring ASCII case) exists in the view.
  bool has_exact_family(std::string_view family) const;
  // The family's style names in the database's order (by weight, upright before italic, then as
  // loaded); empty for an unknown or empty family.
  std::vector<std::string> styles(std::string_view family) const;
  // The same styles with their traits.
  std::vector<StyleInfo> style_traits(std::string_view family) const;
  // The style's own traits when the family has it, read at the style's variation part where the face
  // has those axes (weight from "wght", italic from "ital" or "slnt"), else the traits its words
  // stand for.
  Traits traits_of(std::string_view family, std::string_view style) const;
  // The family's style with the requested traits: italic as requested (or as now), weight 600 or
  // more for bold on, below 600 for bold off; nearest to weight 700, 400 or the current weight; ties
  // go to the style with as many width words as the current one, then the shorter name, then the
  // earlier one. None when no style qualifies.
  std::optional<std::string> linked_style(std::string_view family, std::string_view style, LinkRequest bold,
                                          LinkRequest italic) const;
  // The variation axes of the family's face for the style's base part; empty for a face without axes
  // or an unknown family or style.
  std::vector<VariationAxis> axes(std::string_view family, std::string_view style) const;

  // A face that covers the character, along the per-script fallback chains: Han by the language
  // (Japanese: the Japanese faces, then Noto Sans CJK SC; any other language or none: Noto Sans CJK
  // SC, then the Japanese faces), kana by the Japanese faces, Hangul by Noto Sans CJK SC, Arabic by
  // Noto Sans Arabic, Thai by Noto Sans Thai, Latin and the scripts Source Sans 3 covers by Source
  // Sans 3, Source Serif 4 and Inter; then any face of the view that covers it (the document's first,
  // then in the order added). Null when no face covers it. The language is a tag or a name as
  // documents write it ("ja", "zh_CN"); only its primary subtag counts.
  FaceRef fallback_for(char32_t c, std::optional<std::string_view> language = std::nullopt) const;

  // One entry per family of the view (the document's own, then the compiled-in ones, then the
  // system's), in that order.
  std::vector<FamilyInfo> family_infos() const;

 private:
  friend class FontDb;
  std::vector<FaceRef> family_faces(std::string_view family) const;

  const FontDb* db_ = nullptr;
  std::shared_ptr<const detail::Catalog> scope_;   // null for scope 0 or a closed scope
  std::shared_ptr<const detail::Catalog> shared_;  // compiled-in and added faces
  std::uint32_t scope_id_ = 0;
};

class FontDb {
 public:
  struct Options {
    std::size_t outline_cache_limit = 50000;  // the outline cache is emptied when it holds this many
    bool compiled_in = true;                  // load the compiled-in fonts (when the binary has them)
  };

  FontDb();
  explicit FontDb(Options options);
  ~FontDb();
  FontDb(const FontDb&) = delete;
  FontDb& operator=(const FontDb&) = delete;

  // The process-wide database, made on first use with the compiled-in fonts.
  static FontDb& global();

  // The view of a document's font scope; 0 (or a closed scope) gives the view without document fonts.
  ScopedFonts scoped(std::uint32_t scope) const;

  // Without a document scope: whether the family exists, also with its format tag removed, and its
  // styles (those of the name without its tag when the exact name has none).
  bool has_family(std::string_view family) const;
  std::vector<std::string> styles(std::string_view family) const;

  // The glyph's outline in font units with y down, shared and cached per (face id, glyph); glyph 0
  // without an outline gives the face's missing-glyph box. The cache is emptied when it holds the
  // limit; outlines already handed out stay valid.
  std::shared_ptr<const BezPath> outline(const FontFace& face, std::uint32_t glyph) const;
  static std::optional<BezPath> missing_box(const FontFace& face) { return face.missing_box(); }
  std::size_t outline_cache_size() const;

  // Loads the font files (.ttf, .otf, .ttc, .otc) of a folder, not its subfolders, into a new scope.
  // A missing or unreadable folder loads nothing; each file that cannot be loaded gives one skipped
  // text and the others still load.
  DocumentFonts load_document_fonts(std::string_view folder, const DocumentFontLimits& limits = {});
  // Drops a scope. Its faces stay alive for whoever still holds them; their ids are never reused.
  void close_scope(std::uint32_t scope);

  // Adds faces to the shared part of the database, after those already there.
  void add_faces(std::span<const FaceRef> faces);

  // Source Sans 3 Regular, or a face without data in a program built without compiled-in fonts.
  const FaceRef& fallback_face() const { return fallback_; }

  // Rises by one with every change of the catalogue: faces added (the system scan adds them in
  // batches), a document scope loaded or closed. Callers that cache what the catalogue answered
  // compare it to know when to ask again.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // Starts cataloguing the system's font folders (the folders fontconfig names, and their
  // subfolders) on a detached thread named "font-scan", and returns at once; later calls do nothing.
  // Faces join the database in batches as they are found; each is catalogued from its names, traits
  // and character coverage, and its font file is read again only when the face is first used. The
  // scan keeps its cache in system_scan_cache_file().
  void scan_in_background();
  // Whether a background scan has been started and has not finished yet.
  bool scanning() const;
  // The same scan over the given folders on the calling thread (what the background scan runs). With
  // a cache file, a font file whose path, size and modification time are those the cache holds is
  // catalogued from the cache without being read; the faces, their order and the report are those a
  // scan without the cache gives. A cache that is missing, damaged or made under other limits is
  // ignored; when what the scan found differs from what the cache held, the cache is written anew
  // (unless the scan was stopped early).
  ScanReport scan_folders(std::span<const std::string> folders, const ScanLimits& limits = {},
                          const std::optional<std::string>& cache_file = std::nullopt);

 private:
  friend class ScopedFonts;
  FaceRef variation_face(const FaceRef& base, std::string_view base_style,
                         const std::vector<VariationCoord>& coords) const;

  Options options_;
  FaceRef fallback_;
  std::atomic<std::uint64_t> generation_{0};
  std::shared_ptr<detail::ScanState> scan_;
  mutable std::mutex mutex_;
  std::shared_ptr<const detail::Catalog> shared_;
  std::map<std::uint32_t, std::shared_ptr<const detail::Catalog>> scopes_;
  std::uint32_t next_scope_ = 1;
  mutable std::unordered_map<std::uint64_t, std::shared_ptr<const BezPath>> outlines_;
  struct VariationEntry {
    std::uint32_t base_id;
    FaceRef face;
  };
  mutable std::unordered_map<std::string, VariationEntry> variations_;
};

// A document's hold on its font scope in the global database, shared by pointer: when the last
// holder lets go, the scope is closed.
class FontScope {
 public:
  explicit FontScope(std::uint32_t scope) : scope_(scope) {}
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
  std::uint32_t id() const { return scope_; }

 private:
  std::uint32_t scope_;
};

}  // namespace qv::fonts
