#include "interactive.h"

#include "escaped_text.h"
#include "process.h"
#include "selection_list.h"
#include "terminal.h"

namespace vorlan {

Error selectGroup(const std::vector<std::string>& groups, std::string& chosen) {
    // A name made by hand may hold control characters: shown escaped, chosen as it is.
    ListModel model{.items = groups, .shownAs = withControlsEscaped};
    RawInput raw;
    bool held = raw.held();
    auto nextInput = [&](InputEvent& input) -> Error {
        if (!held) {
            // Nothing to choose with: draw, erase, and end as at end of input.
            input = {InputEvent::kInputEnded};
            return {};
        }
        return readKeyPress(input);
    };
    bool reflows = reflowsOnResize(getEnv("TERM").value_or(""), getEnv("XTERM_VERSION").has_value(),
                                   getEnv("TMUX").has_value() || getEnv("STY").has_value());
    // The user's mode comes back as soon as the list is to end, before the closing is drawn.
    auto releaseTerminal = [&] { raw.release(); };
    if (Error error = runList(model, nextInput, releaseTerminal, writeTerminal, terminalSize, kNativeOs,
                              reflows, chosen)) {
        return error;
    }
    chosen = groups[model.highlight];
    return {};
}

}  // namespace vorlan
