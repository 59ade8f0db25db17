#include "term_rules.h"

#include <algorithm>
#include <utility>

#include "text.h"
#include "unicode_tables.h"

namespace vorlan {

namespace {

constexpr int kEsc = 0x1b;
constexpr int kDel = 0x7f;
constexpr int kReplacement = 0xfffd;

struct ByteSource {
    const std::function<int(int)>& read;
    int left = kMaxKeyBytes;
};

// Running out of budget looks like a timeout, so an endless sequence ends like a cut-off one.
int readNext(ByteSource& src, int timeoutMs) {
    if (src.left == 0) {
        return kTimeout;
    }
    --src.left;
    return src.read(timeoutMs);
}

// Either a finished key, or a byte that turned out not to belong to the sequence being read: it is
// decoded afresh so that Ctrl-C, Enter or another sequence typed right after it is not lost.
struct Step {
    int code = kNoKey;
    int again = -1;
};

int arrowCode(int finalByte) {
    switch (finalByte) {
        case 'A':
            return kKeyUp;
        case 'B':
            return kKeyDown;
        case 'C':
            return kKeyRight;
        case 'D':
            return kKeyLeft;
        default:
            return kNoKey;
    }
}

// The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
Step decodeLinuxFunctionKey(ByteSource& src) {
    int b = readNext(src, kSequenceTimeoutMs);
    if (b == kEndOfInput) {
        return {kEndOfInput};
    }
    return b == kTimeout || (b >= 0x40 && b <= 0x7e) ? Step{kNoKey} : Step{kNoKey, b};
}

// After ESC [ or ESC O: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final byte 0x40-0x7E.
// Modified arrows (ESC [ 1 ; 5 A) count as arrows, as they do on Windows.
Step decodeSequence(ByteSource& src) {
    bool intermediates = false;
    for (bool first = true;; first = false) {
        int b = readNext(src, kSequenceTimeoutMs);
        if (b == kEndOfInput) {
            return {kEndOfInput};
        }
        if (b == kTimeout) {
            return {kNoKey};
        }
        if (first && b == '[') {
            return decodeLinuxFunctionKey(src);
        }
        if (b >= 0x40 && b <= 0x7e) {
            return {intermediates ? kNoKey : arrowCode(b)};
        }
        if (b < 0x20 || b > 0x3f) {
            return {kNoKey, b};
        }
        intermediates = intermediates || b < 0x30;
    }
}

// Reads the rest of the character that `lead` (0x80 or above) begins, and decodes it as text.h does:
// over-long forms and surrogates are not characters either.
Step readUtf8Char(int lead, ByteSource& src) {
    std::size_t length = utf8SequenceLength(static_cast<unsigned char>(lead));
    if (length < 2) {
        return {kReplacement};
    }
    std::string bytes(1, static_cast<char>(lead));
    while (bytes.size() < length) {
        int b = readNext(src, kSequenceTimeoutMs);
        if (b == kEndOfInput) {
            return {kEndOfInput};
        }
        if (b == kTimeout) {
            return {kReplacement};
        }
        if ((b & 0xc0) != 0x80) {
            return {kNoKey, b};
        }
        bytes += static_cast<char>(b);
    }
    char32_t c;
    return {decodeUtf8(bytes, 0, c) == length ? static_cast<int>(c) : kReplacement};
}

// Alt sends ESC before the key. An Alt-prefixed character does nothing; a control byte or another ESC
// after it is a key of its own, as nothing here may swallow Ctrl-C or the end of input.
Step decodeEscape(ByteSource& src) {
    int b = readNext(src, kSequenceTimeoutMs);
    if (b == kEndOfInput) {
        return {kEndOfInput};
    }
    if (b == kTimeout) {
        return {kNoKey};
    }
    if (b == '[' || b == 'O') {
        return decodeSequence(src);
    }
    if (b >= 0x20 && b < kDel) {
        return {kNoKey};
    }
    if (b >= 0x80) {
        Step step = readUtf8Char(b, src);
        return step.again >= 0 || step.code == kEndOfInput ? step : Step{kNoKey};
    }
    return {kNoKey, b};
}

Step decodeFrom(int byte, ByteSource& src) {
    if (byte == kEsc) {
        return decodeEscape(src);
    }
    if (byte == kDel) {
        return {kKeyBackspace};
    }
    if (byte >= 0x80) {
        return readUtf8Char(byte, src);
    }
    return {byte};
}

}  // namespace

int decodeKey(const std::function<int(int timeoutMs)>& readByte) {
    ByteSource src{readByte};
    int byte = readNext(src, kWaitForever);
    for (;;) {
        if (byte == kEndOfInput) {
            return kEndOfInput;
        }
        if (byte < 0) {
            return kNoKey;
        }
        Step step = decodeFrom(byte, src);
        if (step.again < 0) {
            return step.code;
        }
        byte = step.again;
    }
}

namespace {

// Counted generously where terminals differ: a character is narrow only when the data says so.
std::size_t charColumns(char32_t c, Os os) {
    if (c == '\t') return 8;
    if (inRanges(kWide, c)) return 2;
    if (inRanges(kZeroWidth, c)) return os == Os::windows ? 1 : 0;
    return 1;
}

// Bytes of the escape sequence at `pos`: a CSI through its final byte, else ESC and the byte after it.
std::size_t escapeSequenceLength(std::string_view line, std::size_t pos) {
    std::size_t i = pos + 1;
    if (i < line.size() && line[i] == '[') {
        for (++i; i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e); ++i) {
        }
    }
    return std::min(i + 1, line.size()) - pos;
}

// Walks the line's characters: visit(bytes, columns) for each, columns 0 for an escape sequence (which
// alone begins with ESC) and for a mark that joins the character before it; stops when visit returns false.
template <typename Visit>
void walkColumns(std::string_view line, Os os, Visit visit) {
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t length = 0, columns = 0;
        if (line[pos] == kEsc) {
            length = escapeSequenceLength(line, pos);
        } else {
            char32_t c = kReplacement;  // what a terminal shows for bytes that are not UTF-8
            length = std::max<std::size_t>(decodeUtf8(line, pos, c), 1);
            columns = charColumns(c, os);
        }
        if (!visit(line.substr(pos, length), columns)) return;
        pos += length;
    }
}

}  // namespace

