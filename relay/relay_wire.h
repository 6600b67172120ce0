// What a player's game and a relay say to each other on the relay's own
// channel. The relay introduces two players by a room code and then passes
// their packets on as they are; these few messages are all it reads.
//
// Every message is a type byte and its fields. A client names the protocol
// in its first message, so a relay can tell a game that speaks another
// version (and say so) from damaged bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace relay {

// The channels of a connection to a relay: the game's two (passed on to
// the other player as they came), the relay's own, and the match's feed for
// viewers (a host's confirmed commands, kept by the relay and passed on to
// each viewer from the start of the match).
constexpr uint8_t kGameChannels = 2;
constexpr uint8_t kRelayChannel = 2;
constexpr uint8_t kFeedChannel = 3;
constexpr uint8_t kChannelCount = 4;

constexpr uint16_t kDefaultPort = 7071;
constexpr uint8_t kProtocolVersion = 1;

// Room codes: letters and digits that cannot be taken for one another when
// read out or typed (no 0/O, 1/I/L, 2/Z, 5/S, 6/G, 8/B, U/V).
constexpr const char* kCodeAlphabet = "ACDEFHJKMNPQRTWXY3479";
constexpr std::size_t kCodeLength = 5;

// Largest packet of the game passed on (a full packet of commands is about
// 1.2 kB), and largest message on the relay's channel.
constexpr std::size_t kMaxGamePacket = 2048;
constexpr std::size_t kMaxControlMessage = 200;

// A packet of the feed starts with one of these; the relay reads nothing
// else of it. A start drops what the relay kept of the match before.
constexpr uint8_t kFeedStart = 'S';
constexpr uint8_t kFeedMore = 'M';
// Largest packet of the feed, and the most viewers a room takes.
constexpr std::size_t kMaxFeedPacket = 16 * 1024;
constexpr std::size_t kMaxViewers = 8;

enum class Message : uint8_t {
    Host = 'h',     // client: open a room
    Join = 'j',     // client: join the room of a code
    LetGo = 'k',    // host: let the joiner go (it failed the handshake)
    Room = 'r',     // relay to a host: the room's code
    Peer = 'p',     // relay: the other player is there; packets pass from now
    Gone = 'g',     // relay: the other player left
    Refused = 'e',  // relay: what was asked cannot be done (the reason)
    // A direct path (only with a game that connected with kDirectCapable,
    // so a game or relay that knows nothing of it never sees these):
    Welcome = 'w',  // relay: it introduces players; the text is the game's address as the relay sees it
    Local = 'l',    // client: its own address on its own network ("A.B.C.D:PORT")
    Meet = 'm',     // relay: the other player's addresses to try ("PUBLIC", "PUBLIC LOCAL"; "" when it cannot)
    // Viewers:
    Watch = 'o',    // client: watch the room of a code (an onlooker; 'w' is Welcome)
    Watching = 'v', // relay to a viewer: the feed follows on its channel (the
                    // text: the code and the count of feed packets kept)
};

// The ENet connect data of a game that can take a direct path to the other
// player. A relay that does not know it reads no data and passes packets on.
constexpr uint32_t kDirectCapable = 0x42524450;

struct ControlMessage {
    Message type = Message::Host;
    uint8_t version = kProtocolVersion;
    std::string text;  // Join, Watch: the code; Room: the code; Refused: the reason
};

std::vector<uint8_t> encodeControl(const ControlMessage& message);
// Nothing for bytes that are not a whole, well-formed message.
std::optional<ControlMessage> decodeControl(const uint8_t* data, std::size_t size);

// A code as typed (any case, spaces and dashes left out), or "" when it
// cannot be one.
std::string normalizeCode(const std::string& typed);
bool isCode(const std::string& code);

// An IPv4 address and port ("A.B.C.D:PORT"), the host in network order as
// ENet keeps it; false for anything else.
std::string addressText(uint32_t host, uint16_t port);
bool parseAddress(const std::string& text, uint32_t& host, uint16_t& port);

}  // namespace relay
