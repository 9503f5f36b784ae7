#pragma once
// The interface between the module and its data library (qv_fonts_data): the font files and licence
// texts that the build embedded, by file name. The data library defines `qv_fonts_embedded` (an
// EmbeddedFiles, with C linkage); the module refers to it weakly, so a binary that does not link the
// data library still links and simply has no compiled-in fonts.
#include <cstddef>
#include <cstdint>

namespace qv::fonts::detail {

struct EmbeddedFile {
  const char* name;  // the file name the build took it from ("SourceSans3-Regular.ttf")
  const std::uint8_t* begin;
  const std::uint8_t* end;
  std::size_t expected_size;  // the size the build recorded with the file's checksum
};

struct EmbeddedFiles {
  const EmbeddedFile* files;
  std::size_t count;
};

}  // namespace qv::fonts::detail
