#pragma once
// QR codes as page items: a path of dark modules filled with a swatch, marked by the "QR code: "
// prefix of its alternative text, which also keeps the encoded payload for re-encoding.
//
// A code holds a web address, a text, a text message, an e-mail or a contact card, each escaped as
// the readers of that kind expect.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/error.hpp"
#include "geom/rect.hpp"

namespace qv {
class Session;
struct Item;
}  // namespace qv

namespace qv::cmd::qr {

inline constexpr std::string_view kPrefix = "QR code: ";

// Backslash, ";", ":" and "," each preceded by a backslash (the backslash first).
std::string escape(std::string_view text);
// The payload of `params` ("url", "text", "sms", "email" or "vcard"), or the error message.
std::expected<std::string, std::string> payload(const json::Value& params);
// A new item whose path is the code of `payload` centred in the largest square fitting `rect`, with
// a quiet zone of two modules, filled with `color`; "too much content for a QR code" past version 40.
std::expected<Item, std::string> qr_item(ItemId id, LayerId layer, std::string_view payload, const Rect& rect,
                                         std::string_view color);

// "object.qrCode" → {"id", "content"}.
EngineResult<json::Value> qr_code(Session& session, const json::Value& params);

}  // namespace qv::cmd::qr
