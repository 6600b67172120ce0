/*
 * Turns control messages into bytes and back, and checks the room codes and IPv4 addresses that
 * travel as text. Encoding cuts a text that is too long, while decoding refuses whatever does not
 * fit the layout exactly. The version is handed to the caller unchecked, so that it can answer a
 * game that speaks another one.
 */
#include "relay/relay_wire.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace relay {
namespace {

// Every message starts with the type, the protocol's magic and version.
constexpr uint8_t kMagic[4] = {'B', 'R', 'L', 'Y'};
// 1 + 4 + 1 = 6 bytes; the text's length is the byte at index 6 and the text starts at 7.
constexpr std::size_t kHeader = 1 + sizeof kMagic + 1;

// A new Message value must be added here too, or decodeControl refuses it.
bool knownType(uint8_t type) {
    switch (static_cast<Message>(type)) {
        case Message::Host:
        case Message::Join:
        case Message::LetGo:
        case Message::Room:
        case Message::Peer:
        case Message::Gone:
        case Message::Refused:
        case Message::Welcome:
        case Message::Local:
        case Message::Meet:
        case Message::Watch:
        case Message::Watching:
            return true;
    }
    return false;
}

// Bytes above 0x7F fail whether char is signed (below ' ') or not (above '~').
bool printable(const std::string& text) {
    for (const char c : text)
        if (c < ' ' || c > '~') return false;
    return true;
}

}  // namespace

std::vector<uint8_t> encodeControl(const ControlMessage& m) {
    // 200 - 6 - 1 = 193 bytes at most, so the length always fits its one byte.
    const std::size_t room = kMaxControlMessage - kHeader - 1;
    const std::size_t length = m.text.size() < room ? m.text.size() : room;
    std::vector<uint8_t> out(kHeader + 1 + length);
    out[0] = static_cast<uint8_t>(m.type);
    std::memcpy(&out[1], kMagic, sizeof kMagic);
    out[kHeader - 1] = m.version;
    out[kHeader] = static_cast<uint8_t>(length);
    if (length > 0) std::memcpy(&out[kHeader + 1], m.text.data(), length);
    return out;
}

std::optional<ControlMessage> decodeControl(const uint8_t* data, std::size_t size) {
    if (size < kHeader + 1 || size > kMaxControlMessage) return std::nullopt;
    if (!knownType(data[0]) || std::memcmp(data + 1, kMagic, sizeof kMagic) != 0) return std::nullopt;
    ControlMessage m;
    m.type = static_cast<Message>(data[0]);
    m.version = data[kHeader - 1];
    const std::size_t length = data[kHeader];
    // Bytes left over are refused as well as missing ones: a text of 5 needs a size of exactly 12.
    if (kHeader + 1 + length != size) return std::nullopt;
    m.text.assign(reinterpret_cast<const char*>(data + kHeader + 1), length);
    if (!printable(m.text)) return std::nullopt;
    return m;
}

std::string normalizeCode(const std::string& typed) {
    std::string code;
    for (const char c : typed) {
        // "acd-ef" becomes "ACDEF".
        if (c == ' ' || c == '-') continue;
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return isCode(code) ? code : "";
}

bool isCode(const std::string& code) {
    if (code.size() != kCodeLength) return false;
    for (const char c : code)
        if (c == '\0' || !std::strchr(kCodeAlphabet, c)) return false;
    return true;
}

std::string addressText(uint32_t host, uint16_t port) {
    char text[INET_ADDRSTRLEN] = "?";
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

bool parseAddress(const std::string& text, uint32_t& host, uint16_t& port) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon > INET_ADDRSTRLEN) return false;
    const std::string digits = text.substr(colon + 1);
    // At most five digits, so std::stol cannot overflow; a second colon fails here too. The
    // outputs are written only once everything has passed.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::stol(digits);
    if (value < 1 || value > 65535) return false;
    in_addr a{};
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1) return false;
    host = a.s_addr;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace relay
