#pragma once
// An immutable set of faces grouped into families, as the database and its views share it. A change
// makes a new catalogue; views keep the one they were made with.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "fonts/face.hpp"

namespace qv::fonts::detail {

// Hashing and equality of family names ignoring ASCII case, usable with a string_view key so a lookup
// does not copy the name.
struct CaselessHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;
    for (const char c : s) h = (h ^ std::size_t(std::uint8_t(ascii::to_lower(c)))) * 1099511628211ull;
    return h;
  }
};
struct CaselessEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return ascii::equals_ignore_case(a, b); }
};

struct Catalog {
  struct Family {
    std::string name;             // as the first face of the family spells it
    std::vector<FaceRef> faces;   // one per style (the first loaded wins), by weight, upright first
  };
  std::vector<FaceRef> faces;     // every face, in the order added
  std::vector<Family> families;   // in the order of first appearance
  std::unordered_map<std::string, std::size_t, CaselessHash, CaselessEqual> by_name;

  static std::shared_ptr<const Catalog> make(std::vector<FaceRef> faces);
  const Family* find(std::string_view family) const;
};

// The faces' traits order: lighter first, upright before italic; equal ones keep their order.
void sort_by_traits(std::vector<FaceRef>& faces);

}  // namespace qv::fonts::detail
