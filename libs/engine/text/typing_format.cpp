// The pending typing format: when it applies, how it is laid over a format, the swatch rename, and
// the effective character format at a text location.
#include <algorithm>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {

// Gives the pending format only while the active document's text selection is the one it was set
// for, otherwise null; a format that does not match is ignored here, not dropped. The pointer goes
// into the session, so it must not be kept past a change of typing_format.
const TypingFormat* typing_format(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d || !d->selection.text || !session.typing_format) return nullptr;
  const TypingFormat& f = *session.typing_format;
  const TextSel& sel = *d->selection.text;
  // Ends are compared as min and max, so anchor 3, focus 7 matches anchor 7, focus 3.
  const bool same = f.doc_uid == d->uid && f.sel.story == sel.story && f.sel.cell == sel.cell &&
                    std::min(f.sel.anchor, f.sel.focus) == std::min(sel.anchor, sel.focus) &&
                    std::max(f.sel.anchor, f.sel.focus) == std::max(sel.anchor, sel.focus);
  return same ? &f : nullptr;
}

void apply_typing_format(attrs::CharAttrs& attrs, const TypingFormat& format) {
  attrs.merge(format.attrs);
  // Runs after the merge, so a name both set and cleared ends up cleared.
  for (const std::string& name : format.cleared) (void)attrs.set_json(name, json::Value());
}

void rename_typing_swatch(Session& session, std::string_view old_ref, std::string_view new_name) {
  const DocState* d = session.active_doc();
  // Looks at the document only, not the selection, so a format pending for another selection is
  // renamed too.
  if (!d || !session.typing_format || session.typing_format->doc_uid != d->uid) return;
  attrs::CharAttrs& attrs = session.typing_format->attrs;
  const auto renamed = [&](const std::optional<std::string>& ref) { return ref && *ref == old_ref; };
  if (!(renamed(attrs->fill) || renamed(attrs->stroke) || renamed(attrs->underline_color) ||
        renamed(attrs->strikethrough_color))) {
    return;
  }
  attrs::CharAttrFields& f = attrs.edit();
  // Pointers let the loop assign to the fields themselves; the list must match the four tested
  // above.
  for (std::optional<std::string>* ref : {&f.fill, &f.stroke, &f.underline_color, &f.strikethrough_color}) {
    if (renamed(*ref)) *ref = std::string(new_name);
  }
}

EngineResult<CharFormat> effective_char_format(const Session& session, const FormatTarget& at) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Story* text = d->document->text_story(at.story, at.cell);
  if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{at.story}));
  CharFormat format = at.start < at.end ? text->format_at(at.start) : text->insertion_format(at.start);
  if (const TypingFormat* pending = typing_format(session)) {
    const TextSel& sel = *d->selection.text;
    // With anchor 9 and focus 4, only the target 4 to 9 gets the pending format; 4 to 6 keeps the
    // text's own.
    if (at.story == sel.story && at.cell == sel.cell && at.start == std::min(sel.anchor, sel.focus) &&
        at.end == std::max(sel.anchor, sel.focus)) {
      apply_typing_format(format.over, *pending);
    }
  }
  return format;
}

}  // namespace qv::cmd::text
