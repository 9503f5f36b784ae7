// Image XObjects: JPEG files passed through and samples compressed with Flate, each distinct one
// written once per document.
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <functional>
#include <string>

#include "pdf/detail/doc_state.hpp"
#include "pdf/document.hpp"
#include "pdf/image.hpp"

namespace qv::pdf {
namespace {

// Samples per pixel, which is also the /N of an ICC profile for the space. A value outside the
// enum counts as RGB, here and in image_space_name alike.
std::size_t image_components(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return 1;
    case ImageSpace::Rgb: return 3;
    case ImageSpace::Cmyk: return 4;
  }
  return 3;
}

const char* image_space_name(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return "/DeviceGray";
    case ImageSpace::Rgb: return "/DeviceRGB";
    case ImageSpace::Cmyk: return "/DeviceCMYK";
  }
  return "/DeviceRGB";
}

// `space` is put right after the key with no blank, so it must begin with a delimiter, as
// "/DeviceGray" and "[/ICCBased 7 0 R]" do. The filter is left to the caller, because samples and
// JPEG files need different ones.
std::string image_entries(std::uint32_t width, std::uint32_t height, const char* space, bool interpolate) {
  std::string s = "/Type/XObject/Subtype/Image/Width ";
  s += std::to_string(width);
  s += "/Height ";
  s += std::to_string(height);
  s += "/ColorSpace";
  s += space;
  s += "/BitsPerComponent 8";
  if (interpolate) s += "/Interpolate true";
  return s;
}

struct ImageHasher {
  // Owned by the hasher and freed in its destructor; copying is deleted because two hashers would
  // free the same state.
  XXH3_state_t* state = XXH3_createState();
  ImageHasher() { XXH3_128bits_reset(state); }
  ~ImageHasher() { XXH3_freeState(state); }
  ImageHasher(const ImageHasher&) = delete;
  ImageHasher& operator=(const ImageHasher&) = delete;
  void add(const void* data, std::size_t size) { XXH3_128bits_update(state, data, size); }
  template <typename T>
  void add_value(T v) {
    // Hashes the value's bytes in memory, so it suits only plain values without padding or
    // pointers.
    add(&v, sizeof v);
  }
  std::string key() const {
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    // The key is 16 raw bytes, not text, and may contain zeros; it must be handled with its
    // length.
    std::string k(16, '\0');
    std::memcpy(k.data(), &h.low64, 8);
    std::memcpy(k.data() + 8, &h.high64, 8);
    return k;
  }
};

// Where a stream's data lies in the file, to confirm that a picture with the same hash is the same.
bool same_image_data(const detail::DocState& doc, const detail::DocState::WrittenImage& w, std::string_view data, std::string_view mask) {
  // Compares the encoded bytes with those already in the output. An empty mask matches only a
  // record whose mask size is 0, so a picture with a mask is not taken for one without.
  const auto at = [&](std::uint64_t offset, std::uint64_t size, std::string_view bytes) {
    return size == bytes.size() && offset + size <= doc.out.size() &&
           (size == 0 || std::memcmp(bytes.data(), doc.out.data() + offset, size) == 0);
  };
  return at(w.data_offset, w.data_size, data) && at(w.mask_offset, w.mask_size, mask);
}

// Writes a stream whose data is already encoded, noting where the data lies.
void write_encoded_image(detail::DocState& doc, std::uint32_t num, const std::string& entries, std::string_view data,
                   std::uint64_t* offset) {
  // The whole stream goes out in one piece, so nothing else may be written to the document between
  // begin_object and the end of this function.
  std::string head = "<<";
  head += entries;
  head += "/Length ";
  head += std::to_string(data.size());
  head += ">>\nstream\n";
  doc.begin_object(num);
  doc.put(head);
  *offset = doc.out.size();
  doc.put(data);
  doc.put("\nendstream\nendobj");
}

std::expected<EmbeddedImage, Error> keep_image(detail::DocState& doc, const std::string& key, std::string_view data,
                                         std::string_view mask, std::uint32_t width, std::uint32_t height,
                                         const std::function<void(detail::DocState::WrittenImage&)>& write) {
  // Several pictures can stand under one key. If two have the same hash but different data, the
  // comparison fails and the second is written and kept beside the first.
  auto range = doc.images.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (same_image_data(doc, it->second, data, mask)) return EmbeddedImage{it->second.object, width, height};
  }
  detail::DocState::WrittenImage w;
  // Called only when no match was found, so a repeated picture takes no object number and writes
  // nothing.
  write(w);
  doc.images.emplace(key, w);
  doc.image_objects.insert(w.object);
  return EmbeddedImage{w.object, width, height};
}

// The colour space of a picture: its ICC profile when it has one, else the device space.
std::string image_space(Document& writer, ImageSpace space, std::span<const std::uint8_t> icc) {
  if (icc.empty()) return image_space_name(space);
  // add_icc_profile may write an object of its own, so this has to be called before the image's
  // stream is begun.
  return "[/ICCBased " + std::to_string(writer.add_icc_profile(icc, static_cast<int>(image_components(space)))) + " 0 R]";
}

}  // namespace

std::uint32_t Document::add_icc_profile(std::span<const std::uint8_t> profile, int components) {
  detail::DocState& doc = *state_;
  // The component count leads the key, so the same profile bytes used with another count get a
  // separate stream with its own /N. The rest is the full profile, so a match is exact.
  std::string key(1, static_cast<char>(components));
  key.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  if (const auto it = doc.icc_profiles.find(key); it != doc.icc_profiles.end()) return it->second;
  const std::uint32_t num = doc.alloc();
  doc.write_stream(num, "/N " + std::to_string(components),
                   std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()), doc.settings.compress);
  doc.icc_profiles.emplace(std::move(key), num);
  return num;
}

