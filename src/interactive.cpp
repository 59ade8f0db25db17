#include "interactive.h"

#include <deque>

#include "process.h"
#include "selection_list.h"
#include "terminal.h"

namespace vorlan {

Error selectGroup(const std::vector<std::string>& groups, std::string& chosen) {
    ListModel model{groups};
    bool raw = enterRawInput();
    std::deque<int> pending;  // a repeated console key stands for several
    auto readCode = [&](int& code) -> Error {
        while (pending.empty()) {
            std::vector<int> codes;
            if (Error error = readKeyPresses(codes)) { return error; }
            if (codes.empty()) {
                code = kNoKey;
                return {};
            }
            pending.assign(codes.begin(), codes.end());
        }
        code = pending.front();
        pending.pop_front();
        return {};
    };
    auto nextKey = [&](int& code) -> Error {
        if (!raw) {
            code = kEndOfInput;  // nothing to choose with: draw, erase, and end as at end of input
            return {};
        }
        Error error = readCode(code);
        // The wait is over once the key that ends the list is in: the user's mode comes back at once, and
        // again below after the closing is drawn.
        KeyAction action = !error ? keyAction(model, code) : KeyAction::kEndOfInput;
        if (action == KeyAction::kChoose || action == KeyAction::kCancel ||
            action == KeyAction::kEndOfInput) {
            leaveRawInput();
        }
        return error;
    };
    bool reflows = reflowsOnResize(getEnv("TERM").value_or(""), getEnv("XTERM_VERSION").has_value(),
                                   getEnv("TMUX").has_value() || getEnv("STY").has_value());
    Error error = runList(model, nextKey, writeTerminal, terminalColumns, kNativeOs, reflows, chosen);
    if (raw) { leaveRawInput(); }
    return error;
}

}  // namespace vorlan
