#include "term_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace vorlan {

void PrintTo(const ConsoleOp& op, std::ostream* os) {
    *os << "{kind " << op.kind << ", \"" << op.text << "\", " << op.n << "}";
}

namespace {

// Feeds scripted bytes to decodeKey; kEndOfInput in the script is the end of input, a timed read past the
// script times out. Each decodeKey call may wait only on its first read: a wait anywhere else would let a
// lone ESC block the list.
struct Script {
    std::vector<int> bytes;
    size_t pos = 0;
    std::vector<std::vector<int>> timeoutsPerCall{};
};

std::vector<int> decodeAll(Script& script) {
    std::vector<int> codes;
    while (script.pos < script.bytes.size() && codes.size() < 100) {
        script.timeoutsPerCall.emplace_back();
        codes.push_back(decodeKey([&script](int timeoutMs) -> int {
            script.timeoutsPerCall.back().push_back(timeoutMs);
            if (script.pos < script.bytes.size()) {
                return script.bytes[script.pos++];
            }
            if (timeoutMs == kWaitForever) {
                ADD_FAILURE() << "waited for a key past the script";
                return kEndOfInput;
            }
            return kTimeout;
        }));
    }
    return codes;
}

std::vector<int> bytesOf(std::string_view s) {
    std::vector<int> bytes;
    for (char c : s) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

std::vector<int> withEnd(std::string_view s) {
    std::vector<int> bytes = bytesOf(s);
    bytes.push_back(kEndOfInput);
    return bytes;
}

void expectDecodes(const char* name, std::vector<int> bytes, const std::vector<int>& want) {
    Script script{std::move(bytes)};
    EXPECT_EQ(decodeAll(script), want) << name;
    for (const std::vector<int>& timeouts : script.timeoutsPerCall) {
        ASSERT_FALSE(timeouts.empty()) << name;
        EXPECT_EQ(timeouts[0], kWaitForever) << name;
        for (size_t i = 1; i < timeouts.size(); ++i) {
            EXPECT_EQ(timeouts[i], kSequenceTimeoutMs) << name;
        }
    }
}

TEST(DecodeKey, Arrows) {
    const std::pair<const char*, int> cases[] = {
        {"\x1b[A", kKeyUp},    {"\x1b[B", kKeyDown},    {"\x1b[C", kKeyRight},  {"\x1b[D", kKeyLeft},
        {"\x1bOA", kKeyUp},    {"\x1bOB", kKeyDown},    {"\x1bOC", kKeyRight},  {"\x1bOD", kKeyLeft},
        {"\x1b[1;5A", kKeyUp}, {"\x1b[1;2B", kKeyDown}, {"\x1b\x1b[A", kKeyUp},  // modified, and Alt+Up in
                                                                                 // xterm
    };
    for (const auto& [bytes, code] : cases) {
        expectDecodes(bytes + 1, bytesOf(bytes), {code});
    }
}

TEST(DecodeKey, OtherSequencesAreReadWholeAndIgnored) {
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
        expectDecodes(name, bytesOf(std::string(bytes) + "j"), {kNoKey, 'j'});
    }
}

TEST(DecodeKey, LoneEscDoesNotBlock) {
    expectDecodes("lone ESC", bytesOf("\x1b"), {kNoKey});
    expectDecodes("ESC [ cut off", bytesOf("\x1b["), {kNoKey});
    expectDecodes("ESC [ 1 ; cut off", bytesOf("\x1b[1;"), {kNoKey});
}

TEST(DecodeKey, ControlBytesAreNeverSwallowed) {
    const std::pair<const char*, const char*> cases[] = {
        {"Esc then Ctrl-C", "\x1b\x03"},
        {"Ctrl-C inside a sequence", "\x1b[1\x03"},
        {"Ctrl-C after ESC [ [", "\x1b[[\x03"},
        {"Ctrl-C inside a character", "\xe4\xb8\x03"},
    };
    for (const auto& [name, bytes] : cases) {
        expectDecodes(name, bytesOf(bytes), {3});
    }
    expectDecodes("sequence restarted", bytesOf("\x1b[1\x1b[B"), {kKeyDown});
    expectDecodes("Alt-Enter", bytesOf("\x1b\r"), {13});
}

TEST(DecodeKey, EndOfInputAnywhere) {
    for (const char* bytes :
         {"", "\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[[", "\xe4", "\xe4\xb8", "\x1b\xe4"}) {
        expectDecodes(bytes, withEnd(bytes), {kEndOfInput});
    }
}

TEST(DecodeKey, PlainBytesAndCharacters) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"jklh", {'j', 'k', 'l', 'h'}},
        {"\x03\x04\r\n\t/", {3, 4, 13, 10, 9, '/'}},
        {"\x0e\x10\x02\x06", {14, 16, 2, 6}},
        {"\x7f\x08", {8, 8}},  // the Backspace key sends DEL on most terminals
        {"中é😀", {0x4e2d, 0xe9, 0x1f600}},
        {"\x80k", {0xfffd, 'k'}},                            // stray continuation byte
        {"\xe4k", {'k'}},                                    // broken character, the byte after it kept
        {"\xe4\xb8", {0xfffd}},                              // cut off
        {"\xc0\xaf\xed\xa0\x80", {0xfffd, 0xfffd, 0xfffd}},  // over-long form, surrogate
        {"\x1b中", {kNoKey}},                                // Alt with a character
    };
    for (const auto& [bytes, want] : cases) {
        expectDecodes(bytes, bytesOf(bytes), want);
    }
}

