#include "win_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "text_encoding.h"

namespace vorlan {

void PrintTo(const ConsoleOp& op, std::ostream* os) {
    *os << "{kind " << op.kind << ", \"" << op.text << "\", " << op.n << "}";
}

namespace {

ConsoleOp text(std::string s) {
    return {ConsoleOp::kText, std::move(s)};
}

ConsoleOp op(ConsoleOp::Kind kind, int n = 0) {
    return {kind, "", n};
}

TEST(WinConsole, SequencesBecomeConsoleOps) {
    using K = ConsoleOp;
    struct Case {
        const char* bytes;
        std::vector<ConsoleOp> want;
    };
    const Case cases[] = {
        {"", {}},
        {"abc 中文", {text("abc 中文")}},
        {"a\r\nb\a", {text("a"), op(K::kCarriageReturn), op(K::kLineFeed), text("b"), op(K::kBell)}},
        {"\x1b[1A\x1b[3B\x1b[A\x1b[0B",
         {op(K::kCursorUp, 1), op(K::kCursorDown, 3), op(K::kCursorUp, 1), op(K::kCursorDown, 1)}},
        {"\x1b[2K", {op(K::kEraseLine)}},
        {"\x1b[?25l\x1b[?25h", {op(K::kCursorInvisible), op(K::kCursorVisible)}},
        {"\x1b[2mx\x1b[0m", {op(K::kSetStyle, 2), text("x"), op(K::kResetStyle)}},
        {"\x1b[1m\x1b[4m\x1b[32m\x1b[34m\x1b[m",
         {op(K::kSetStyle, 1), op(K::kSetStyle, 4), op(K::kSetStyle, 32), op(K::kSetStyle, 34),
          op(K::kResetStyle)}},
        {"\x1b[1;34m", {op(K::kSetStyle, 1), op(K::kSetStyle, 34)}},
        {"\x1b[31;1m", {op(K::kSetStyle, 1)}},
        // Unknown or broken sequences vanish whole; the text around them stays one run.
        {"a\x1b[5Cb\x1b[Jc\x1b[Kd\x1b[?1049he", {text("abcde")}},
        {"a\x1b"
         "7b\x1b(Bc",
         {text("abc")}},
        {"\x1b[1\rX", {op(K::kCarriageReturn), text("X")}},
        {"ab\x1b[1", {text("ab")}},
        {"ab\x1b", {text("ab")}},
        {"ab\x1b[?25", {text("ab")}},
        {"\x1b[?7lab\x1b[?7h", {op(K::kWrapOff), text("ab"), op(K::kWrapOn)}},
        {"\x1b[7l\x1b[?77h", {}},  // other modes are not wrap
        // A control character a console would act on never reaches the text; bytes that are no character
        // are shown as U+FFFD each, so nothing joins into a new character once the rest is dropped.
        {"a\bb\tc\x01\x7f\xc2\x85\xc2\x9b"
         "d",
         {text("abcd")}},
        {"\x01\x02", {}},
        {"\x1b\u4e2d\x1b[\u4e2dm", {text("\u4e2d\u4e2dm")}},
        {"a\x1b ", {text("a ")}},      // an ESC followed by intermediate bytes alone begins nothing
        {"\x1b[1 qab", {text("ab")}},  // intermediate bytes belong to the CSI
        {"\xc2\x01\x85", {text("\ufffd\ufffd")}},
        {"\xc2\x1b[1m\x85", {text("\ufffd"), op(K::kSetStyle, 1), text("\ufffd")}},
        {"\xc2\x1b[5C\x85", {text("\ufffd\ufffd")}},
        // The chosen line after the list is cleared.
        {"\x1b[1A\x1b[2K\r\x1b[2K\r\x1b[32m\x1b[32mv\x1b[0m \x1b[2mwork\x1b[0m\n\x1b[?25h",
         {op(K::kCursorUp, 1), op(K::kEraseLine), op(K::kCarriageReturn), op(K::kEraseLine),
          op(K::kCarriageReturn), op(K::kSetStyle, 32), op(K::kSetStyle, 32), text("v"), op(K::kResetStyle),
          text(" "), op(K::kSetStyle, 2), text("work"), op(K::kResetStyle), op(K::kLineFeed),
          op(K::kCursorVisible)}},
    };
    for (const Case& c : cases) { EXPECT_EQ(translateVt(c.bytes), c.want) << c.bytes; }
}

TEST(WinConsole, ChunksNeverEndOnTheHighHalfOfAPair) {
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
}

// A console that takes what each write is handed, or as many units as `takes` says for that write (0: the
// write fails); the writes past `takes` take all.
struct RecordingConsole {
    std::vector<std::size_t> takes{};
    std::vector<std::u16string> writes{};
    std::u16string shown{};

