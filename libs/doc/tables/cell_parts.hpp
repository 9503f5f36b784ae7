#pragma once
// The large parts of a table cell, each held copy-on-write behind a Shared pointer (doc/shared.hpp):
// its text, its four edge strokes and its picture. A cell is mostly these parts at their defaults (a
// spreadsheet of two filled cells placed as a 1,000 × 100 table is 99,998 empty cells), so every
// default part is one record shared by all cells that have it, until an edit gives a cell its own:
// an empty cell costs its own small fields and three pointers, and copying a table (an undo step,
// a paste) copies pointers rather than every cell's story.
//
// Reads see the part as the value it was before (a Story, an array of four strokes, an optional
// picture); a write through a non-const accessor first makes the cell's own copy when anything else
// holds the part, so no other cell or copy of the table sees it.
#include <array>
#include <cstddef>
#include <optional>

#include "doc/items/item.hpp"
#include "doc/shared.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/strokes.hpp"

namespace qv {

// A cell's text story. Reads go through ->, * or the conversion to const Story&; writes through
// mut(). A default-made text is the one shared empty story (one default paragraph, one empty run in
// the default format), equal to Story{}.
class CellText {
 public:
  CellText();
  // Implicit, so that `cell.text = Story::with_text(...)` keeps reading as it did. A story equal to
  // the empty one (as a file or an importer gives every empty cell) is held as the shared one.
  CellText(Story story);
  CellText(Shared<Story> story);

  const Story& operator*() const noexcept { return *story_; }
  const Story* operator->() const noexcept { return story_.get(); }
  operator const Story&() const noexcept { return *story_; }
  const Story& get() const noexcept { return *story_; }

  // Writable access to this cell's own story, copied first when another cell or copy holds it.
  Story& mut() { return make_mut(story_); }
  // Hands over the story, leaving the shared empty one: for ~Story's work list, which takes apart
  // only what dies with it.
  Shared<Story> take() noexcept;
  // Whether the two hold one story record (not merely equal ones).
  bool shares(const CellText& other) const noexcept { return story_ == other.story_; }
  const Shared<Story>& shared() const noexcept { return story_; }

 private:
  Shared<Story> story_;
};

// A cell's strokes in the edge order top, left, bottom, right, read as the std::array they were. The
// non-const accessors (operator[], begin, end, fill) make the cell's own copy first.
class CellStrokes {
 public:
  using Array = std::array<CellStroke, 4>;
  using value_type = CellStroke;

  CellStrokes();
  CellStrokes(const Array& strokes);

  const Array& get() const noexcept { return *strokes_; }
  operator const Array&() const noexcept { return *strokes_; }
  const CellStroke& operator[](std::size_t i) const noexcept { return (*strokes_)[i]; }
  CellStroke& operator[](std::size_t i) { return mut()[i]; }
  static constexpr std::size_t size() noexcept { return 4; }
  Array::const_iterator begin() const noexcept { return strokes_->begin(); }
  Array::const_iterator end() const noexcept { return strokes_->end(); }
  Array::iterator begin() { return mut().begin(); }
  Array::iterator end() { return mut().end(); }
  void fill(const CellStroke& stroke);
  Array& mut() { return make_mut(strokes_); }

  friend bool operator==(const CellStrokes& a, const CellStrokes& b) {
    return a.strokes_ == b.strokes_ || *a.strokes_ == *b.strokes_;
  }
  friend bool operator==(const CellStrokes& a, const Array& b) { return *a.strokes_ == b; }

 private:
  Shared<Array> strokes_;
};

// A cell's picture, read as the std::optional<Graphic> it was; none holds nothing.
class CellGraphic {
 public:
  CellGraphic() = default;
  CellGraphic(std::nullopt_t) {}
  CellGraphic(Graphic graphic) : graphic_(share(std::move(graphic))) {}
  CellGraphic(const std::optional<Graphic>& graphic) {
    if (graphic) graphic_ = share(*graphic);
  }

  CellGraphic& operator=(std::nullopt_t) {
    graphic_.reset();
    return *this;
  }
  CellGraphic& operator=(Graphic graphic) {
    graphic_ = share(std::move(graphic));
    return *this;
  }

  bool has_value() const noexcept { return graphic_ != nullptr; }
  explicit operator bool() const noexcept { return graphic_ != nullptr; }
  const Graphic& operator*() const noexcept { return *graphic_; }
  const Graphic* operator->() const noexcept { return graphic_.get(); }
  const Graphic& value() const;
  // Writable access, copied first when shared; the cell must hold a picture.
  Graphic& operator*() { return make_mut(graphic_); }
  Graphic* operator->() { return &make_mut(graphic_); }
  Graphic& emplace(Graphic graphic = {}) {
    graphic_ = share(std::move(graphic));
    return make_mut(graphic_);
  }
  void reset() noexcept { graphic_.reset(); }
  std::optional<Graphic> as_optional() const { return graphic_ ? std::optional<Graphic>(*graphic_) : std::nullopt; }

  friend bool operator==(const CellGraphic& a, const CellGraphic& b) {
    if (a.graphic_ == b.graphic_) return true;
    return a.graphic_ && b.graphic_ && *a.graphic_ == *b.graphic_;
  }
  friend bool operator==(const CellGraphic& a, std::nullopt_t) { return !a.graphic_; }

 private:
  Shared<Graphic> graphic_;
};

}  // namespace qv