std::size_t displayWidth(std::string_view line, Os os) {
    std::size_t width = 0;
    walkColumns(line, os, [&](std::string_view, std::size_t columns) {
        width += columns;
        return true;
    });
    return width;
}

std::string cutToColumns(std::string_view line, std::size_t columns, Os os) {
    // sequences: escape sequences that wait for a character after them. A mark of no width stays with the
    // character before it.
    std::string kept, sequences;
    std::size_t width = 0;
    bool cut = false;
    walkColumns(line, os, [&](std::string_view piece, std::size_t pieceColumns) {
        if (piece.front() == kEsc) {
            sequences += piece;
            return true;
        }
        cut = width + pieceColumns > columns;
        if (cut) return false;
        width += pieceColumns;
        kept += sequences;
        kept += piece;
        sequences.clear();
        return true;
    });
    if (!cut) return kept + sequences;
    // The style the kept text ends in would reach whatever is written next.
    constexpr std::string_view kReset = "\x1b[0m";
    std::size_t last = kept.rfind('\x1b');
    if (last != std::string::npos && kept.compare(last, kReset.size(), kReset) != 0) kept += kReset;
    return kept;
}

namespace {

constexpr char16_t kCtrlZ = 0x1a;

bool isLowSurrogate(char16_t ch) {
    return ch >= 0xdc00 && ch <= 0xdfff;
}

}  // namespace

void appendConsoleUnits(ConsoleLine& line, std::u16string_view units) {
    for (char16_t unit : units) {
        if (line.highHalf != 0) {
            char16_t high = std::exchange(line.highHalf, 0);
            if (isLowSurrogate(unit)) {
                appendUtf8(line.bytes, 0x10000 + ((char32_t(high) - 0xd800) << 10) + (unit - 0xdc00));
                continue;
            }
            appendUtf8(line.bytes, high);
        }
        if (unit == kCtrlZ) {
            line.ended = true;
            return;
        }
        if (unit >= 0xd800 && unit <= 0xdbff) {
            line.highHalf = unit;
        } else {
            appendUtf8(line.bytes, unit);
        }
    }
}

int nextConsoleByte(ConsoleLine& line, const ConsoleRead& read) {
    while (line.next == line.bytes.size() && !line.ended) {
        line.bytes.clear();
        line.next = 0;
        std::u16string buffer(kConsoleReadUnits, u'\0');
        std::size_t count = 0;
        if (read(buffer.data(), buffer.size(), count) && count > 0) {
            appendConsoleUnits(line, std::u16string_view(buffer).substr(0, std::min(count, buffer.size())));
        } else {
            line.ended = true;
            if (char16_t high = std::exchange(line.highHalf, 0)) appendUtf8(line.bytes, high);
        }
    }
    if (line.next == line.bytes.size()) return -1;
    return static_cast<unsigned char>(line.bytes[line.next++]);
}

namespace {

constexpr unsigned short kVkLeft = 0x25;
constexpr unsigned short kVkDown = 0x28;

bool isHighSurrogate(char16_t ch) {
    return ch >= 0xd800 && ch <= 0xdbff;
}

int recordCode(const KeyRecord& record) {
    if (record.virtualKey >= kVkLeft && record.virtualKey <= kVkDown) {
        static constexpr int kArrows[] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};
        return kArrows[record.virtualKey - kVkLeft];
    }
    // Esc does nothing, as a lone ESC does on POSIX; a character outside the BMP counts once, on its low
    // surrogate.
    if (record.ch == 0 || record.ch == kEsc || isHighSurrogate(record.ch)) {
        return kNoKey;
    }
    return record.ch;
}

}  // namespace

