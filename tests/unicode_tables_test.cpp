// The program's classes of characters against the Unicode Character Database as Debian's unicode-data
// package installs it, code point by code point.
#include "unicode_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "group_name_rules.h"
#include "term_width.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {
namespace {

const std::string kDataDir = "/usr/share/unicode/";
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The data lines of a UCD file: the fields before the comment, split at ';' and trimmed.
std::vector<std::vector<std::string>> dataLines(const std::string& name, std::string* firstLine = nullptr) {
    std::ifstream in(kDataDir + name);
    EXPECT_TRUE(in) << kDataDir << name << " is missing: install Debian's unicode-data package";
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (firstLine && firstLine->empty()) { *firstLine = line; }
        line = line.substr(0, line.find('#'));
        if (line.find(';') == std::string::npos) { continue; }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ';');) {
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

// "0041" or "3400..4DBF" as its first and last code point.
CodeRange parseRange(const std::string& text) {
    std::size_t dots = text.find("..");
    char32_t first = std::stoul(text.substr(0, dots), nullptr, 16);
    return {first,
            dots == std::string::npos ? first : char32_t(std::stoul(text.substr(dots + 2), nullptr, 16))};
}

// One property value per code point; code points the file does not list get `missing`.
struct PerCodePoint {
    std::vector<std::string> values;
    explicit PerCodePoint(const std::string& missing) : values(kLastCodePoint + 1, missing) {}
    void set(CodeRange range, const std::string& value) {
        for (char32_t c = range.first; c <= range.last; ++c) { values[c] = value; }
    }
};

struct Data {
    std::string version;
    PerCodePoint eastAsianWidth{"N"}, category{"Cn"};
    std::vector<bool> drawnFormat = std::vector<bool>(kLastCodePoint + 1, false);
    std::vector<bool> pictographic = std::vector<bool>(kLastCodePoint + 1, false);
    std::vector<bool> ignorable = std::vector<bool>(kLastCodePoint + 1, false);
    std::vector<bool> jamoVowelOrFinal = std::vector<bool>(kLastCodePoint + 1, false);
};

void setAll(std::vector<bool>& flags, CodeRange range) {
    for (char32_t c = range.first; c <= range.last; ++c) { flags[c] = true; }
}

const Data& data() {
    static const Data loaded = [] {
        Data d;
        std::string header;
        for (const auto& fields : dataLines("EastAsianWidth.txt", &header)) {
            d.eastAsianWidth.set(parseRange(fields[0]), fields[1]);
        }
        // "# EastAsianWidth-15.0.0.txt"
        std::size_t dash = header.find('-');
        if (dash != std::string::npos) {
            d.version = header.substr(dash + 1, header.rfind(".txt") - dash - 1);
        }
        // Ranges of UnicodeData.txt come as a "<..., First>" line and a "<..., Last>" line.
        char32_t rangeFirst = 0;
        for (const auto& fields : dataLines("UnicodeData.txt")) {
            char32_t c = parseRange(fields[0]).first;
            if (fields[1].ends_with(", First>")) { rangeFirst = c; }
            d.category.set({fields[1].ends_with(", Last>") ? rangeFirst : c, c}, fields[2]);
        }
        for (const auto& fields : dataLines("PropList.txt")) {
            if (fields[1] == "Prepended_Concatenation_Mark") { setAll(d.drawnFormat, parseRange(fields[0])); }
        }
        for (const auto& fields : dataLines("emoji/emoji-data.txt")) {
            if (fields[1] == "Extended_Pictographic") { setAll(d.pictographic, parseRange(fields[0])); }
        }
        for (const auto& fields : dataLines("DerivedCoreProperties.txt")) {
            if (fields[1] == "Default_Ignorable_Code_Point") { setAll(d.ignorable, parseRange(fields[0])); }
        }
        for (const auto& fields : dataLines("HangulSyllableType.txt")) {
            if (fields[1] == "V" || fields[1] == "T") { setAll(d.jamoVowelOrFinal, parseRange(fields[0])); }
        }
        return d;
    }();
    return loaded;
}

std::string utf8(char32_t c) {
    std::string s;
    appendUtf8(s, c);
    return s;
}

TEST(UnicodeTables, TheTablesAreMadeFromTheInstalledVersion) {
    EXPECT_EQ(data().version, kUnicodeVersion) << "run scripts/gen_unicode_tables.sh and commit the result";
}

// Wide from Unicode 16.0 on: the Yijing hexagrams.
constexpr CodeRange kWiderLater[] = {{0x4DC0, 0x4DFF}};

// What a terminal may give a character, counted generously: wide by its East Asian width, ambiguous ones
// included (a CJK code page, font or terminal setting draws them wide) but for combining marks, which stay
// on the character before them; wide as newer data or terminals make it; no column for marks and format
// characters except those a terminal may draw; one otherwise.
std::size_t expectedWidth(char32_t c) {
    const std::string& width = data().eastAsianWidth.values[c];
    const std::string& category = data().category.values[c];
    if (width == "W" || width == "F") { return 2; }
    bool combining = category == "Mn" || category == "Me";
    if (width == "A" && !combining) { return 2; }
    if (category == "Cn" && data().pictographic[c]) {
        return 2;  // reserved for emoji, which are wide
    }
    if (inRanges(kWiderLater, c)) { return 2; }
    bool mark = combining || category == "Cf";
    // The soft hyphen is often shown; a character before U+FE0F may be drawn as a two-column emoji.
    if (mark && c != 0xAD && c != 0xFE0F && !data().drawnFormat[c]) { return 0; }
    return 1;
}

// Ambiguous ones that glibc's wcwidth draws two columns wide all the same.
constexpr CodeRange kGlibcWide[] = {{0x3248, 0x324F}};

// The fewest columns a terminal may give a character: ambiguous ones one, as a UTF-8 locale draws them,
// but those glibc draws wide, and so do code points reserved for emoji (narrow where the data is older);
// none for what may join the character before it (combining marks, U+FE0F, Hangul vowel and final jamo);
// otherwise as counted generously.
std::size_t expectedNarrowest(char32_t c) {
    const std::string& width = data().eastAsianWidth.values[c];
    const std::string& category = data().category.values[c];
    if (category == "Mn" || category == "Me" || c == 0xFE0F || data().jamoVowelOrFinal[c]) { return 0; }
    if (width == "W" || width == "F" || inRanges(kWiderLater, c) || inRanges(kGlibcWide, c)) {
        return expectedWidth(c);
    }
    return std::min<std::size_t>(expectedWidth(c), 1);
}

TEST(UnicodeTables, EveryCodePointTakesTheColumnsTheDataGivesIt) {
    std::map<std::string, int> wrong;  // by East Asian width and category, so that a failure reads short
    for (char32_t c = 0x20; c <= kLastCodePoint; ++c) {
        if (c == 0x7F || isSurrogate(c)) {
            continue;  // DEL and surrogates are no text of a line
        }
        std::size_t want = expectedWidth(c);
        // A Windows console draws every character in at least one cell, one for each UTF-16 unit.
        std::size_t units = c > 0xFFFF ? 2 : 1;
        if (displayWidth(utf8(c), Os::kWindows) != std::max(want, units)) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << " on Windows";
        }
        std::size_t narrowest = expectedNarrowest(c);
        if (narrowestDisplayWidth(utf8(c), Os::kWindows) != std::max(narrowest, units) ||
            narrowestDisplayWidth(utf8(c), Os::kPosix) != narrowest) {
            ++wrong["narrowest"];
            if (wrong["narrowest"] <= 3) {
                ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c)
                              << " at its narrowest: " << narrowestDisplayWidth(utf8(c), Os::kPosix)
                              << " columns, not " << narrowest;
            }
        }
        std::size_t got = displayWidth(utf8(c), Os::kPosix);
        if (got == want) { continue; }
        std::string kind = data().eastAsianWidth.values[c] + "/" + data().category.values[c];
        if (++wrong[kind] <= 3) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << " " << kind << ": " << got
                          << " columns, not " << want;
        }
    }
    for (const auto& [kind, count] : wrong) { ADD_FAILURE() << count << " code points of " << kind; }
}

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

