// UTF-16 to UTF-8 for command-line arguments and console input. Valid text must come out as the standard
// encoding; and no two inputs may give the same bytes, or a name with an unpaired surrogate would reach
// the key file of another group (as a code page's replacement character once did). The decoding here is a
// model: that it recovers every input from the bytes shows the conversion loses nothing, and the program's
// own way back, used for the environment and file names on Windows, must agree with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "text_encoding.h"
#include "utf16_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first boundary step splits the units into two texts, for the checks that compare two inputs.
    std::u16string first, second;
    bool split = false;
    for (const fuzz::Step& step : fuzz::stepsFrom(data, size)) {
        if (step.kind != fuzz::Step::kUnit) {
            split = true;
        } else {
            (split ? second : first) += step.value;
        }
    }
    std::u16string whole = first + second;
    std::string bytes = vorlan::utf8FromUtf16(whole);

    FUZZ_CHECK(bytes == fuzz::modelUtf8(whole));
    std::u16string back;
    FUZZ_CHECK(fuzz::modelUnits(bytes, back) && back == whole);
    FUZZ_CHECK(vorlan::utf16FromUtf8(bytes) == whole);
    // Valid UTF-8 exactly when there is no unpaired surrogate: the name check relies on that to refuse one.
    FUZZ_CHECK(vorlan::isValidUtf8(bytes) == !fuzz::hasLoneSurrogate(whole));

    std::string a = vorlan::utf8FromUtf16(first), b = vorlan::utf8FromUtf16(second);
    FUZZ_CHECK((a == b) == (first == second));
    bool joinsPair =
        !first.empty() && !second.empty() && fuzz::isHigh(first.back()) && fuzz::isLow(second[0]);
    FUZZ_CHECK((a + b == bytes) != joinsPair);
    return 0;
}
