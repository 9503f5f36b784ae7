/*
 * Writes a colour profile's name, kind and built-in flag as one object, handing the kind to its
 * own codec for its JSON name.
 */
#include "format/profile.hpp"

namespace qv::json {

void Codec<cms::ProfileKind>::write(Writer& w, cms::ProfileKind k) { w.string(k.json_name()); }

void Codec<cms::ProfileInfo>::write(Writer& w, const cms::ProfileInfo& p) {
  w.begin_object();
  w.key("name");
  w.string(p.name);
  w.key("kind");
  Codec<cms::ProfileKind>::write(w, p.kind);
  w.key("builtin");
  w.boolean(p.builtin);
  w.end_object();
}

}  // namespace qv::json
