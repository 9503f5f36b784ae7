#pragma once
// The compiled-in face tests set text in: Source Sans 3 Regular from the process-wide database (the
// test binary links the fonts' data library).
#include "fonts/fontdb.hpp"

namespace qv::fonts::testing {

inline const FaceRef& sans() {
  static const FaceRef face = FontDb::global().scoped(0).face("Source Sans 3", "Regular");
  return face;
}

}  // namespace qv::fonts::testing
