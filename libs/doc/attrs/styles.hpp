#pragma once
// The document's named styles (paragraph, character, object, cell and table styles, with the CJK
// composite fonts and mojikumi tables and the export tags of styles) and the resolution that turns a
// paragraph's or a run's format into the resolved attribute sets composition reads.
//
// Styles are identified by name alone. basedOn and nextStyle name other styles and nothing keeps those
// names valid: a name may name no style, a style may be based on itself or on one based on it, and two
// styles of one list may share a name. Every lookup is a linear search in list order comparing names
// byte for byte, and the first style with the name wins. None of this is an error: a missing name
// resolves as no style, and basedOn chains are cut at the first repeat and at 32 styles.
//
// `Styles` is a plain value; the document shares it and changes it copy-on-write, so a reader never
// sees a change. Resolution only reads it and caches nothing.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/attrs/cjk_sets.hpp"
#include "doc/attrs/para.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "doc/shared.hpp"
#include "doc/tables/styles.hpp"

namespace qv::styles {

struct ParagraphStyle {
  std::string name;
  std::optional<std::string> based_on;    // none: a root style
  std::optional<std::string> next_style;  // the style the next paragraph takes
  attrs::ParaAttrs para;                  // the paragraph attributes the style sets
  attrs::CharAttrs chars;                 // the character attributes it sets for its paragraphs
  std::string shortcut;                   // empty: none

  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct CharacterStyle {
  std::string name;
  std::optional<std::string> based_on;
  attrs::CharAttrs chars;
  std::string shortcut;

  friend bool operator==(const CharacterStyle&, const CharacterStyle&) = default;
};

// An object style: the appearance it gives page items. What it leaves none it leaves to the item.
struct ObjectStyle {
  std::string name;
  std::optional<std::string> based_on;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  std::optional<std::string> paragraph_style;  // given to the text of text frames
  std::optional<TextFrameOptions> text_frame;

  friend bool operator==(const ObjectStyle&, const ObjectStyle&) = default;
};

// The element and class name under which exports write the text of a style.
struct ExportTag {
  std::string tag;
  std::string class_;

  friend bool operator==(const ExportTag&, const ExportTag&) = default;
};

// A style and its basedOn ancestors, root first: the order in which their attributes are laid over
// each other. Holds pointers into the style list it was built from, so it lives no longer than that
// list stays unchanged; it never allocates.
template <typename Style>
class StyleChain {
 public:
  static constexpr std::size_t max_size = 32;

  const Style* const* begin() const { return styles_.data(); }
  const Style* const* end() const { return styles_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Style& operator[](std::size_t i) const { return *styles_[i]; }

  // Appends while building, leaf first; `reverse` then puts the root first.
  void push_back(const Style* s) { styles_[size_++] = s; }
  void reverse() {
    for (std::size_t i = 0, j = size_; i + 1 < j; ++i, --j) std::swap(styles_[i], styles_[j - 1]);
  }

 private:
  std::array<const Style*, max_size> styles_{};
  std::size_t size_ = 0;
};

// A paragraph's resolved attributes: its own and those its characters start from.
struct ResolvedPara {
  attrs::ParaProps para;
  attrs::CharProps chars;

  friend bool operator==(const ResolvedPara&, const ResolvedPara&) = default;
};

// The names of the default styles of a new document.
inline constexpr std::string_view no_paragraph_style = "[No Paragraph Style]";
inline constexpr std::string_view basic_paragraph = "[Basic Paragraph]";
inline constexpr std::string_view no_character_style = "[None]";
inline constexpr std::string_view no_object_style = "[None]";
inline constexpr std::string_view no_cell_style = "[None]";
inline constexpr std::string_view basic_table = "[Basic Table]";
inline constexpr std::string_view basic_text_frame = "[Basic Text Frame]";
inline constexpr std::string_view basic_graphics_frame = "[Basic Graphics Frame]";

namespace detail {

// The position of the first style of each name in a style list, so that finding a style by name does
// not scan the list. Built when first asked, and again when the list it was built from has moved,
// changed size or no longer has a style of the name at the position found; a name it lacks is looked
// for in the list itself (a style renamed in place). What it cannot see is a change in place that puts
// a name ahead of the style found for it (a rename to, or a swap past, an earlier position): the
// later style stays found until the list changes size or storage. Lookups may run on several threads
// at once. Copying a style set gives the copy an index of its own, built when first asked.
class NameIndex {
  struct Table;

