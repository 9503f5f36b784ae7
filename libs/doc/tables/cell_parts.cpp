#include "doc/tables/cell_parts.hpp"

#include <atomic>
#include <utility>

namespace qv {
namespace {

// The default parts every cell starts from, made once on first use and never written: make_mut
// always finds a second holder here, so an edit copies them. Read from any thread.
const Shared<Story>& empty_story() {
  static const Shared<Story> story = share(Story{});
  return story;
}

const Shared<CellStrokes::Array>& default_strokes() {
  static const Shared<CellStrokes::Array> strokes = share(CellStrokes::Array{});
  return strokes;
}

// Whether `s` holds what Story{} holds (its stamps aside).
bool empty_default(const Story& s) {
  return s.id == StoryId{} && s.text.empty() && s.paras.size() == 1 && s.paras[0] == ParaFormat{} &&
         s.chars.size() == 1 && s.chars[0] == CharRun{} && s.frames.empty() &&
         s.direction == attrs::TextDirection::leftToRight && !s.vertical && s.rev == 0 && s.tables.empty() &&
         s.notes.empty() && s.endnotes.empty() && s.anchors.empty() && s.xrefs.empty() && s.index_refs.empty() &&
         s.objects.empty() && s.editorial.empty() && !s.link;
}

}  // namespace

CellText::CellText() : story_(empty_story()) {}
CellText::CellText(Story story) : story_(empty_default(story) ? empty_story() : share(std::move(story))) {}
CellText::CellText(Shared<Story> story) : story_(story ? std::move(story) : empty_story()) {}

Shared<Story> CellText::take() noexcept { return std::exchange(story_, empty_story()); }

CellStrokes::CellStrokes() : strokes_(default_strokes()) {}
CellStrokes::CellStrokes(const Array& strokes)
    : strokes_(strokes == *default_strokes() ? default_strokes() : share(strokes)) {}

void CellStrokes::fill(const CellStroke& stroke) {
  Array all;
  all.fill(stroke);
  *this = CellStrokes(all);
}

const Graphic& CellGraphic::value() const {
  if (!graphic_) throw std::bad_optional_access();
  return *graphic_;
}

}  // namespace qv
