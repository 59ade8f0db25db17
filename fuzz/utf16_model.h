// Shared by the UTF-16 fuzz targets: units drawn from classes (so that surrogates, Ctrl-Z and read
// boundaries are common rather than one chance in thousands), and a conversion to UTF-8 and back written
// afresh from the encoding's definition, to compare the code under test with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

constexpr bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// One step of a fuzzed UTF-16 stream: a unit, or (for a reader) the end of one read.
struct Step {
    enum Kind { kUnit, kReadEnd, kEmptyRead, kFailedRead } kind = kUnit;
    char16_t value = 0;
};

// Two input bytes per step: the low three bits of the first choose the class, the other 13 bits the value.
inline std::vector<Step> stepsFrom(const std::uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        unsigned v = (static_cast<unsigned>(data[i] >> 3) << 8) | data[i + 1];
        switch (data[i] & 7) {
            case 0:
                steps.push_back({Step::kUnit, static_cast<char16_t>(v & 0x7F)});
                break;
            case 1:
                steps.push_back({Step::kUnit, static_cast<char16_t>(0xD800 + (v & 0x3FF))});
                break;
            case 2:
                steps.push_back({Step::kUnit, static_cast<char16_t>(0xDC00 + (v & 0x3FF))});
                break;
            case 3:
                steps.push_back({Step::kUnit, static_cast<char16_t>(0x80 + v % 0x780)});
                break;
            case 4:
                steps.push_back({Step::kUnit, static_cast<char16_t>(0x800 + (v * 7u) % (0xD800 - 0x800))});
                break;
            case 5:
                steps.push_back({Step::kUnit, static_cast<char16_t>(0xE000 + v % 0x2000)});
                break;
            case 6:
                steps.push_back({Step::kUnit, u'\x1A'});
                break;
            default:
                steps.push_back({v % 16 == 0   ? Step::kFailedRead
                                 : v % 16 == 1 ? Step::kEmptyRead
                                               : Step::kReadEnd});
                break;
        }
    }
    return steps;
}

inline void appendModelUtf8(std::string& out, char32_t c) {
    auto byte = [&](unsigned b) { out += static_cast<char>(b); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// A pair becomes its character; a surrogate without its partner the three bytes of its own value.
inline std::string modelUtf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1])) {
            appendModelUtf8(out, 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendModelUtf8(out, units[i]);
        }
    }
    return out;
}

// The inverse of modelUtf8: false for bytes it never gives (over-long forms, values above U+10FFFF, stray
// continuation bytes, and a high surrogate's three bytes directly before a low one's, which would be a pair).
inline bool modelUnits(std::string_view bytes, std::u16string& units) {
    units.clear();
    bool afterLoneHigh = false;
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t n = b0 < 0x80             ? 1
                        : (b0 & 0xE0) == 0xC0 ? 2
                        : (b0 & 0xF0) == 0xE0 ? 3
                        : (b0 & 0xF8) == 0xF0 ? 4
                                              : 0;
        if (n == 0 || i + n > bytes.size()) { return false; }
        char32_t c = n == 1 ? b0 : b0 & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            unsigned b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) { return false; }
            c = (c << 6) | (b & 0x3F);
        }
        static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLowest[n] || c > 0x10FFFF) { return false; }
        if (afterLoneHigh && c >= 0xDC00 && c <= 0xDFFF) { return false; }
        afterLoneHigh = c >= 0xD800 && c <= 0xDBFF;
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += n;
    }
    return true;
}

inline bool hasLoneSurrogate(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1])) {
            ++i;
        } else if (isHigh(units[i]) || isLow(units[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace fuzz