 public:
  NameIndex() = default;
  NameIndex(const NameIndex&) noexcept {}
  NameIndex& operator=(const NameIndex&) noexcept {
    table_.store(nullptr);
    return *this;
  }
  friend bool operator==(const NameIndex&, const NameIndex&) { return true; }

  // Lookups in one list through the table as it was when the lookup was made: a chain walk takes the
  // table once instead of once per step (taking it costs a few atomic operations). Lives no longer
  // than the list stays unchanged.
  template <typename Style>
  class Lookup {
   public:
    // The first style of the list named `name`; null when there is none.
    const Style* find(std::string_view name) {
      const std::uint64_t h = hash(name);
      if (const Style* s = probe(name, h)) return s;
      if (stale_) {
        table_ = index_.rebuild(list_);
        stale_ = false;
        if (const Style* s = probe(name, h)) return s;
      }
      for (const Style& s : list_)
        if (s.name == name) return &s;
      return nullptr;
    }

   private:
    friend class NameIndex;
    Lookup(const NameIndex& index, const std::vector<Style>& list) : index_(index), list_(list) {
      table_ = index.table_.load(std::memory_order_acquire);
      if (!table_ || table_->data != list.data() || table_->size != list.size()) table_ = index.rebuild(list);
    }

    // The style the table gives for the name, or null. An entry whose style no longer has the name it
    // was entered under marks the table stale.
    const Style* probe(std::string_view name, std::uint64_t h) {
      const std::vector<std::uint64_t>& slots = table_->slots;
      const std::size_t mask = slots.size() - 1;
      const std::uint32_t mark = fingerprint(h);
      for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots[i];
        if (slot == 0) return nullptr;
        if (static_cast<std::uint32_t>(slot >> 32) != mark) continue;
        const std::size_t at = static_cast<std::uint32_t>(slot) - 1;
        if (list_[at].name == name) return &list_[at];
        // Either another name shares the fingerprint, or the style at `at` was renamed.
        if (fingerprint(hash(list_[at].name)) != mark) stale_ = true;
      }
    }

    const NameIndex& index_;
    const std::vector<Style>& list_;
    std::shared_ptr<const Table> table_;
    bool stale_ = false;
  };

  template <typename Style>
  Lookup<Style> lookup(const std::vector<Style>& list) const {
    return Lookup<Style>(*this, list);
  }

  // The first style of `list` named `name`; null when there is none.
  template <typename Style>
  const Style* find(const std::vector<Style>& list, std::string_view name) const {
    return lookup(list).find(name);
  }

 private:
  // Open addressing with linear probing, at most half full. A slot holds the high half of its name's
  // hash above the style's position plus one; 0 is an empty slot. Styles past the 2^32 - 1st are left
  // out and found by the scan a missing name falls back to.
  struct Table {
    const void* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint64_t> slots;
  };

  static std::uint64_t hash(std::string_view s) noexcept { return std::hash<std::string_view>{}(s); }
  static std::uint32_t fingerprint(std::uint64_t h) noexcept { return static_cast<std::uint32_t>(h >> 32); }

  template <typename Style>
  std::shared_ptr<const Table> rebuild(const std::vector<Style>& list) const {
    auto t = std::make_shared<Table>();
    t->data = list.data();
    t->size = list.size();
    const std::size_t indexed = std::min<std::size_t>(list.size(), 0xFFFFFFFEu);
    t->slots.assign(std::bit_ceil(2 * indexed + 2), 0);
    const std::size_t mask = t->slots.size() - 1;
    for (std::size_t at = 0; at < indexed; ++at) {
      const std::uint64_t h = hash(list[at].name);
      const std::uint32_t mark = fingerprint(h);
      for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = t->slots[i];
        if (slot == 0) {
          t->slots[i] = std::uint64_t{mark} << 32 | (at + 1);
          break;
        }
        // A later style of a name already entered is never the first of its name.
        if (static_cast<std::uint32_t>(slot >> 32) == mark && list[static_cast<std::uint32_t>(slot) - 1].name == list[at].name) break;
      }
    }
    std::shared_ptr<const Table> out = std::move(t);
    table_.store(out, std::memory_order_release);
    return out;
  }

