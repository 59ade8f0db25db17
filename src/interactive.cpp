#include "interactive.h"

#include <deque>

#include "escaped_text.h"
#include "process.h"
#include "selection_list.h"
#include "terminal.h"

namespace vorlan {

Error selectGroup(const std::vector<std::string>& groups, std::string& chosen) {
    // A name made by hand may hold control characters: shown escaped, chosen as it is.
    ListModel model;
    model.items.reserve(groups.size());
    for (const std::string& group : groups) { model.items.push_back(withControlsEscaped(group)); }
    RawInput raw;
    std::deque<InputEvent> pending;  // a repeated console key stands for several
    auto readInput = [&](InputEvent& input) -> Error {
        while (pending.empty()) {
            std::vector<InputEvent> inputs;
            if (Error error = readKeyPresses(inputs)) { return error; }
            if (inputs.empty()) {
                input = {InputEvent::kIgnoredKey};
                return {};
            }
            pending.assign(inputs.begin(), inputs.end());
        }
        input = pending.front();
        pending.pop_front();
        return {};
    };
    bool held = raw.held();
    auto nextInput = [&](InputEvent& input) -> Error {
        if (!held) {
            // Nothing to choose with: draw, erase, and end as at end of input.
            input = {InputEvent::kEndOfInput};
            return {};
        }
        Error error = readInput(input);
        // The wait is over once the key that ends the list is in: the user's mode comes back at once, before
        // the closing is drawn.
        KeyAction action = !error ? keyAction(model, input) : KeyAction::kEndOfInput;
        if (action == KeyAction::kChoose || action == KeyAction::kCancel ||
            action == KeyAction::kEndOfInput) {
            raw.release();
        }
        return error;
    };
    bool reflows = reflowsOnResize(getEnv("TERM").value_or(""), getEnv("XTERM_VERSION").has_value(),
                                   getEnv("TMUX").has_value() || getEnv("STY").has_value());
    if (Error error = runList(model, nextInput, writeTerminal, terminalSize, kNativeOs, reflows, chosen)) {
        return error;
    }
    chosen = groups[model.highlight];
    return {};
}

}  // namespace vorlan
