/*
 * Looks up the style set and paragraph format that story text is read with, falling back to shared
 * static defaults so that a reference can always be returned.
 */
#include "engine/text/resolve.hpp"

#include <algorithm>

#include "doc/document.hpp"
#include "doc/story.hpp"

namespace qv::cmd::text {

const styles::Styles& styles_of(const Document& doc) {
  static const styles::Styles defaults;
  return doc.styles ? *doc.styles : defaults;
}

const ParaFormat& para_format_at(const Story& story, std::size_t pos) {
  static const ParaFormat defaults;
  if (story.paras.empty()) return defaults;
  // The index is capped at the last format: with three formats, paragraph 3 or later reads format
  // 2.
  return story.paras[std::min(story.para_at(pos), story.paras.size() - 1)];
}

}  // namespace qv::cmd::text