  // Given its value: std::atomic<std::shared_ptr> of GCC 12 leaves a default-made one uninitialised.
  mutable std::atomic<std::shared_ptr<const Table>> table_{std::shared_ptr<const Table>()};
};

}  // namespace detail

// The style set. A default-made one is the style set of a new document, in which every style resolves
// to the default attribute values.
struct Styles {
  std::vector<attrs::CompositeFont> composite_fonts;
  std::vector<attrs::MojikumiTable> mojikumi_tables;
  // Keyed "p:" or "c:" followed by the style name; std::string compares as unsigned bytes, so the map
  // is in byte order of its keys.
  std::map<std::string, ExportTag, std::less<>> export_tags;
  std::vector<ParagraphStyle> paragraph = default_paragraph_styles();
  std::vector<CharacterStyle> character = default_character_styles();
  std::vector<ObjectStyle> object = default_object_styles();
  std::vector<CellStyle> cell = default_cell_styles();
  std::vector<TableStyle> table = default_table_styles();
  std::string default_paragraph = std::string(basic_paragraph);
  std::string default_character = std::string(no_character_style);
  std::string default_text_frame = std::string(basic_text_frame);
  std::string default_graphic_frame = std::string(basic_graphics_frame);
  // Name indexes of the paragraph and character style lists (see NameIndex).
  detail::NameIndex paragraph_names, character_names;

  static std::vector<ParagraphStyle> default_paragraph_styles();
  static std::vector<CharacterStyle> default_character_styles();
  static std::vector<ObjectStyle> default_object_styles();
  // "[None]" and "[Basic Table]", each setting nothing.
  static std::vector<CellStyle> default_cell_styles();
  static std::vector<TableStyle> default_table_styles();

  // The first style of the list with that name (byte for byte); none when there is none.
  const ParagraphStyle* para(std::string_view name) const;
  const CharacterStyle* char_style(std::string_view name) const;
  ParagraphStyle* para_mut(std::string_view name);
  CharacterStyle* char_style_mut(std::string_view name);

  // The named style and its basedOn ancestors, root first: at most 32 styles (the named one and the
  // 31 nearest ancestors), ending at a root, at a basedOn that names no style, or before the first
  // style that would come a second time. Empty when no style has the name.
  StyleChain<ParagraphStyle> para_chain(std::string_view name) const;
  StyleChain<CharacterStyle> char_chain(std::string_view name) const;

  // A paragraph of style `style` with its own overrides: from the defaults, the paragraph and
  // character attributes of the style chain root first, then the paragraph's own.
  ResolvedPara resolve_para(std::string_view style, const attrs::ParaAttrs& para, const attrs::CharAttrs& chars) const;
  // A run of character style `style` with its own overrides, in a paragraph whose characters resolve
  // to `para_chars`: the character style chain root first over them, then the run's own.
  attrs::CharProps resolve_char(const attrs::CharProps& para_chars, std::string_view style,
                                const attrs::CharAttrs& over) const;
  // The look of a paragraph style alone, with no overrides.
  ResolvedPara resolve_para_style(std::string_view name) const;
  // The table style `name` resolved through its basedOn chain (styles::resolve_table_style).
  TableStyle resolve_table_style(std::string_view name) const { return styles::resolve_table_style(table, name); }
  // The attributes a character style sets through its chain: its chain's sets merged root first.
  attrs::CharAttrs char_style_attrs(std::string_view name) const;

  // The export tag of a paragraph style (`character` false: key "p:" and the name) or a character
  // style (key "c:" and the name), the name taken exactly as given; none when the map has no such key.
  const ExportTag* export_tag(std::string_view name, bool character) const;

  Styles();
  // Made, copied, moved, destroyed and compared in the module, once, rather than in every file that
  // copies a document's styles.
  Styles(const Styles&);
  Styles(Styles&&) noexcept;
  Styles& operator=(const Styles&);
  Styles& operator=(Styles&&) noexcept;
  ~Styles();

  friend bool operator==(const Styles&, const Styles&);
};

}  // namespace qv::styles

namespace qv {
// Copied on write everywhere: instantiated once, in doc/shared.cpp (see doc/shared.hpp).
QV_SHARED_EXTERN(styles::Styles);
}  // namespace qv
