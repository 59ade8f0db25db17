// A line prompt's input from a Windows console, read in pieces. However the same units are split across
// reads (a surrogate pair among them), the bytes handed out must be the same: those of the text before the
// first Ctrl-Z or the first read that fails or gives nothing. After the end, nothing more is read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "utf16_model.h"
#include "win_console.h"

namespace {

// What one read returns: units, or a failure, or success with none.
struct Read {
    std::u16string units;
    bool fails = false;
};

std::string readAll(const std::vector<Read>& reads) {
    std::size_t nextRead = 0, readsAfterEnd = 0;
    bool ended = false;
    vorlan::ConsoleRead read = [&](char16_t* buffer, std::size_t capacity, std::size_t& count) {
        FUZZ_CHECK(capacity == vorlan::kConsoleReadUnits);
        if (ended) { ++readsAfterEnd; }
        if (nextRead == reads.size()) {
            ended = true;
            return false;
        }
        const Read& r = reads[nextRead++];
        FUZZ_CHECK(r.units.size() <= capacity);
        std::copy(r.units.begin(), r.units.end(), buffer);
        count = r.units.size();
        if (r.fails || r.units.empty() || r.units.find(u'\x1A') != std::u16string::npos) { ended = true; }
        return !r.fails;
    };
    vorlan::ConsoleLine line;
    std::string bytes;
    for (int byte; (byte = vorlan::nextConsoleByte(line, read)) != -1;) {
        FUZZ_CHECK(byte >= 0 && byte <= 255);
        bytes += static_cast<char>(byte);
    }
    FUZZ_CHECK(vorlan::nextConsoleByte(line, read) == -1);
    FUZZ_CHECK(readsAfterEnd == 0);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<Read> reads(1);
    std::u16string text;  // what the reads deliver before the input ends
    bool ended = false;
    for (const fuzz::Step& step : fuzz::stepsFrom(data, size)) {
        if (step.kind == fuzz::Step::kUnit) {
            if (reads.back().units.size() == vorlan::kConsoleReadUnits) { reads.emplace_back(); }
            reads.back().units += step.value;
            if (step.value == u'\x1A') { ended = true; }
            if (!ended) { text += step.value; }
            continue;
        }
        if (step.kind == fuzz::Step::kReadEnd && reads.back().units.empty()) { continue; }
        if (step.kind != fuzz::Step::kReadEnd) {
            if (!reads.back().units.empty()) { reads.emplace_back(); }
            reads.back().fails = step.kind == fuzz::Step::kFailedRead;
            ended = true;
        }
        reads.emplace_back();
    }
    if (reads.back().units.empty() && !reads.back().fails) { reads.pop_back(); }

    std::string expected = fuzz::modelUtf8(text);
    FUZZ_CHECK(readAll(reads) == expected);

    // The same text in one read, and one unit per read.
    std::vector<Read> one(1), each;
    one[0].units = text;
    for (char16_t unit : text) { each.push_back({std::u16string(1, unit)}); }
    if (text.size() <= vorlan::kConsoleReadUnits) { FUZZ_CHECK(readAll(one) == expected); }
    FUZZ_CHECK(readAll(each) == expected);
    return 0;
}
