#pragma once
// The open object library as the session holds it: reusable objects kept outside any document, each
// entry a snippet (a small native document of the objects) with a name and a description. Only the
// library commands read or change it, and only its file keeps it between sessions.
#include <optional>
#include <string>
#include <vector>

namespace qv::cmd::library {

struct LibraryItem {
  std::string name;         // possibly empty
  std::string description;  // possibly empty
  // The snippet's bytes in standard Base64 on one line, as the file stores them; decoded only when
  // the entry is placed.
  std::string snippet;

  friend bool operator==(const LibraryItem&, const LibraryItem&) = default;
};

struct Library {
  std::vector<LibraryItem> items;  // an entry's index is its position
  // The file every change is written to; none for a library made without a path or read from JSON
  // text, which lives only in the session. Never written into the file.
  std::optional<std::string> path;

  friend bool operator==(const Library&, const Library&) = default;
};

}  // namespace qv::cmd::library