TEST(UnicodeTables, ControlFormatAndIgnorableCharactersAreInvisibleAndNothingElse) {
    int wrong = 0;
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (isSurrogate(c)) { continue; }
        bool want = isControlCharacter(c) || data().category.values[c] == "Cf" || data().ignorable[c];
        std::string text = "k";
        appendUtf8(text, c);
        if (hasControlFormatIgnorableOrStrayByte(text + "k") != want && ++wrong <= 5) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << " "
                          << data().category.values[c];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A new name with a control or a default-ignorable character would act on the terminal or look like
// another group's name; an existing group's name stays usable whatever it holds.
TEST(UnicodeTables, NewNamesRefuseControlAndIgnorableCharactersAndNothingElse) {
    int wrong = 0;
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (isSurrogate(c) || c == 0 ||
            std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos) {
            continue;  // refused for what they do to a path
        }
        std::string name = "a";
        appendUtf8(name, c);
        name += "b";
        bool refused = isControlCharacter(c) || data().ignorable[c];
        for (Os os : {Os::kPosix, Os::kWindows}) {
            bool existing = os == Os::kPosix || c >= 0x20;  // Windows file names hold no C0 control
            if (((newGroupNameRefusal(os, name) == NameRefusal::kNone) == refused ||
                 isValidGroupName(os, name) != existing) &&
                ++wrong <= 5) {
                ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << " "
                              << (os == Os::kPosix ? "POSIX" : "Windows");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vorlan
