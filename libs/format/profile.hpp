#pragma once
// The JSON form of a colour profile as the colour settings list it and loading a profile answers:
// {"name", "kind", "builtin"}, the kind one of "rgb", "cmyk", "gray". Written only: no command takes a
// profile back in this form.
#include "base/json_read.hpp"
#include "color/cms.hpp"

namespace qv::json {

template <>
struct Codec<cms::ProfileKind> {
  static void write(Writer& w, cms::ProfileKind k);
};

template <>
struct Codec<cms::ProfileInfo> {
  static void write(Writer& w, const cms::ProfileInfo& p);
};

}  // namespace qv::json
