/*
 * Translates between a Windows console and UTF-8 text, reaching the console only through the
 * callables passed in. For input, nextConsoleByte refills a ConsoleLine, appendConsoleUnits turns
 * the UTF-16 units into bytes, and these are handed out one at a time; the ConsoleLine carries a
 * split surrogate pair and the end of input from call to call. For output, writeConsoleText
 * converts to UTF-16 and writes in chunks, while translateVt breaks bytes with escape sequences
 * into a list of operations. The remaining functions judge key records, pipe names and line widths
 * from their arguments alone.
 */
#include "win_console.h"

#include <algorithm>
#include <utility>

#include "escape_sequences.h"
#include "term_width.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {

namespace {

constexpr char16_t kCtrlZ = 0x1a;
// What ends a run of text in the list's bytes: a sequence, or a control character a console acts on.
constexpr char kTextEnds[] = {kEsc, '\r', '\n', '\a', '\0'};

}  // namespace

// A high surrogate is held in line.highHalf until the next unit arrives, which may be in a later
// call, because one read can end in the middle of a pair.
void appendConsoleUnits(ConsoleLine& line, std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (line.highHalf != 0) {
            char16_t high = std::exchange(line.highHalf, 0);
            if (isLowSurrogate(unit)) {
                appendUtf8(line.bytes, fromSurrogatePair(high, unit));
                continue;
            }
            // The held half found no partner, so it is written as three bytes of its own. The
            // current unit is still unhandled and goes on below.
            appendUtf8(line.bytes, high);
        }
        if (unit == kCtrlZ) {
            line.ended = true;
            line.endedByCtrlZ = true;
            // What follows Ctrl+Z never enters the bytes; only whether it held text or a line end
            // is noted.
            std::u16string_view after = units.substr(i + 1);
            line.textAfterCtrlZ = holdsText(after);
            line.lineEndAfterCtrlZ = after.find(u'\n') != std::u16string_view::npos;
            return;
        }
        line.typed = true;
        if (isHighSurrogate(unit)) {
            line.highHalf = unit;
        } else {
            appendUtf8(line.bytes, unit);
        }
    }
}

int nextConsoleByte(ConsoleLine& line, const ConsoleRead& read) {
    // One read may yield no byte, as when it brings just a high surrogate, so reading repeats
    // until there is a byte or the input has ended. Bytes stored before a Ctrl+Z are still handed
    // out before the -1.
    while (line.next == line.bytes.size() && !line.ended) {
        line.bytes.clear();
        line.next = 0;
        std::u16string buffer(kConsoleReadUnits, u'\0');
        std::size_t count = 0;
        if (read(buffer.data(), buffer.size(), count) && count > 0) {
            appendConsoleUnits(line, std::u16string_view(buffer).substr(0, std::min(count, buffer.size())));
        } else {
            // A failed read and one of zero units both end the input. A half still held is flushed
            // now, since no partner can come.
            line.ended = true;
            if (char16_t high = std::exchange(line.highHalf, 0)) { appendUtf8(line.bytes, high); }
        }
    }
    if (line.next == line.bytes.size()) { return -1; }
    // Without the cast a byte such as 0xFF could come out as -1 and pass for the end of input.
    return static_cast<unsigned char>(line.bytes[line.next++]);
}

// Returns a number of records, not of lines: everything up to and including the last line end
// before the first typed text. Key presses of space, Enter, space, 'a' give 2, so the second space
// stays with the text. Key releases and keys without a character decide nothing but are counted in
// the position.
std::size_t blankLinesAhead(const std::vector<KeyRecord>& records) {
    std::size_t blank = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KeyRecord& record = records[i];
        if (!record.keyDown || record.ch == 0) { continue; }
        if (record.ch == u'\r' || record.ch == u'\n') {
            blank = i + 1;
        } else if (!isSpace(record.ch)) {
            break;
        }
    }
    return blank;
}

bool textWaiting(const std::vector<KeyRecord>& records) {
    return std::any_of(records.begin(), records.end(), [](const KeyRecord& record) {
        return record.keyDown && record.ch != 0 && !isSpace(record.ch);
    });
}

// Testing unit by unit is enough, because no white space lies outside the range of a single unit.
bool holdsText(std::u16string_view units) {
    return std::any_of(units.begin(), units.end(), [](char16_t unit) { return !isSpace(unit); });
}