    std::size_t write(std::u16string_view units) {
        writes.emplace_back(units);
        std::size_t n =
            writes.size() <= takes.size() ? std::min(takes[writes.size() - 1], units.size()) : units.size();
        shown += units.substr(0, n);
        return n;
    }
};

bool writeAll(RecordingConsole& console, std::u16string_view text, std::size_t limit) {
    return writeConsoleChunks(text, [&](std::u16string_view units) { return console.write(units); }, limit);
}

TEST(WinConsole, TheChunkWriterHandsOverEachPieceFromWhereTheLastWriteStopped) {
    const std::u16string emoji = u"\U0001F600";  // D83D DE00
    struct Case {
        const char* what;
        std::u16string text;
        std::size_t limit;
        std::vector<std::size_t> takes;
        std::vector<std::u16string> writes;
        bool whole;
    } cases[] = {
        {"nothing to write", u"", 4, {}, {}, true},
        {"within one write", u"abc", 4, {}, {u"abc"}, true},
        {"pieces of the limit", u"abcdefghij", 4, {}, {u"abcd", u"efgh", u"ij"}, true},
        {"a pair at the cut goes whole into the next write",
         u"abc" + emoji + u"de",
         4,
         {},
         {u"abc", emoji + u"de"},
         true},
        {"pairs that fit", emoji + emoji + u"x", 4, {}, {emoji + emoji, u"x"}, true},
        {"a write that takes less: the next starts where it stopped",
         u"abcdef",
         4,
         {2},
         {u"abcd", u"cdef"},
         true},
        {"a failed write ends the writing", u"abcdefghij", 4, {4, 0}, {u"abcd", u"efgh"}, false},
        {"a limit of one still makes progress", emoji, 1, {}, {u"\xD83D", u"\xDE00"}, true},
    };
    for (const Case& c : cases) {
        RecordingConsole console{c.takes};
        EXPECT_EQ(writeAll(console, c.text, c.limit), c.whole) << c.what;
        EXPECT_EQ(console.writes, c.writes) << c.what;
    }
}

TEST(WinConsole, EveryPairArrivesWholeAndTheChunksCoverTheText) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) { text += (i % 3 ? u"x" : u"\U0001F600"); }
    for (std::size_t limit : {2u, 3u, 97u, 8192u}) {
        RecordingConsole console;
        ASSERT_TRUE(writeAll(console, text, limit));
        EXPECT_EQ(console.shown, text) << limit;
        std::size_t written = 0;
        for (const std::u16string& units : console.writes) {
            written += units.size();
            EXPECT_LE(units.size(), limit);
            EXPECT_FALSE(isHighSurrogate(units.back()) && written < text.size())
                << "a pair split at " << written;
        }
    }
}

// A console that hands over scripted reads, each checked against the capacity asked for; a read past the
// script fails, as a closed console does. `made` counts every read, failed ones too.
struct ScriptedConsole {
    std::vector<std::u16string> reads;
    std::size_t made = 0;

