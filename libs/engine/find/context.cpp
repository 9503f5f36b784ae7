// The find-next state's identity: which document state it belongs to.
#include "engine/find/context.hpp"

#include "engine/session.hpp"

namespace qv {

FindContext FindContext::of(const DocState& doc) {
  FindContext c;
  c.uid = doc.uid;
  c.revision = doc.revision;
  c.selection = doc.selection;
  c.document = doc.document.get();
  return c;
}

bool FindContext::is_current(const DocState& doc) const {
  return uid == doc.uid && document == doc.document.get() && revision == doc.revision && selection == doc.selection;
}

void FindContext::acknowledge(const DocState& doc) {
  revision = doc.revision;
  selection = doc.selection;
}

}  // namespace qv
