// The one file of the writer that sees zlib.
#include "pdf/detail/doc_state.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qv::pdf::detail {

namespace {
// zlib's level for content streams: the fastest of its levels that look for a longer match before
// taking one. Level 1 was a fifth faster again on drawn items but left typeset pages 40 % larger than
// the default level (this one: 12 %).
constexpr int kContentLevel = 4;
}  // namespace

Deflater::Deflater(Packing packing) {
  auto* z = new z_stream{};
  if (deflateInit(z, packing == Packing::content ? kContentLevel : Z_DEFAULT_COMPRESSION) != Z_OK) {
    delete z;
    return;
  }
  z_ = z;
}

Deflater::~Deflater() {
  if (z_ != nullptr) {
    auto* z = static_cast<z_stream*>(z_);
    deflateEnd(z);
    delete z;
  }
}

std::string Deflater::compress(std::string_view data) {
  auto* z = static_cast<z_stream*>(z_);
  if (z == nullptr || deflateReset(z) != Z_OK) return {};
  // The output goes straight into the string's memory, which is never zero-filled first: the bound
  // is about the size of the input, and clearing (and faulting in) a 96 MB picture's worth of
  // memory of which an eighth is written took a third of a lossless picture's export.
  std::string out;
  std::size_t room = deflateBound(z, static_cast<uLong>(data.size()));
  // zlib takes lengths as 32-bit values: feed and drain in pieces so any size goes through.
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  int rc = Z_OK;
  for (;;) {
    out.resize_and_overwrite(room, [&](char* buffer, std::size_t size) {
      for (;;) {
        const std::size_t in_left = data.size() - in_pos;
        const std::size_t out_left = size - out_pos;
        z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in_pos));
        z->avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
        z->next_out = reinterpret_cast<Bytef*>(buffer + out_pos);
        z->avail_out = static_cast<uInt>(std::min<std::size_t>(out_left, 1u << 30));
        const uInt given_in = z->avail_in;
        const uInt given_out = z->avail_out;
        const bool last = in_left == given_in;
        rc = deflate(z, last ? Z_FINISH : Z_NO_FLUSH);
        in_pos += given_in - z->avail_in;
        out_pos += given_out - z->avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR) || out_pos == size) break;
      }
      return out_pos;
    });
    if (rc == Z_STREAM_END) return out;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return {};
    room = room * 2 + 64;  // never seen: the bound holds
  }
}

DocState::DocState(Settings s) : settings(std::move(s)) {
  put(settings.version == Version::Pdf16 ? "%PDF-1.6\n" : "%PDF-1.7\n");
  // A comment of bytes above 127, so that transfer programs treat the file as binary.
  put("%\xE2\xE3\xCF\xD3");
  offsets.push_back(0);
  catalog = alloc();
  page_tree = alloc();
}

std::uint32_t DocState::alloc() {
  offsets.push_back(0);
  return static_cast<std::uint32_t>(offsets.size() - 1);
}

void DocState::begin_object(std::uint32_t num) {
  out.push_back('\n');
  offsets[num] = out.size();
  char buf[16];
  put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, num).ptr));
  put(" 0 obj\n");
}

void DocState::write_object(std::uint32_t num, std::string_view body) {
  begin_object(num);
  put(body);
  put("\nendobj");
}

namespace {

// The stream object of `data`, deflated into `packed` (empty: plain).
void put_stream(DocState& doc, std::uint32_t num, std::string_view entries, std::string_view data,
                const std::string& packed) {
  const bool flate = !packed.empty();
  const std::string_view bytes = flate ? std::string_view(packed) : data;
  std::string head = "<<";
  head += entries;
  write_name(head, "Length");
  write_int(head, static_cast<std::int64_t>(bytes.size()));
  if (flate) head += "/Filter/FlateDecode";
  head += ">>\nstream\n";
  doc.begin_object(num);
  doc.put(head);
  doc.put(bytes);
  doc.put("\nendstream\nendobj");
}

}  // namespace

void DocState::write_stream(std::uint32_t num, std::string_view entries, std::string_view data, bool compress,
                            Packing packing) {
  std::string packed;
  if (compress && data.size() >= kPlainBelow) {
    packed = (packing == Packing::content ? content_deflater : deflater).compress(data);
  }
  put_stream(*this, num, entries, data, packed);
}

void DocState::write_page_stream(std::uint32_t num, std::string data) {
  write_pending();
  if (!settings.compress || data.size() < kPlainBelow) {
    put_stream(*this, num, "", data, {});
    return;
  }
  // The data stays where it is until its thread is done: `pending` is left alone until then.
  PendingStream& p = pending.emplace(PendingStream{num, std::move(data), {}});
  try {
    p.packed = std::async(std::launch::async, [this, text = std::string_view(p.data)] { return page_deflater.compress(text); });
  } catch (const std::system_error&) {
    put_stream(*this, num, "", p.data, content_deflater.compress(p.data));
    pending.reset();
  }
}

void DocState::write_pending() {
  if (!pending) return;
  const std::string packed = pending->packed.get();
  put_stream(*this, pending->num, "", pending->data, packed);
  pending.reset();
}

std::uint32_t DocState::share(std::string body) {
  auto it = shared.find(body);
  if (it != shared.end()) return it->second;
  const std::uint32_t num = alloc();
  write_object(num, body);
  shared.emplace(std::move(body), num);
  return num;
}

void DocState::fail(std::string message) {
  if (!error) error = Error{std::move(message)};
}

}  // namespace qv::pdf::detail