    bool read(char16_t* buffer, std::size_t capacity, std::size_t& count) {
        if (made++ >= reads.size()) { return false; }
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

TEST(WinConsole, LineReadsBecomeUtf8AndCtrlZEndsTheInput) {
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

TEST(WinConsole, NoLineReadWhileBytesOfTheLastOneAreLeft) {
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
        if (kept.empty()) { return false; }
        count = std::min(kept.size(), capacity);
        std::copy_n(kept.begin(), count, buffer);
        kept.erase(0, count);
        return true;
    }
};

TEST(WinConsole, APastedKeyOfThousandsOfCharactersIsKeptWholeOnTheLine) {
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
        for (int byte; (byte = nextConsoleByte(line, read)) >= 0;) { bytes += static_cast<char>(byte); }
        EXPECT_EQ(bytes, utf8 + "\r\n") << length << " characters";
    }
}

TEST(WinConsole, ACtrlZAfterACharacterLeavesTheLineOpen) {
    // What follows the Ctrl-Z in its read: the console puts it where the cursor stands, and hands over the
    // rest of the line with it.
    struct Case {
        const char* what;
        std::vector<std::u16string> reads;
        bool typed, byCtrlZ, textAfter = false, lineEndAfter = false;
    } cases[] = {
        {"an answer ended by Ctrl-Z", {u"key\x1A"}, true, true},
        {"over two reads", {u"ke", u"y\x1A"}, true, true},
        {"a blank before it is typed too", {u" \x1A"}, true, true},
        {"Ctrl-Z first", {u"\x1A"}, false, true},
        {"a line ended by Enter", {u"key\r\n"}, true, false},
        {"a failed read", {u"key"}, true, false},
        {"the rest of the line behind the cursor", {u"ke\x1Ay"}, true, true, true, false},
        {"Ctrl-Z first before the line", {u"\x1Akey"}, false, true, true, false},
        {"blanks after it", {u"key\x1A \t\u3000"}, true, true, false, false},
        {"a second Ctrl-Z", {u"key\x1A\x1A"}, true, true, true, false},
        {"its line end in the same read", {u"key\x1A\r\n"}, true, true, false, true},
        {"text and its line end", {u"ke\x1Ay\r\n"}, true, true, true, true},
    };
    for (const Case& c : cases) {
        ConsoleLine line;
        ScriptedConsole console{c.reads};
        (void)drain(line, console);
        EXPECT_EQ(line.typed, c.typed) << c.what;
        EXPECT_EQ(line.endedByCtrlZ, c.byCtrlZ) << c.what;
        EXPECT_EQ(line.textAfterCtrlZ, c.textAfter) << c.what;
        EXPECT_EQ(line.lineEndAfterCtrlZ, c.lineEndAfter) << c.what;
    }
}

TEST(WinConsole, TextIsAnyUnitButWhiteSpace) {
    struct Case {
        const char* what;
        std::u16string units;
        bool text;
    } cases[] = {
        {"nothing", u"", false},
        {"a line end", u"\r\n", false},
        {"blanks", u" \t\u3000\u00a0", false},
        {"a letter among blanks", u"  x\r\n", true},
        {"a Ctrl-Z", u"\x1A\r\n", true},
        {"a control character", u"\x16", true},
        {"half of a pair", u"\xDE00", true},
    };
    for (const Case& c : cases) { EXPECT_EQ(holdsText(c.units), c.text) << c.what; }
}

KeyRecord down(char16_t ch, unsigned repeat = 1) {
    return {true, repeat, 0, ch};
}
KeyRecord up(char16_t ch) {
    return {false, 1, 0, ch};
}

TEST(WinConsole, BlankLinesTypedAheadAreTheLeadingRecordsThroughTheLastLineEnd) {
    const KeyRecord other{false};  // a focus or mouse event
    const KeyRecord arrow{true, 1, 0x28, 0};
    struct Case {
        const char* what;
        std::vector<KeyRecord> records;
        std::size_t blank;
    } cases[] = {
        {"nothing waits", {}, 0},
        {"one Enter", {down(u'\r')}, 1},
        {"an Enter held down", {down(u'\r', 3)}, 1},
        {"Enter and its key-up", {down(u'\r'), up(u'\r')}, 1},
        {"blank lines before a name", {down(u'\r'), down(u' '), down(u'\t'), down(u'\r'), down(u'w')}, 4},
        {"a line feed (Ctrl-J) is a line end", {down(u'\n'), down(u'w')}, 1},
        {"blanks without a line end stay", {down(u' '), down(u'w')}, 0},
        {"blanks after the last line end stay", {down(u'\r'), down(u' ')}, 1},
        {"a name typed ahead stays, and what follows it", {down(u'w'), down(u'\r'), down(u'\r')}, 0},
        {"other events and keys without a character are passed over",
         {other, down(u'\r'), arrow, up(u'x'), down(u'\r'), down(u'k')},
         5},
        {"a wide blank", {down(u'\u3000'), down(u'\r')}, 2},
        {"a control character is no blank", {down(0x16), down(u'\r')}, 0},
        {"nor is Ctrl-Z", {down(0x1A), down(u'\r')}, 0},
        {"nor a surrogate", {down(0xD83D), down(0xDE00), down(u'\r')}, 0},
    };
    for (const Case& c : cases) { EXPECT_EQ(blankLinesAhead(c.records), c.blank) << c.what; }
}

TEST(WinConsole, TextWaitingIsAnyCharacterButWhiteSpace) {
    const KeyRecord arrow{true, 1, 0x28, 0};
    struct Case {
        const char* what;
        std::vector<KeyRecord> records;
        bool text;
    } cases[] = {
        {"nothing", {}, false},
        {"line ends and blanks", {down(u'\r'), down(u' '), down(u'\t'), down(u'\n'), down(u'\u3000')}, false},
        {"key-ups of letters", {up(u'x'), up(u'\r')}, false},
        {"keys without a character", {arrow, KeyRecord{false}}, false},
        {"a second line", {down(u'\r'), down(u's'), down(u'k')}, true},
        {"a letter after blanks", {down(u' '), down(u'x')}, true},
        {"a control character", {down(0x16)}, true},
        {"half of a pair", {down(0xDE00)}, true},
    };
    for (const Case& c : cases) { EXPECT_EQ(textWaiting(c.records), c.text) << c.what; }
}

TEST(WinConsole, TerminalPipesAreNamedForMinttysPty) {
    struct Case {
        std::u16string name;
        bool terminal;
    } cases[] = {
        {u"\\msys-1888ae32e00d56aa-pty0-from-master", true},
        {u"\\cygwin-e022582115c10879-pty12-from-master", true},
        {u"msys-dd50a72ab4668b33-pty3-to-master", true},
        {u"\\msys-1888AE32E00D56AA-pty0-from-master-nat", true},
        {u"\\cygwin-e022582115c10879-pty0-to-master-cyg", true},
        // Older runtimes name the pipes for the slave's side; other suffixes may come.
        {u"\\msys-1888ae32e00d56aa-pty0-to-slave", true},
        {u"\\cygwin-e022582115c10879-pty3-to-slave", true},
        {u"\\msys-1888ae32e00d56aa-pty0-from-master-nat2", true},
        {u"\\msys-1888ae32e00d56aa-pty0-echoloop", true},
        {u"\\msys-1888ae32e00d56aa-pty0-from-masterx", true},
        {u"\\msys-1888ae32e00d56aa-pty0-from-master-", true},
        {u"", false},
        {u"\\", false},
        {u"\\vorlan-test-input", false},
        {u"\\msys-1888ae32e00d56aa-pipe-from-master", false},
        {u"\\msys--pty0-from-master", false},
        {u"\\msys-xyz-pty0-from-master", false},
        {u"\\msys-1888ae32e00d56aa-pty-from-master", false},
        {u"\\msys-1888ae32e00d56aa-pty0", false},
        {u"\\msys-1888ae32e00d56aa-pty0x-to-slave", false},
        {u"\\msys-1888ae32e00d56aa-to-slave", false},
        {u"\\MSYS-1888ae32e00d56aa-pty0-from-master", false},
        {u"\\x\\msys-1888ae32e00d56aa-pty0-from-master", false},
        {u"\\Device\\NamedPipe\\msys-1888ae32e00d56aa-pty0-from-master", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTerminalPipeName(c.name), c.terminal) << utf8FromUtf16(c.name);
    }
}

// The console writer with a scripted console behind its write call: each call takes what `takes` says
// (all by default), or fails with `failures`' code where that is not 0.
struct ScriptedWriteCall {
    std::vector<std::size_t> takes{};
    std::vector<unsigned long> failures{};
    std::vector<std::u16string> calls{};
    std::u16string shown{};

