#pragma once
// The layers (optional content groups) of placed PDFs: listing them for a placed PDF's layer options,
// and PDF bytes with chosen layers switched off, made by appending an incremental update that
// replaces the document catalog, for drawing (through the process-wide cache `layered`) and for
// flattening on export (pdf_page_png).
//
// Layers are named by their /Name text strings, decoded (UTF-16BE after its byte-order mark, UTF-8
// after its mark or when the bytes are well-formed UTF-8, else PDFDocEncoding) and compared exactly,
// byte for byte and case-sensitively.
//
// Process-wide state: layered's cache (in pdf_layers.cpp), one mutex over at most 65 entries keyed
// by the address of the source buffer and the hidden list; an entry keeps its source alive, so the
// address cannot be reused while it lives. The mutex is held while a file is changed, so renderers
// asking for the same file wait for one change; no other lock is taken while it is held.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/image_cache.hpp"

namespace qv::pdf_layers {

struct Layer {
  std::string name;
  bool visible = true;  // in the file's default configuration
  friend bool operator==(const Layer&, const Layer&) = default;
};

// The layers listed in the catalog's /OCProperties /OCGs as references to dictionaries, in that
// order (direct dictionaries there are skipped), each visible unless the default configuration /D
// switches it off: with /BaseState /OFF a layer is visible only when /ON lists it, otherwise it is
// visible unless /OFF lists it. Empty when the bytes are no readable PDF or have no layers.
std::vector<Layer> pdf_layers(std::span<const std::uint8_t> bytes);

// The bytes with an update appended whose catalog keeps every entry of the old one but
// /OCProperties, and there lists every layer, /BaseState /ON and exactly the layers named in
// `hidden` /OFF (so layers the file switched off but not named become visible; names that match no
// layer are ignored). The new catalog takes the object number the previous /Size gives (past the
// highest object of the file when that is larger); its strings are encrypted as the file's own are;
// the new trailer carries /Encrypt, /ID and /Info over. After a cross-reference stream the update is
// a stream too. Nothing when the bytes are no readable PDF, have no layers, the catalog's /Pages is
// no reference, or the last "startxref" (within the file's last 64 bytes) names no cross-reference
// section.
std::optional<std::vector<std::uint8_t>> pdf_hide_layers(std::span<const std::uint8_t> bytes,
                                                         std::span<const std::string> hidden);

// pdf_hide_layers of the buffer, cached by (buffer identity, hidden list in order): the buffer itself
// when its layers cannot be switched off. Before a new entry goes in, a cache holding more than 64
// is emptied.
images::ByteBuffer layered(const images::ByteBuffer& bytes, const std::vector<std::string>& hidden);

struct LayeredStats {
  std::uint64_t entries = 0;
  std::uint64_t changes = 0;  // pdf_hide_layers calls made by `layered` in this process
};
LayeredStats layered_stats();

}  // namespace qv::pdf_layers
