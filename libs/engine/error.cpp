#include "engine/error.hpp"

#include "doc/error.hpp"

namespace qv {

EngineError EngineError::from(const DocError& e) { return doc(e.message()); }

std::string EngineError::message() const {
  switch (kind) {
    case Kind::UnknownCommand:
      return "unknown command `" + command + "`";
    case Kind::Unavailable:
      return "command `" + command + "` is not available right now: " + text;
    case Kind::BadParams:
      return "invalid parameters for `" + command + "`: " + text;
    case Kind::NoDocument:
      return "no active document";
    case Kind::Doc:
      return text;
    case Kind::Internal:
      return "internal error in `" + command + "` (the document was kept as it was): " + text;
  }
  return text;
}

}  // namespace qv
