/*
 * Checks the two ways a key press becomes an InputEvent: decodeKey, which pulls terminal bytes
 * through a callback, and decodeKeyRecord, which takes one Windows console record. For the bytes,
 * a Script plays the terminal and notes the timeout of each read, so expectDecodes can check both
 * the events and where the decoder was willing to block. No terminal, console or real waiting is
 * involved. A script that runs out stands for a pause in typing, while kNoMoreBytes stands for the
 * end of input, and the two give different events.
 */
#include "key_input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlan {

// GoogleTest finds this by the namespace of InputEvent, so it must stay in vorlan itself: in the
// unnamed namespace below, argument-dependent lookup would miss it.
void PrintTo(const InputEvent& input, std::ostream* out) {
    *out << "{kind " << input.kind << ", key " << input.key << "}";
}

namespace {

const InputEvent kIgnored{InputEvent::kIgnoredKey};
const InputEvent kEnd{InputEvent::kInputEnded};

std::vector<InputEvent> keys(std::initializer_list<int> codes) {
    std::vector<InputEvent> inputs;
    for (int code : codes) { inputs.push_back(InputEvent::press(code)); }
    return inputs;
}

// Feeds scripted bytes to decodeKey; kNoMoreBytes in the script is the end of input, a timed read past the
// script times out. Each decodeKey call may wait only on its first read: a wait anywhere else would let a
// lone ESC block the list.
struct Script {
    // Byte values 0 to 255, or kNoMoreBytes.
    std::vector<int> bytes;
    std::size_t pos = 0;
    // One inner list per decodeKey call, holding the timeout of each read in order.
    std::vector<std::vector<int>> timeoutsPerCall{};
};

std::vector<InputEvent> decodeAll(Script& script) {
    std::vector<InputEvent> codes;
    // The cap of 100 events ends the loop if decodeKey returns without reading, as pos would then
    // never move.
    while (script.pos < script.bytes.size() && codes.size() < 100) {
        // The list must exist before the call, since the callback appends to the last one.
        script.timeoutsPerCall.emplace_back();
        codes.push_back(decodeKey([&script](int timeoutMs) -> int {
            script.timeoutsPerCall.back().push_back(timeoutMs);
            if (script.pos < script.bytes.size()) { return script.bytes[script.pos++]; }
            // Reported as a failure, then answered with the end of input, so that a decoder that
            // waits wrongly fails the test instead of hanging it.
            if (timeoutMs == kWaitForever) {
                ADD_FAILURE() << "waited for a key past the script";
                return kNoMoreBytes;
            }
            return kTimedOut;
        }));
    }
    return codes;
}

std::vector<int> bytesOf(std::string_view s) {
    std::vector<int> bytes;
    // Where char is signed, 0xe4 would otherwise arrive as -28 instead of 228.
    for (char c : s) { bytes.push_back(static_cast<unsigned char>(c)); }
    return bytes;
}

std::vector<int> withEnd(std::string_view s) {
    std::vector<int> bytes = bytesOf(s);
    bytes.push_back(kNoMoreBytes);
    return bytes;
}

void expectDecodes(const char* name, std::vector<int> bytes, const std::vector<InputEvent>& want) {
    Script script{std::move(bytes)};
    EXPECT_EQ(decodeAll(script), want) << name;
    for (const std::vector<int>& timeouts : script.timeoutsPerCall) {
        // Stops here when a call read nothing, as timeouts[0] would then be out of range.
        ASSERT_FALSE(timeouts.empty()) << name;
        EXPECT_EQ(timeouts[0], kWaitForever) << name;
        for (std::size_t i = 1; i < timeouts.size(); ++i) {
            EXPECT_EQ(timeouts[i], kSequenceTimeoutMs) << name;
        }
    }
}

TEST(KeyInput, ArrowsAreDecodedFromEachForm) {
    const std::pair<const char*, int> cases[] = {
        {"\x1b[A", kKeyUp},    {"\x1b[B", kKeyDown},    {"\x1b[C", kKeyRight},  {"\x1b[D", kKeyLeft},
        {"\x1bOA", kKeyUp},    {"\x1bOB", kKeyDown},    {"\x1bOC", kKeyRight},  {"\x1bOD", kKeyLeft},
        {"\x1b[1;5A", kKeyUp}, {"\x1b[1;2B", kKeyDown}, {"\x1b\x1b[A", kKeyUp},  // modified, and Alt+Up in
                                                                                 // xterm
    };
    // The label skips the first ESC, which a terminal would act on if a failure message printed
    // it.
    for (const auto& [bytes, code] : cases) { expectDecodes(bytes + 1, bytesOf(bytes), keys({code})); }
}

// The second [ of Linux F1 could itself pass for a final byte; a decoder that stopped there would
// leave the A behind as a key of its own.
TEST(KeyInput, OtherSequencesAreReadWholeAndIgnored) {
    const std::pair<const char*, const char*> cases[] = {
        {"Home", "\x1b[H"},       {"Home vt", "\x1b[1~"},
        {"Home ss3", "\x1bOH"},   {"End", "\x1b[F"},
        {"End vt", "\x1b[4~"},    {"Page Up", "\x1b[5~"},
        {"Page Down", "\x1b[6~"}, {"Insert", "\x1b[2~"},
        {"Delete", "\x1b[3~"},    {"Shift-Delete", "\x1b[3;2~"},
        {"F1", "\x1bOP"},         {"F5", "\x1b[15~"},
        {"F12", "\x1b[24~"},      {"Linux F1", "\x1b[[A"},
        {"Shift-Tab", "\x1b[Z"},  {"intermediate", "\x1b[1 A"},
        {"focus", "\x1b[I"},      {"Alt-j", "\x1bj"},
    };
    for (const auto& [name, bytes] : cases) {
        // The j after it proves the sequence was read whole and nothing more.
        expectDecodes(name, bytesOf(std::string(bytes) + "j"), {kIgnored, InputEvent::press('j')});
    }
}

// After the first read, the script is empty or soon runs out, and the timed read that follows
// returns kTimedOut. The unfinished sequence then counts as one ignored key.
TEST(KeyInput, LoneEscDoesNotBlock) {
    const std::pair<const char*, const char*> cases[] = {
        {"lone ESC", "\x1b"},
        {"ESC [ cut off", "\x1b["},
        {"ESC [ 1 ; cut off", "\x1b[1;"},
    };
    for (const auto& [name, bytes] : cases) { expectDecodes(name, bytesOf(bytes), {kIgnored}); }
}

// A control byte that breaks off a sequence or a character is the only event reported: ESC [ 1
// Ctrl-C gives just 3, with no ignored key or U+FFFD before it. An ESC in the middle starts a new
// sequence, so ESC [ 1 ESC [ B is one Down.
TEST(KeyInput, ControlBytesAreNeverSwallowed) {
    const std::pair<const char*, const char*> cases[] = {
        {"Esc then Ctrl-C", "\x1b\x03"},
        {"Ctrl-C inside a sequence", "\x1b[1\x03"},
        {"Ctrl-C after ESC [ [", "\x1b[[\x03"},
        {"Ctrl-C inside a character", "\xe4\xb8\x03"},
    };
    for (const auto& [name, bytes] : cases) { expectDecodes(name, bytesOf(bytes), keys({3})); }
    expectDecodes("sequence restarted", bytesOf("\x1b[1\x1b[B"), keys({kKeyDown}));
    expectDecodes("Alt-Enter", bytesOf("\x1b\r"), keys({13}));
}

// The end of input wins over whatever was half read: the cut-off bytes give no event of their own,
// unlike after a timeout, where ESC [ is an ignored key and e4 b8 becomes U+FFFD.
TEST(KeyInput, EndOfInputAnywhere) {
    for (const char* bytes :
         {"", "\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[[", "\xe4", "\xe4\xb8", "\x1b\xe4"}) {
        expectDecodes(bytes, withEnd(bytes), {kEnd});
    }
}

// UTF-8 is put together into one code point: e4 b8 ad gives 0x4e2d. A lead byte followed by a
// plain one vanishes without U+FFFD, but one cut off by a timeout is replaced.
TEST(KeyInput, PlainBytesAndCharacters) {
    const std::pair<const char*, std::vector<InputEvent>> cases[] = {
        {"jklh", keys({'j', 'k', 'l', 'h'})},
        {"\x03\x04\r\n\t/", keys({3, 4, 13, 10, 9, '/'})},
        {"\x0e\x10\x02\x06", keys({14, 16, 2, 6})},
        {"\x7f\x08", keys({8, 8})},  // the Backspace key sends DEL on most terminals
        {"中é😀", keys({0x4e2d, 0xe9, 0x1f600})},
        {"\x80k", keys({0xfffd, 'k'})},                            // stray continuation byte
        {"\xe4k", keys({'k'})},                                    // broken character, the byte after it kept
        {"\xe4\xb8", keys({0xfffd})},                              // cut off
        {"\xc0\xaf\xed\xa0\x80", keys({0xfffd, 0xfffd, 0xfffd})},  // over-long form, surrogate
        {"\x1b中", {kIgnored}},                                    // Alt with a character
    };
    for (const auto& [bytes, want] : cases) { expectDecodes(bytes, bytesOf(bytes), want); }
}

// The 200 digits never reach a final byte, so only the limit can end the sequence. decodeKey is
// called directly and once, because decodeAll would go on to decode the digits left over.
TEST(KeyInput, EndlessSequenceIsCutShort) {
    Script script{bytesOf("\x1b[" + std::string(200, '1'))};
    script.timeoutsPerCall.emplace_back();
    InputEvent key = decodeKey([&script](int timeoutMs) {
        script.timeoutsPerCall.back().push_back(timeoutMs);
        return script.pos < script.bytes.size() ? script.bytes[script.pos++] : kTimedOut;
    });
    EXPECT_EQ(key, kIgnored);
    EXPECT_LE(script.pos, static_cast<std::size_t>(kMaxKeyBytes));
}

// The values of VK_LEFT, VK_UP, VK_RIGHT and VK_DOWN, written out because this test includes no
// Windows header.
constexpr unsigned short kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

// Arrows are known by their virtual key, as their character is 0; text comes from the character,
// so AltGr with the Q key gives @. Each half of a surrogate pair is a record of its own: for d83d
// de00 the first is ignored and the second gives 0xde00, which makes one key press of the pair.
TEST(KeyInput, ConsoleRecordsMapToKeyCodes) {
    struct Case {
        const char* name;
        // In order: key down, repeat count, virtual key, UTF-16 unit.
        KeyRecord record;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"Left", {true, 1, kVkLeft, 0}, {kKeyLeft}},
        {"Up", {true, 1, kVkUp, 0}, {kKeyUp}},
        {"Right", {true, 1, kVkRight, 0}, {kKeyRight}},
        {"Down", {true, 1, kVkDown, 0}, {kKeyDown}},
        {"Down released", {false, 1, kVkDown, 0}, {}},
        {"Ctrl-C", {true, 1, 'C', 3}, {3}},
        {"Ctrl-D", {true, 1, 'D', 4}, {4}},
        {"Ctrl-N", {true, 1, 'N', 14}, {kKeyDown}},
        {"Enter", {true, 1, 0x0d, 13}, {13}},
        {"Backspace", {true, 1, 0x08, 8}, {8}},
        {"j", {true, 1, 'J', 'j'}, {'j'}},
        {"AltGr @", {true, 1, 'Q', '@'}, {'@'}},
        {"中", {true, 1, 0xe5, u'中'}, {0x4e2d}},
        {"j released", {false, 1, 'J', 'j'}, {}},
        {"Home", {true, 1, 0x24, 0}, {}},
        {"End", {true, 1, 0x23, 0}, {}},
        {"Page Down", {true, 1, 0x22, 0}, {}},
        {"Delete", {true, 1, 0x2e, 0}, {}},
        {"F1", {true, 1, 0x70, 0}, {}},
        {"Shift alone", {true, 1, 0x10, 0}, {}},
        {"Ctrl alone", {true, 1, 0x11, 0}, {}},
        {"Esc", {true, 1, 0x1b, 0x1b}, {}},
        {"high surrogate", {true, 1, 0, 0xd83d}, {}},
        {"low surrogate", {true, 1, 0, 0xde00}, {0xde00}},
        {"held j", {true, 3, 'J', 'j'}, {'j', 'j', 'j'}},
        {"held Down", {true, 2, kVkDown, 0}, {kKeyDown, kKeyDown}},
        {"repeat 0", {true, 0, 'J', 'j'}, {'j'}},
        {"held Home", {true, 4, 0x24, 0}, {}},
    };
    // The codes a record gives, one per press; none for a key the list ignores, which it gives once.
    auto codesOf = [](const RecordKeys& keys, const char* name) {
        if (keys.key.kind == InputEvent::kIgnoredKey) {
            // The repeat count is dropped for ignored keys: Home held with a count of 4 still
            // comes back as one.
            EXPECT_EQ(keys.presses, 1u) << name;
            return std::vector<int>{};
        }
        EXPECT_EQ(keys.key.kind, InputEvent::kKey) << name;
        // Parentheses make this a count and a value: 3 presses of j give j, j, j. A repeat count
        // of 0 is expected to come back as one press.
        return std::vector<int>(keys.presses, keys.key.key);
    };
    for (const Case& c : cases) { EXPECT_EQ(codesOf(decodeKeyRecord(c.record), c.name), c.want) << c.name; }
}

}  // namespace
}  // namespace vorlan