    bool call(std::u16string_view units, std::size_t& taken, unsigned long& error) {
        std::size_t i = calls.size();
        calls.emplace_back(units);
        if (i < failures.size() && failures[i] != 0) {
            error = failures[i];
            return false;
        }
        taken = i < takes.size() ? std::min(takes[i], units.size()) : units.size();
        shown += units.substr(0, taken);
        return true;
    }
};

TEST(WinConsole, TheConsoleWriterResumesWhereTheConsoleStoppedAndReportsItsFailure) {
    const std::string emoji = "\U0001F600";  // D83D DE00
    const std::u16string high = u"\xD83D", low = u"\xDE00";
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
        std::vector<std::size_t> takes;
        std::vector<unsigned long> failures;
        std::vector<std::u16string> calls;
        unsigned long result;
    } cases[] = {
        {"nothing to write: no call", "", 4, {}, {}, {}, 0},
        {"UTF-8 goes out as UTF-16", "中x", 4, {}, {}, {u"\u4e2dx"}, 0},
        {"a pair at the limit goes whole into the next call",
         "abc" + emoji,
         4,
         {},
         {},
         {u"abc", high + low},
         0},
        {"the console stops inside a pair: the next call starts at its low half",
         "a" + emoji + "b",
         4,
         {2},
         {},
         {u"a" + high + low + u"b", low + u"b"},
         0},
        {"a call that fails: its code, and no call after it",
         "abcdefgh",
         4,
         {},
         {0, 5},
         {u"abcd", u"efgh"},
         5},
        {"a call that takes nothing is a write fault",
         "abcdefgh",
         4,
         {4, 0},
         {},
         {u"abcd", u"efgh"},
         kConsoleWriteFault},
    };
    for (const Case& c : cases) {
        ScriptedWriteCall console{c.takes, c.failures};
        unsigned long result = writeConsoleText(
            c.text,
            [&](std::u16string_view u, std::size_t& t, unsigned long& e) { return console.call(u, t, e); },
            c.limit);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(console.calls, c.calls) << c.what;
        if (c.result == 0) { EXPECT_EQ(utf8FromUtf16(console.shown), c.text) << c.what; }
    }
}