TEST(DecodeKey, EndlessSequenceIsCutShort) {
    Script script{bytesOf("\x1b[" + std::string(200, '1'))};
    script.timeoutsPerCall.emplace_back();
    int code = decodeKey([&script](int timeoutMs) {
        script.timeoutsPerCall.back().push_back(timeoutMs);
        return script.pos < script.bytes.size() ? script.bytes[script.pos++] : kTimeout;
    });
    EXPECT_EQ(code, kNoKey);
    EXPECT_LE(script.pos, static_cast<size_t>(kMaxKeyBytes));
}

constexpr unsigned short kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

TEST(DecodeKeyRecord, MapsRecordsToKeyCodes) {
    struct Case {
        const char* name;
        KeyRecord record;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"Left", {true, 1, kVkLeft, 0}, {kKeyLeft}},
        {"Up", {true, 1, kVkUp, 0}, {kKeyUp}},
        {"Right", {true, 1, kVkRight, 0}, {kKeyRight}},
        {"Down", {true, 1, kVkDown, 0}, {kKeyDown}},
        {"Ctrl-Down", {true, 1, kVkDown, 0}, {kKeyDown}},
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
    for (const Case& c : cases) {
        EXPECT_EQ(decodeKeyRecord(c.record), c.want) << c.name;
    }
}

ConsoleOp text(std::string s) {
    return {ConsoleOp::Text, std::move(s)};
}

ConsoleOp op(ConsoleOp::Kind kind, int n = 0) {
    return {kind, "", n};
}

