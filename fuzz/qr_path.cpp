// QR codes of any text, up to and past what version 40 holds.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "geom/qr.hpp"

QV_FUZZ_TARGET(qr_path) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  (void)qv::qr::qr_path(text, qv::Rect{0, 0, 144, 100});
}
