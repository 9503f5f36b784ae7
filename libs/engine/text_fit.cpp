#include "engine/text_fit.hpp"

namespace qv {

const TextFit::Frame* TextFit::Story::find(ItemId frame) const {
  for (const Frame& f : frames) {
    if (f.frame == frame) return &f;
  }
  return nullptr;
}

bool TextFit::Story::holds_text(ItemId frame) const {
  const Frame* f = find(frame);
  return f && f->start != f->end;
}

}  // namespace qv