std::expected<EmbeddedImage, Error> Document::add_image(const ImagePixels& px) {
  detail::DocState& doc = *state_;
  const std::size_t n = image_components(px.space);
  // Widened before multiplying: 70000 by 70000 is 4.9 billion pixels, more than 32 bits hold.
  const std::uint64_t pixels = std::uint64_t{px.width} * px.height;
  // An RGB picture of 2 by 2 needs 12 samples, and either no alpha or exactly 4 bytes of it. A
  // picture with no pixels is refused too.
  if (pixels == 0 || px.samples.size() != pixels * n || (!px.alpha.empty() && px.alpha.size() != pixels)) {
    return std::unexpected(Error{"the image's samples do not match its size"});
  }
  if (px.space == ImageSpace::Cmyk && doc.settings.pdfa) {
    return std::unexpected(Error{"PDF/A-2b allows no CMYK image"});
  }
  // Alpha that is 255 throughout counts as no alpha, so no mask is written and the picture shares
  // its object with the same one given without alpha.
  const bool masked = std::any_of(px.alpha.begin(), px.alpha.end(), [](std::uint8_t a) { return a != 255; });
  ImageHasher h;
  // The leading 1 keeps sample pictures apart from JPEG files, which begin with 2, as both kinds
  // share one table.
  h.add_value(std::uint8_t(1));
  h.add_value(px.space);
  // The sample bytes alone do not tell a 2 by 3 picture from a 3 by 2 one, so the size is part of
  // the key.
  h.add_value(px.width);
  h.add_value(px.height);
  h.add_value(px.interpolate);
  h.add_value(masked);
  // The length goes before the profile so that bytes cannot pass from its end to the start of the
  // samples: "AB" with "C" and "A" with "BC" hash differently.
  h.add_value(px.icc.size());
  h.add(px.icc.data(), px.icc.size());
  h.add(px.samples.data(), px.samples.size());
  if (masked) h.add(px.alpha.data(), px.alpha.size());
  const std::string key = h.key();

  const auto as_text = [](std::span<const std::uint8_t> s) {
    return std::string_view(reinterpret_cast<const char*>(s.data()), s.size());
  };
  // Compressed before the lookup, because the bytes in the file that a match is checked against
  // are the compressed ones.
  const std::string data = doc.deflater.compress(as_text(px.samples));
  const std::string mask = masked ? doc.deflater.compress(as_text(px.alpha)) : std::string();
  if (data.empty() || (masked && mask.empty())) return std::unexpected(Error{"the image could not be compressed"});
  if (px.space == ImageSpace::Cmyk) doc.uses_cmyk = true;
  return keep_image(doc, key, data, mask, px.width, px.height, [&](detail::DocState::WrittenImage& w) {
    // The image's number is taken first but its stream is written last, after the profile and the
    // mask. With 10 next and a new profile, the image is 10, the profile 11 and the mask 12, in
    // the file order 11, 12, 10.
    w.object = doc.alloc();
    const std::string space = image_space(*this, px.space, px.icc);
    std::string entries = image_entries(px.width, px.height, space.c_str(), px.interpolate);
    if (masked) {
      const std::uint32_t smask = doc.alloc();
      entries += "/SMask ";
      entries += std::to_string(smask);
      entries += " 0 R";
      write_encoded_image(doc, smask, image_entries(px.width, px.height, "/DeviceGray", px.interpolate) + "/Filter/FlateDecode",
                    mask, &w.mask_offset);
      w.mask_size = mask.size();
    }
    write_encoded_image(doc, w.object, entries + "/Filter/FlateDecode", data, &w.data_offset);
    w.data_size = data.size();
  });
}

std::expected<EmbeddedImage, Error> Document::add_jpeg(const JpegFile& file) {
  detail::DocState& doc = *state_;
  if (file.width == 0 || file.height == 0 || file.bytes.empty() ||
      (file.components != 1 && file.components != 3 && file.components != 4)) {
    return std::unexpected(Error{"the JPEG file cannot be embedded as it is"});
  }
  if (file.components == 4 && doc.settings.pdfa) return std::unexpected(Error{"PDF/A-2b allows no CMYK image"});
  // The check above leaves only 1, 3 and 4 components, so the last branch is exactly 4.
  const ImageSpace space = file.components == 1 ? ImageSpace::Gray : file.components == 3 ? ImageSpace::Rgb : ImageSpace::Cmyk;
  ImageHasher h;
  h.add_value(std::uint8_t(2));
  // The inverted flag counts only with four components, where it changes what is written. Set on a
  // grey or RGB file it would otherwise make a second copy of the same object.
  h.add_value(file.inverted && file.components == 4);
  h.add_value(file.interpolate);
  h.add_value(file.icc.size());
  h.add(file.icc.data(), file.icc.size());
  h.add(file.bytes.data(), file.bytes.size());
  const std::string_view data(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  if (space == ImageSpace::Cmyk) doc.uses_cmyk = true;
  return keep_image(doc, h.key(), data, {}, file.width, file.height, [&](detail::DocState::WrittenImage& w) {
    w.object = doc.alloc();
    const std::string cs = image_space(*this, space, file.icc);
    std::string entries = image_entries(file.width, file.height, cs.c_str(), file.interpolate);
    // Each pair "1 0" reverses one of the four components, so a stored 0 reads as full ink and 255
    // as none.
    if (space == ImageSpace::Cmyk && file.inverted) entries += "/Decode[1 0 1 0 1 0 1 0]";
    // The data is the JPEG file itself, neither decoded nor compressed again, so the DCT filter is
    // the only one named.
    write_encoded_image(doc, w.object, entries + "/Filter/DCTDecode", data, &w.data_offset);
    w.data_size = data.size();
  });
}

}  // namespace qv::pdf