// Accepts names such as \msys-1888ae32e00d56aa-pty0-to-master, with or without the leading
// backslash; whatever follows the dash after the pty number is not looked at. Each take consumes
// its part only on a match, so a failed "msys-" leaves the name whole for "cygwin-".
bool isTerminalPipeName(std::u16string_view name) {
    auto take = [&](std::u16string_view part) {
        if (!name.starts_with(part)) { return false; }
        name.remove_prefix(part.size());
        return true;
    };
    auto takeWhile = [&](auto accepts) {
        std::size_t n = 0;
        while (n < name.size() && accepts(name[n])) { ++n; }
        name.remove_prefix(n);
        return n > 0;
    };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    auto isHex = [&](char16_t c) {
        return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    (void)take(u"\\");
    if (!take(u"msys-") && !take(u"cygwin-")) { return false; }
    return takeWhile(isHex) && take(u"-pty") && takeWhile(isDigit) && take(u"-");
}

std::size_t consoleChunkLength(std::u16string_view text, std::size_t limit) {
    std::size_t n = std::min(text.size(), limit);
    // A pair is not split across two writes: the high half waits for the next chunk. With n at 1
    // it goes out alone, since a chunk of 0 would make no progress.
    if (n > 1 && n < text.size() && isHighSurrogate(text[n - 1])) { --n; }
    return n;
}

bool writeConsoleChunks(std::u16string_view text, const ConsoleWrite& write, std::size_t limit) {
    while (!text.empty()) {
        std::size_t written = write(text.substr(0, consoleChunkLength(text, limit)));
        if (written == 0) { return false; }
        // A write may take fewer units than offered; the rest is offered again. The min keeps an
        // overlarge count from running past the end of the text.
        text.remove_prefix(std::min(written, text.size()));
    }
    return true;
}

unsigned long writeConsoleText(std::string_view text, const ConsoleWriteCall& call, std::size_t limit) {
    unsigned long failure = 0;
    bool whole = writeConsoleChunks(
        utf16FromUtf8(text),
        [&](std::u16string_view units) -> std::size_t {
            std::size_t taken = 0;
            unsigned long error = 0;
            if (!call(units, taken, error)) {
                failure = error;
                return 0;
            }
            return taken;
        },
        limit);
    // A call can succeed yet take nothing, or fail with error 0. Both leave failure at 0, and the
    // fallback code keeps the result from reading as success.
    return whole ? 0 : failure != 0 ? failure : kConsoleWriteFault;
}

std::string wrapOffText(std::string_view text, std::size_t bufferWidth, std::size_t cursorColumn) {
    // The last column stays free: a width of 80 with the cursor at 10 leaves 69. Comparing before
    // subtracting keeps the unsigned result from wrapping round when the cursor is at or past the
    // edge.
    std::size_t room = bufferWidth > cursorColumn + 1 ? bufferWidth - 1 - cursorColumn : 0;
    return cutToColumns(text, room, Os::kWindows);
}

namespace {

struct Csi {
    std::string_view params;  // including a private marker such as '?'
    char final = 0;           // 0 when the sequence is cut off or broken
    std::size_t length = 0;   // bytes from the ESC on that belong to the sequence
};

Csi parseCsi(std::string_view bytes, std::size_t escPos) {
    std::size_t length = escapeSequenceLength(bytes, escPos);
    char last = bytes[escPos + length - 1];
    // The length must exceed 2 because in a bare ESC [ the last byte is the '[' itself, which lies
    // in the range of final bytes. For ESC [ 2 K the length is 4, params is "2" and final is 'K'.
    if (length > 2 && last >= 0x40 && last <= 0x7e) {
        return {bytes.substr(escPos + 2, length - 3), last, length};
    }
    return {{}, 0, length};
}

// A count of 0 or none means 1, as on a VT100; -1 when it is no number.
int countParam(std::string_view params) {
    int n = 0;
    for (char c : params) {
        if (c < '0' || c > '9') { return -1; }
        // The cap at 10000 keeps a long run of digits from overflowing the int.
        n = std::min(n * 10 + (c - '0'), 10000);
    }
    return std::max(n, 1);
}

// Each code between semicolons is taken by itself, in order: "1;32" gives two style operations,
// and empty params give one reset. Codes not listed are dropped. std::stoi cannot throw here, as
// it sees only the five listed numbers.
void appendStyles(std::string_view params, std::vector<ConsoleOp>& ops) {
    for (;;) {
        std::size_t semi = params.find(';');
        std::string_view code = params.substr(0, semi);
        if (code.empty() || code == "0") {
            ops.push_back({ConsoleOp::kResetStyle});
        } else if (code == "1" || code == "2" || code == "4" || code == "32" || code == "34") {
            ops.push_back({ConsoleOp::kSetStyle, {}, std::stoi(std::string(code))});
        }
        if (semi == std::string_view::npos) { return; }
        params.remove_prefix(semi + 1);
    }
}

void appendCsi(const Csi& csi, std::vector<ConsoleOp>& ops) {
    // Params that are no plain number, such as "?25" or "1;2", give -1 and so never move the
    // cursor.
    int count = countParam(csi.params);
    if ((csi.final == 'A' || csi.final == 'B') && count > 0) {
        ops.push_back({csi.final == 'A' ? ConsoleOp::kCursorUp : ConsoleOp::kCursorDown, {}, count});
    } else if (csi.final == 'K' && csi.params == "2") {
        ops.push_back({ConsoleOp::kEraseLine});
    } else if ((csi.final == 'l' || csi.final == 'h') && csi.params == "?25") {
        ops.push_back({csi.final == 'l' ? ConsoleOp::kCursorInvisible : ConsoleOp::kCursorVisible});
    } else if ((csi.final == 'l' || csi.final == 'h') && csi.params == "?7") {
        ops.push_back({csi.final == 'l' ? ConsoleOp::kWrapOff : ConsoleOp::kWrapOn});
    } else if (csi.final == 'm') {
        appendStyles(csi.params, ops);
    }
}

// Bytes consumed by the escape sequence at escPos, its operations appended to ops.
std::size_t translateEscape(std::string_view bytes, std::size_t escPos, std::vector<ConsoleOp>& ops) {
    if (escPos + 1 < bytes.size() && bytes[escPos + 1] == kCsiIntroducer) {
        Csi csi = parseCsi(bytes, escPos);
        // A broken or unsupported sequence adds no operation, but its length is still returned so
        // that its bytes are not shown as text.
        if (csi.final != 0) { appendCsi(csi, ops); }
        return csi.length;
    }
    return escapeSequenceLength(bytes, escPos);
}

// The cases must cover each control character in kTextEnds other than ESC: one missing here would
// make translateVt find an empty run of text and loop for ever on the same byte.
bool controlOp(char c, std::vector<ConsoleOp>& ops) {
    switch (c) {
        case '\r':
            ops.push_back({ConsoleOp::kCarriageReturn});
            return true;
        case '\n':
            ops.push_back({ConsoleOp::kLineFeed});
            return true;
        case '\a':
            ops.push_back({ConsoleOp::kBell});
            return true;
        default:
            return false;
    }
}

// The text without the control characters a console would act on; bytes that are no character become
// U+FFFD each, so that what is left never joins into a new character.
std::string shownText(std::string_view text) {
    std::string shown;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        pos += characterAt(text, pos, c);
        // Tab, backspace and other controls that do not end a run of text reach this point and are
        // dropped.
        if (!isControl(c)) { appendUtf8(shown, c); }
    }
    return shown;
}

// Text split only by a dropped sequence stays one write.
void appendText(std::string_view text, std::vector<ConsoleOp>& ops) {
    std::string shown = shownText(text);
    if (shown.empty()) { return; }
    if (!ops.empty() && ops.back().kind == ConsoleOp::kText) {
        ops.back().text += shown;
    } else {
        ops.push_back({ConsoleOp::kText, std::move(shown)});
    }
}

}  // namespace

// Operations come out in the order of the bytes: "a", ESC [ 2 K, "b" gives text, erase line, text.
// Nothing is kept between calls, so a sequence cut off at the end of bytes is not joined to the
// next call's.
std::vector<ConsoleOp> translateVt(std::string_view bytes) {
    std::vector<ConsoleOp> ops;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == kEsc) {
            i += translateEscape(bytes, i, ops);
        } else if (controlOp(bytes[i], ops)) {
            ++i;
        } else {
            // The closing '\0' of kTextEnds only ends the search set and is not itself searched
            // for. The byte at i is none of the set, so end lies beyond i and the loop advances.
            std::size_t end = bytes.find_first_of(kTextEnds, i);
            end = end == std::string_view::npos ? bytes.size() : end;
            appendText(bytes.substr(i, end - i), ops);
            i = end;
        }
    }
    return ops;
}

}  // namespace vorlan
