#pragma once
// Composing a story: its text laid out paragraph by paragraph through the text frames of its thread.
// Composition never fails: text that does not fit is reported as the composed story's overset, and
// a story id that names no story gives an empty composition.
//
// A run holds no lock of its own and may run on any thread; it reads the document and shares only the
// font database (which guards itself). Every correction loop inside it (rewinds for keep options and
// balanced columns) is bounded by fixed budgets, so composing any input ends.
#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"

namespace qv {
struct Document;
struct Story;
}
namespace qv::fonts {
class FontDb;
}

namespace qv::compose {

// The story composed through the frames of its thread with the process-wide font database.
ComposedStory compose_story(const Document& document, StoryId story, const ComposeOptions& options = {});

// The pipeline behind compose_story, for callers that bring their own frames (table cells, notes)
// or their own font database.
ComposedStory compose_with_db(const Document& document, const Story& story, const std::vector<FrameSpec>& specs,
                              const ComposeOptions& options, const fonts::FontDb& database);

}  // namespace qv::compose