TEST(WinConsole, TheConsoleWriterNeverHandsAConsoleMoreThanAChunk) {
    std::string text;
    for (int i = 0; i < 9000; ++i) { text += i % 2 ? "x" : "\U0001F600"; }
    ScriptedWriteCall console;
    ASSERT_EQ(writeConsoleText(text, [&](std::u16string_view u, std::size_t& t,
                                         unsigned long& e) { return console.call(u, t, e); }),
              0u);
    ASSERT_GT(console.calls.size(), 1u);
    for (const std::u16string& units : console.calls) {
        EXPECT_LE(units.size(), kConsoleChunkUnits);
        EXPECT_FALSE(isHighSurrogate(units.back()));
    }
    EXPECT_EQ(utf8FromUtf16(console.shown), text);
}

TEST(WinConsole, WrapOffTextStopsShortOfTheLastColumn) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t width, column;
        std::string shown;
    } cases[] = {
        {"fits before the last column", "abc", 10, 0, "abc"},
        {"reaches the last column from the start", "abcdefghij", 10, 0, "abcdefghi"},
        {"from the cursor's column", "abcdefghij", 10, 6, "abc"},
        {"the cursor on the last but one column", "abc", 10, 8, "a"},
        {"the cursor on the last column", "abc", 10, 9, ""},
        {"the cursor past the width", "abc", 10, 12, ""},
        {"a buffer without width", "abc", 0, 0, ""},
        {"a wide character that would take the last column", "ab中", 4, 0, "ab"},
        {"a wide character that fits", "a中", 4, 0, "a中"},
        {"a combining mark takes a cell of its own", "e\u0301x", 4, 0, "e\u0301x"},
        {"and is cut like a character", "e\u0301xy", 4, 0, "e\u0301x"},
    };
    for (const Case& c : cases) { EXPECT_EQ(wrapOffText(c.text, c.width, c.column), c.shown) << c.what; }
}

}  // namespace
}  // namespace vorlan