std::vector<int> decodeKeyRecord(const KeyRecord& record) {
    if (!record.keyDown) {
        return {};
    }
    int code = recordCode(record);
    if (code == kNoKey) {
        return {};
    }
    return std::vector<int>(std::max(record.repeat, 1u), code);
}

namespace {

struct Csi {
    std::string_view params;  // including a private marker such as '?'
    char final = 0;           // 0 when the sequence is cut off or broken
    size_t length = 0;        // bytes from the ESC on that belong to the sequence
};

// A sequence cut off at the end takes the rest of the bytes; one broken by a byte that has no place in
// it ends before that byte.
Csi parseCsi(std::string_view bytes, size_t escPos) {
    size_t i = escPos + 2;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3f) {
        ++i;
    }
    if (i < bytes.size() && bytes[i] >= 0x40 && bytes[i] <= 0x7e) {
        return {bytes.substr(escPos + 2, i - escPos - 2), bytes[i], i + 1 - escPos};
    }
    return {{}, 0, i - escPos};
}

// A count of 0 or none means 1, as on a VT100; -1 when it is no number.
int countParam(std::string_view params) {
    int n = 0;
    for (char c : params) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = std::min(n * 10 + (c - '0'), 10000);
    }
    return std::max(n, 1);
}

void appendStyles(std::string_view params, std::vector<ConsoleOp>& ops) {
    for (;;) {
        size_t semi = params.find(';');
        std::string_view code = params.substr(0, semi);
        if (code.empty() || code == "0") {
            ops.push_back({ConsoleOp::ResetStyle});
        } else if (code == "1" || code == "2" || code == "4" || code == "32" || code == "34") {
            ops.push_back({ConsoleOp::SetStyle, {}, std::stoi(std::string(code))});
        }
        if (semi == std::string_view::npos) {
            return;
        }
        params.remove_prefix(semi + 1);
    }
}

void appendCsi(const Csi& csi, std::vector<ConsoleOp>& ops) {
    int count = countParam(csi.params);
    if ((csi.final == 'A' || csi.final == 'B') && count > 0) {
        ops.push_back({csi.final == 'A' ? ConsoleOp::CursorUp : ConsoleOp::CursorDown, {}, count});
    } else if (csi.final == 'K' && csi.params == "2") {
        ops.push_back({ConsoleOp::ClearLine});
    } else if ((csi.final == 'l' || csi.final == 'h') && csi.params == "?25") {
        ops.push_back({csi.final == 'l' ? ConsoleOp::HideCursor : ConsoleOp::ShowCursor});
    } else if ((csi.final == 'l' || csi.final == 'h') && csi.params == "?7") {
        ops.push_back({csi.final == 'l' ? ConsoleOp::WrapOff : ConsoleOp::WrapOn});
    } else if (csi.final == 'm') {
        appendStyles(csi.params, ops);
    }
}

// Length of a non-CSI escape sequence: ESC, intermediates 0x20-0x2F, a final byte 0x30-0x7E; 0 when
// there is none, and then only the ESC is dropped.
size_t escapeLength(std::string_view bytes, size_t escPos) {
    size_t i = escPos + 1;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2f) {
        ++i;
    }
    return i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x7e ? i + 1 - escPos : 0;
}

// Bytes consumed by the escape sequence at escPos, its operations appended to ops.
size_t translateEscape(std::string_view bytes, size_t escPos, std::vector<ConsoleOp>& ops) {
    if (escPos + 1 < bytes.size() && bytes[escPos + 1] == '[') {
        Csi csi = parseCsi(bytes, escPos);
        if (csi.final != 0) {
            appendCsi(csi, ops);
        }
        return csi.length;
    }
    size_t length = escapeLength(bytes, escPos);
    return length == 0 ? 1 : length;
}

bool controlOp(char c, std::vector<ConsoleOp>& ops) {
    switch (c) {
        case '\r':
            ops.push_back({ConsoleOp::CarriageReturn});
            return true;
        case '\n':
            ops.push_back({ConsoleOp::LineFeed});
            return true;
        case '\a':
            ops.push_back({ConsoleOp::Bell});
            return true;
        default:
            return false;
    }
}

// Text split only by a dropped sequence stays one write.
void appendText(std::string_view text, std::vector<ConsoleOp>& ops) {
    if (!ops.empty() && ops.back().kind == ConsoleOp::Text) {
        ops.back().text += text;
    } else {
        ops.push_back({ConsoleOp::Text, std::string(text)});
    }
}

}  // namespace

std::vector<ConsoleOp> translateVt(std::string_view bytes) {
    std::vector<ConsoleOp> ops;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == kEsc) {
            i += translateEscape(bytes, i, ops);
        } else if (controlOp(bytes[i], ops)) {
            ++i;
        } else {
            size_t end = bytes.find_first_of("\x1b\r\n\a", i);
            end = end == std::string_view::npos ? bytes.size() : end;
            appendText(bytes.substr(i, end - i), ops);
            i = end;
        }
    }
    return ops;
}

}  // namespace vorlan