TEST(TranslateVt, SequencesBecomeConsoleOps) {
    using K = ConsoleOp;
    struct Case {
        const char* bytes;
        std::vector<ConsoleOp> want;
    };
    const Case cases[] = {
        {"", {}},
        {"abc 中文", {text("abc 中文")}},
        {"a\r\nb\a", {text("a"), op(K::CarriageReturn), op(K::LineFeed), text("b"), op(K::Bell)}},
        {"\x1b[1A\x1b[3B\x1b[A\x1b[0B",
         {op(K::CursorUp, 1), op(K::CursorDown, 3), op(K::CursorUp, 1), op(K::CursorDown, 1)}},
        {"\x1b[2K", {op(K::ClearLine)}},
        {"\x1b[?25l\x1b[?25h", {op(K::HideCursor), op(K::ShowCursor)}},
        {"\x1b[2mx\x1b[0m", {op(K::SetStyle, 2), text("x"), op(K::ResetStyle)}},
        {"\x1b[1m\x1b[4m\x1b[32m\x1b[34m\x1b[m",
         {op(K::SetStyle, 1), op(K::SetStyle, 4), op(K::SetStyle, 32), op(K::SetStyle, 34),
          op(K::ResetStyle)}},
        {"\x1b[1;34m", {op(K::SetStyle, 1), op(K::SetStyle, 34)}},
        {"\x1b[31;1m", {op(K::SetStyle, 1)}},
        // Unknown or broken sequences vanish whole; the text around them stays one run.
        {"a\x1b[5Cb\x1b[Jc\x1b[Kd\x1b[?1049he", {text("abcde")}},
        {"a\x1b"
         "7b\x1b(Bc",
         {text("abc")}},
        {"\x1b[1\rX", {op(K::CarriageReturn), text("X")}},
        {"ab\x1b[1", {text("ab")}},
        {"ab\x1b", {text("ab")}},
        {"ab\x1b[?25", {text("ab")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translateVt(c.bytes), c.want) << c.bytes;
    }
}

TEST(TranslateVt, ChosenLineAfterClearing) {
    using K = ConsoleOp;
    std::vector<ConsoleOp> want{
        op(K::CursorUp, 1),    op(K::ClearLine),    op(K::CarriageReturn), op(K::ClearLine),
        op(K::CarriageReturn), op(K::SetStyle, 32), op(K::SetStyle, 32),   text("v"),
        op(K::ResetStyle),     text(" "),           op(K::SetStyle, 2),    text("work"),
        op(K::ResetStyle),     op(K::LineFeed),     op(K::ShowCursor)};
    EXPECT_EQ(translateVt("\x1b[1A\x1b[2K\r\x1b[2K\r\x1b[32m\x1b[32mv\x1b[0m \x1b[2mwork\x1b[0m\n\x1b[?25h"),
              want);
}

TEST(ConsoleChunks, NeverEndOnTheHighHalfOfAPair) {
    const std::u16string emoji = u"\U0001F600";  // D83D DE00
    struct Case {
        std::u16string text;
        std::size_t limit, length;
    } cases[] = {
        {std::u16string(10, u'a'), 4, 4},
        {std::u16string(3, u'a'), 4, 3},
        {u"abc" + emoji + u"d", 4, 3},  // the pair would be cut: it goes whole into the next write
        {u"ab" + emoji + u"d", 4, 4},   // the pair fits
        {u"abc" + emoji, 5, 5},         // the text ends within the limit
        {u"abc\xD83D", 4, 4},           // an unpaired high half at the very end is written as it is
        {emoji + emoji, 1, 1},          // a limit of one still makes progress
        {std::u16string(8191, u'x') + emoji, kConsoleChunkUnits, 8191},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(consoleChunkLength(std::u16string_view(c.text), c.limit), c.length)
            << c.text.size() << "/" << c.limit;
    }
    // Written chunk by chunk, every pair arrives whole.
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text += (i % 3 ? u"x" : emoji);
    for (std::u16string_view rest = text; !rest.empty();) {
        std::size_t n = consoleChunkLength(rest, 97);
        ASSERT_GT(n, 0u);
        EXPECT_FALSE(rest[n - 1] >= 0xD800 && rest[n - 1] <= 0xDBFF && n < rest.size()) << rest.size();
        rest.remove_prefix(n);
    }
}

// A console that hands over scripted reads, each checked against the capacity asked for; a read past the
// script fails, as a closed console does. `made` counts every read, failed ones too.
struct ScriptedConsole {
    std::vector<std::u16string> reads;
    std::size_t made = 0;

    bool read(char16_t* buffer, std::size_t capacity, std::size_t& count) {
        if (made++ >= reads.size()) return false;
        const std::u16string& units = reads[made - 1];
        EXPECT_LE(units.size(), capacity);
        count = std::min(units.size(), capacity);
        std::copy_n(units.begin(), count, buffer);
        return true;
    }
};

// Every byte up to the end of input; stops early after `limit` bytes, like an answer that has its line.
std::string drain(ConsoleLine& line, ScriptedConsole& console, std::size_t limit = 100000) {
    std::string bytes;
    auto read = [&](char16_t* b, std::size_t c, std::size_t& n) { return console.read(b, c, n); };
    for (int byte; bytes.size() < limit && (byte = nextConsoleByte(line, read)) >= 0;) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

TEST(ConsoleLine, ReadsBecomeUtf8AndCtrlZEndsTheInput) {
    struct Case {
        const char* what;
        std::vector<std::u16string> reads;
        std::string bytes;
        std::size_t readsMade;
    } cases[] = {
        {"one line", {u"sk-abc\r\n"}, "sk-abc\r\n", 2},
        {"Chinese", {u"\u540d\u5b57 x\r\n"}, "\xE5\x90\x8D\xE5\xAD\x97 x\r\n", 2},
        {"a line over several reads", {u"ab", u"cd", u"\r\n"}, "abcd\r\n", 4},
        {"a surrogate pair split between reads", {u"a\xD83D", u"\xDE00z\r\n"}, "a\xF0\x9F\x98\x80z\r\n", 3},
        {"a high surrogate before another character", {u"\xD83Dx"}, "\xED\xA0\xBDx", 2},
        {"a lone low surrogate", {u"\xDE00"}, "\xED\xB8\x80", 2},
        {"a high surrogate when the input fails", {u"a\xD83D"}, "a\xED\xA0\xBD", 2},
        {"Ctrl-Z ends the answer where it stands", {u"abc\x1A", u"next\r\n"}, "abc", 1},
        {"Ctrl-Z first is the end of input", {u"\x1A"}, "", 1},
        {"what follows a Ctrl-Z in a read is dropped",
         {u"ab\x1A"
          u"cd\r\n"},
         "ab",
         1},
        {"a high surrogate before Ctrl-Z", {u"\xD83D\x1A"}, "\xED\xA0\xBD", 1},
    };
    for (const Case& c : cases) {
        ConsoleLine line;
        ScriptedConsole console{c.reads};
        EXPECT_EQ(drain(line, console), c.bytes) << c.what;
        EXPECT_EQ(console.made, c.readsMade) << c.what << ": no read after the end of input";
    }
}

TEST(ConsoleLine, NoReadWhileBytesOfTheLastOneAreLeft) {
    ConsoleLine line;
    ScriptedConsole console{{u"ab\r\n", u"second\r\n"}};
    EXPECT_EQ(drain(line, console, 4), "ab\r\n");
    EXPECT_EQ(console.made, 1u) << "the next line belongs to the next prompt";
}

// A cooked console read as Windows performs it: the line editor keeps at most max(254, capacity of the
// first read) characters of the typed line and drops the rest; the kept text and CR LF then go out over
// reads of at most the capacity each.
struct CookedConsole {
    std::u16string typed;
    std::u16string kept{};
    bool started = false;

    bool read(char16_t* buffer, std::size_t capacity, std::size_t& count) {
        if (!started) {
            started = true;
            kept = typed.substr(0, std::max<std::size_t>(254, capacity)) + u"\r\n";
        }
        if (kept.empty()) return false;
        count = std::min(kept.size(), capacity);
        std::copy_n(kept.begin(), count, buffer);
        kept.erase(0, count);
        return true;
    }
};

TEST(ConsoleLine, APastedKeyOfThousandsOfCharactersIsKeptWhole) {
    for (std::size_t length : {253u, 254u, 255u, 1000u, 4000u}) {
        std::u16string key;
        std::string utf8;
        for (std::size_t i = 0; i < length; ++i) {
            char c = "abcdefghijklmnopqrstuvwxyz0123456789-_"[i % 38];
            key += static_cast<char16_t>(c);
            utf8 += c;
        }
        CookedConsole console{key};
        ConsoleLine line;
        std::string bytes;
        auto read = [&](char16_t* b, std::size_t c, std::size_t& n) { return console.read(b, c, n); };
        for (int byte; (byte = nextConsoleByte(line, read)) >= 0;) bytes += static_cast<char>(byte);
        EXPECT_EQ(bytes, utf8 + "\r\n") << length << " characters";
    }
}

TEST(TerminalWidth, WideAndAmbiguousCharactersCountTwoAndSequencesNone) {
    struct Case {
        std::string line;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\u4e2d\u6587", 4},              // CJK ideographs
        {"\uac00\uff21", 4},              // a Hangul syllable, a fullwidth A
        {"\u2193\u2191\u2192\u2190", 8},  // the help line's arrows, wide in CJK fonts
        {"\x1b[2m\u2193\x1b[0m ", 3},     // styles take no room
        {"\x1b[1;34mx\x1b[0m", 1},
        {"a\tb", 10},             // a tab may reach eight columns
        {"\xff", 2},              // shown as U+FFFD, ambiguous
        {"\xf0\x9f\x98\x80", 2},  // an emoji
        {"\u00e9", 2},            // Latin-1 letters are ambiguous too
        {"\u0101\u0127", 2},      // ambiguous Latin letters outside Latin-1 count one, as before
        // Wide symbols, the Yijing hexagrams, Tangut and a Kana supplement.
        {"\u2b50\u2b55\u2b1b\u2b1c\u4dc0\U00017000\U0001b100", 14},
        {"e\u0301\u20dd", 1},         // combining and enclosing marks join the character before them
        {"a\u200b\u2060\ufeffb", 2},  // so do format characters
        {"\u00ad", 2},                // save the soft hyphen, which terminals show
        {"\u2600\ufe0f", 2},          // and U+FE0F, after which terminals may draw an emoji wide
        {"\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m\u2193\x1b[0m \x1b[2m\u2191\x1b[0m "
         "\x1b[2m\u2192\x1b[0m \x1b[2m\u2190\x1b[0m ",
         44},
    };
    for (const Case& c : cases) EXPECT_EQ(displayWidth(c.line, Os::posix), c.width) << c.line;
}

// A Windows console gives each mark and format character a cell of its own.
TEST(TerminalWidth, MarksTakeACellOnWindows) {
    struct Case {
        std::string line;
        std::size_t posix, windows;
    } cases[] = {
        {"e\u0301\u20dd", 1, 3},
        {"a\u200b\u2060\ufeffb", 2, 5},
        {"\U0001F468\u200d\U0001F469", 4, 5},
        {"\u4e2d\u2b50a", 5, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayWidth(c.line, Os::posix), c.posix) << c.line;
        EXPECT_EQ(displayWidth(c.line, Os::windows), c.windows) << c.line;
    }
    EXPECT_EQ(cutToColumns("e\u0301x", 1, Os::windows), "e");
    EXPECT_EQ(cutToColumns("e\u0301x", 2, Os::windows), "e\u0301");
}

TEST(TerminalWidth, CutKeepsWholeCharactersAndEndsTheStyle) {
    struct Case {
        std::string line;
        std::size_t columns;
        std::string cut;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"\u4e2d\u6587\u5b57", 5, "\u4e2d\u6587"},  // a wide character never half shown
        {"\u4e2d\u6587\u5b57", 6, "\u4e2d\u6587\u5b57"},
        {"  > \x1b[4mabcdef\x1b[0m", 7, "  > \x1b[4mabc\x1b[0m"},
        {"  > \x1b[4mabc\x1b[0m", 7, "  > \x1b[4mabc\x1b[0m"},  // fits: bytes unchanged
        {"ab\x1b[2mcd\x1b[0m", 2, "ab"},                        // a style with nothing left is dropped
        {"\x1b[2mab\x1b[0m cd", 3, "\x1b[2mab\x1b[0m "},
        {"\x1b[2mab\x1b[0m cd", 4, "\x1b[2mab\x1b[0m c"},
        {"\x1b[1mab\x1b[4mcd\x1b[0m", 3, "\x1b[1mab\x1b[4mc\x1b[0m"},
        {"a\xffz", 2, "a"},
        {"e\u0301x", 1, "e\u0301"},  // a mark stays with its character
        {"\u2b50\u0301x", 2, "\u2b50\u0301"},
        {"\u2b50\u0301x", 1, ""},
        {"ab\x1b[4m\u200b", 2, "ab\x1b[4m\u200b"},  // fits: bytes unchanged
    };
    for (const Case& c : cases) {
        std::string cut = cutToColumns(c.line, c.columns, Os::posix);
        EXPECT_EQ(cut, c.cut) << c.line << " at " << c.columns;
        EXPECT_LE(displayWidth(cut, Os::posix), c.columns);
    }
}

TEST(TranslateVt, AutomaticWrapOffAndOn) {
    using K = ConsoleOp;
    EXPECT_EQ(translateVt("\x1b[?7lab\x1b[?7h"),
              (std::vector<ConsoleOp>{op(K::WrapOff), text("ab"), op(K::WrapOn)}));
    EXPECT_EQ(translateVt("\x1b[7l\x1b[?77h"), std::vector<ConsoleOp>{});  // other modes are not wrap
}

}  // namespace
}  // namespace vorlan
