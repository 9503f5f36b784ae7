#include "engine/error.hpp"

#include "base/utf8.hpp"
#include "doc/error.hpp"

namespace qv {

EngineError EngineError::from(const DocError& e) { return doc(e.message()); }

std::string EngineError::message() const {
  std::string out;
  switch (kind) {
    case Kind::UnknownCommand: out = "unknown command `" + command + "`"; break;
    case Kind::Unavailable: out = "command `" + command + "` is not available right now: " + text; break;
    case Kind::BadParams: out = "invalid parameters for `" + command + "`: " + text; break;
    case Kind::NoDocument: out = "no active document"; break;
    case Kind::Doc: out = text; break;
    case Kind::Internal:
      out = "internal error in `" + command + "` (the document was kept as it was): " + text;
      break;
  }
  // Names and texts may carry bytes from outside (a path, a fault's text): the message shows them as
  // U+FFFD, so that it can always be sent as JSON.
  return utf8::valid(out) ? out : utf8::lossy(out);
}

}  // namespace qv
