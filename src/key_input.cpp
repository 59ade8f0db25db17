#include "key_input.h"

#include <algorithm>
#include <string>

#include "escape_sequences.h"
#include "text_encoding.h"

namespace vorlan {

namespace {

// A key the list ignores, as a decoded code; beside it a code is a key's, or kNoMoreBytes when the input
// ended within the key.
constexpr int kNoKey = -4;
constexpr int kDel = 0x7f;
constexpr int kReplacement = 0xfffd;

struct ByteSource {
    const std::function<int(int)>& read;
    int left = kMaxKeyBytes;
};

// Running out of budget looks like a timeout, so an endless sequence ends like a cut-off one.
int readNext(ByteSource& src, int timeoutMs) {
    if (src.left == 0) { return kTimedOut; }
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
    if (b == kNoMoreBytes) { return {kNoMoreBytes}; }
    return b == kTimedOut || (b >= 0x40 && b <= 0x7e) ? Step{kNoKey} : Step{kNoKey, b};
}

// After ESC [ or ESC O: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final byte 0x40-0x7E.
// Modified arrows (ESC [ 1 ; 5 A) count as arrows, as they do on Windows.
Step decodeSequence(ByteSource& src) {
    bool intermediates = false;
    for (bool first = true;; first = false) {
        int b = readNext(src, kSequenceTimeoutMs);
        if (b == kNoMoreBytes) { return {kNoMoreBytes}; }
        if (b == kTimedOut) { return {kNoKey}; }
        if (first && b == kCsiIntroducer) { return decodeLinuxFunctionKey(src); }
        if (b >= 0x40 && b <= 0x7e) { return {intermediates ? kNoKey : arrowCode(b)}; }
        if (b < 0x20 || b > 0x3f) { return {kNoKey, b}; }
        intermediates = intermediates || b < 0x30;
    }
}

// Reads the rest of the character that `lead` (0x80 or above) begins, and decodes it as text_encoding.h does:
// over-long forms and surrogates are not characters either.
Step readUtf8Char(int lead, ByteSource& src) {
    std::size_t length = utf8SequenceLength(static_cast<unsigned char>(lead));
    if (length < 2) { return {kReplacement}; }
    std::string bytes(1, static_cast<char>(lead));
    while (bytes.size() < length) {
        int b = readNext(src, kSequenceTimeoutMs);
        if (b == kNoMoreBytes) { return {kNoMoreBytes}; }
        if (b == kTimedOut) { return {kReplacement}; }
        if ((b & 0xc0) != 0x80) { return {kNoKey, b}; }
        bytes += static_cast<char>(b);
    }
    char32_t c;
    return {decodeUtf8(bytes, 0, c) == length ? static_cast<int>(c) : kReplacement};
}

// Alt sends ESC before the key. An Alt-prefixed character does nothing; a control byte or another ESC
// after it is a key of its own, as nothing here may swallow Ctrl-C or the end of input.
Step decodeEscape(ByteSource& src) {
    int b = readNext(src, kSequenceTimeoutMs);
    if (b == kNoMoreBytes) { return {kNoMoreBytes}; }
    if (b == kTimedOut) { return {kNoKey}; }
    if (b == kCsiIntroducer || b == kSs3Introducer) { return decodeSequence(src); }
    if (b >= 0x20 && b < kDel) { return {kNoKey}; }
    if (b >= 0x80) {
        Step step = readUtf8Char(b, src);
        return step.again >= 0 || step.code == kNoMoreBytes ? step : Step{kNoKey};
    }
    return {kNoKey, b};
}

Step decodeFrom(int byte, ByteSource& src) {
    if (byte == kEsc) { return decodeEscape(src); }
    if (byte == kDel) { return {kKeyBackspace}; }
    if (byte >= 0x80) { return readUtf8Char(byte, src); }
    return {byte};
}

int decodeCode(const std::function<int(int timeoutMs)>& readByte) {
    ByteSource src{readByte};
    int byte = readNext(src, kWaitForever);
    for (;;) {
        if (byte == kNoMoreBytes) { return kNoMoreBytes; }
        if (byte < 0) { return kNoKey; }
        Step step = decodeFrom(byte, src);
        if (step.again < 0) { return step.code; }
        byte = step.again;
    }
}

}  // namespace

InputEvent decodeKey(const std::function<int(int timeoutMs)>& readByte) {
    int code = decodeCode(readByte);
    if (code == kNoMoreBytes) { return {InputEvent::kInputEnded}; }
    return code == kNoKey ? InputEvent{InputEvent::kIgnoredKey} : InputEvent::press(code);
}

namespace {

constexpr unsigned short kVkLeft = 0x25;
constexpr unsigned short kVkDown = 0x28;

int recordCode(const KeyRecord& record) {
    if (record.virtualKey >= kVkLeft && record.virtualKey <= kVkDown) {
        static constexpr int kArrows[] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};
        return kArrows[record.virtualKey - kVkLeft];
    }
    // Esc does nothing, as a lone ESC does on POSIX; a character outside the BMP counts once, on its low
    // surrogate.
    if (record.ch == 0 || record.ch == kEsc || isHighSurrogate(record.ch)) { return kNoKey; }
    return record.ch;
}

}  // namespace

RecordKeys decodeKeyRecord(const KeyRecord& record) {
    int code = record.keyDown ? recordCode(record) : kNoKey;
    if (code == kNoKey) { return {{InputEvent::kIgnoredKey}}; }
    return {InputEvent::press(code), std::max(record.repeat, 1u)};
}

}  // namespace vorlan
