#include "compose/composed.hpp"

namespace qv::compose {

namespace {

bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

bool same_composition(const ComposedRef& a, const ComposedRef& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

namespace table {

bool operator==(const PlacedCell& a, const PlacedCell& b) {
  return a.fill == b.fill && a.fill_tint == b.fill_tint && a.graphic == b.graphic && same_composition(a.text, b.text) &&
         same_text(a.source, b.source) && a.row == b.row && a.col == b.col && a.rect == b.rect &&
         a.origin == b.origin && a.inner == b.inner && a.overset == b.overset && a.repeated == b.repeated;
}

}  // namespace table

bool operator==(const PlacedNote& a, const PlacedNote& b) {
  return a.label == b.label && same_composition(a.composed, b.composed) && same_text(a.source, b.source) &&
         a.key == b.key && a.index == b.index && a.origin == b.origin && a.rect == b.rect;
}

}  // namespace qv::compose
