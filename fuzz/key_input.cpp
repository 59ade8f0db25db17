// Key decoding from raw terminal bytes, and from Windows console key records. The byte stream is the
// input, except that FE followed by anything but FE is a pause long enough to time out a sequence (FE FE
// is the byte FE itself).
#include "key_input.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "text_encoding.h"

namespace {

constexpr unsigned char kPause = 0xFE;

struct Reader {
    std::string_view input;
    std::size_t pos = 0;
    bool ended = false;
    int reads = 0;            // in the current decodeKey call
    std::string delivered{};  // bytes handed out in the current call

    int operator()(int timeoutMs) {
        FUZZ_CHECK(!ended);  // the list stops at the end of input; a terminal would block on a further read
        ++reads;
        // Only the first byte of a key may be waited for without limit, so a lone ESC cannot hang the list.
        FUZZ_CHECK(timeoutMs == (reads == 1 ? vorlan::kWaitForever : vorlan::kSequenceTimeoutMs));
        for (;;) {
            if (pos == input.size()) {
                ended = true;
                return vorlan::kNoMoreBytes;
            }
            unsigned char b = static_cast<unsigned char>(input[pos++]);
            if (b == kPause) {
                if (pos < input.size() && static_cast<unsigned char>(input[pos]) == kPause) {
                    ++pos;
                } else if (timeoutMs == vorlan::kWaitForever) {
                    continue;
                } else {
                    return vorlan::kTimedOut;
                }
            }
            delivered += static_cast<char>(b);
            return b;
        }
    }
};

bool isArrow(int code) {
    return code == vorlan::kKeyLeft || code == vorlan::kKeyRight || code == vorlan::kKeyDown ||
           code == vorlan::kKeyUp;
}

// The keys that choose or end the list must never vanish inside a sequence.
bool mustSurvive(unsigned char b) {
    return b == vorlan::kKeyCtrlC || b == vorlan::kKeyCtrlD || b == '\n' || b == '\r';
}

void checkKeys(std::string_view input) {
    Reader reader{input};
    for (;;) {
        reader.reads = 0;
        reader.delivered.clear();
        vorlan::InputEvent key = vorlan::decodeKey(std::ref(reader));
        FUZZ_CHECK(reader.reads >= 1 && reader.reads <= vorlan::kMaxKeyBytes);
        // The end is reported by the call that met it; nothing but a key, an ignored one or the end comes.
        FUZZ_CHECK((key.kind == vorlan::InputEvent::kInputEnded) == reader.ended);
        if (key.kind == vorlan::InputEvent::kInputEnded) { return; }
        FUZZ_CHECK(key.kind == vorlan::InputEvent::kIgnoredKey || key.kind == vorlan::InputEvent::kKey);
        int code = key.key;
        FUZZ_CHECK(key.kind == vorlan::InputEvent::kIgnoredKey ||
                   (code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)));

        const std::string& bytes = reader.delivered;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) { FUZZ_CHECK(!mustSurvive(bytes[i])); }
        if (key.kind == vorlan::InputEvent::kIgnoredKey) {
            FUZZ_CHECK(bytes.empty() || !mustSurvive(bytes.back()));
            continue;
        }
        FUZZ_CHECK(!bytes.empty());
        unsigned char last = bytes.back();
        if (code < 0x80) {
            FUZZ_CHECK(code == last || (code == vorlan::kKeyBackspace && last == 0x7F) ||
                       (isArrow(code) && last >= 'A' && last <= 'D'));
        } else if (code != 0xFFFD) {
            std::string encoded;
            vorlan::appendUtf8(encoded, static_cast<char32_t>(code));
            FUZZ_CHECK(std::string_view(bytes).ends_with(encoded));
        }
    }
}

void checkRecords(std::string_view input) {
    constexpr std::size_t kRecordBytes = 7;
    for (std::size_t pos = 0; pos + kRecordBytes <= input.size(); pos += kRecordBytes) {
        auto at = [&](std::size_t i) { return static_cast<unsigned char>(input[pos + i]); };
        vorlan::KeyRecord record;
        record.keyDown = at(0) & 1;
        record.repeat = at(1) | (at(2) & 1) << 8;  // up to 511 keeps each run fast
        record.virtualKey = at(3);
        record.ch = static_cast<char16_t>(at(4) | at(5) << 8);
        vorlan::RecordKeys keys = vorlan::decodeKeyRecord(record);

        int expected = -1;  // no key
        if (record.virtualKey >= 0x25 && record.virtualKey <= 0x28) {
            static constexpr int kArrowCodes[] = {vorlan::kKeyLeft, vorlan::kKeyUp, vorlan::kKeyRight,
                                                  vorlan::kKeyDown};
            expected = kArrowCodes[record.virtualKey - 0x25];
        } else if (record.ch != 0 && record.ch != 0x1B && (record.ch < 0xD800 || record.ch > 0xDBFF)) {
            expected = record.ch;
        }
        if (!record.keyDown || expected < 0) {
            FUZZ_CHECK(keys.key.kind == vorlan::InputEvent::kIgnoredKey && keys.presses == 1);
        } else {
            FUZZ_CHECK(keys.key == vorlan::InputEvent::press(expected) &&
                       keys.presses == (record.repeat == 0 ? 1 : record.repeat));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    checkKeys(input);
    checkRecords(input);
    return 0;
}
