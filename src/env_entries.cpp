#include "env_entries.h"

#include <algorithm>
#include <utility>

#include "text.h"

namespace vorlan {
namespace {

// envName without a copy: each launch runs it for every variable it inherits.
std::string_view nameOf(Os os, std::string_view entry) {
    std::size_t from = os == Os::kWindows && !entry.empty() && entry[0] == '=' ? 1 : 0;
    return entry.substr(0, entry.find('=', from));
}

}  // namespace

std::string envName(Os os, std::string_view entry) {
    return std::string(nameOf(os, entry));
}

bool isEnvEntryOf(Os os, std::string_view entry, std::string_view name) {
    std::string_view own = nameOf(os, entry);
    if (own.size() == entry.size()) { return false; }  // no "="
    return os == Os::kWindows ? asciiLower(own) == asciiLower(name) : own == name;
}

Error normalizeEnv(Os os, std::vector<std::string>& env, const std::string& systemRoot) {
    for (const std::string& entry : env) {
        if (entry.find('\0') != std::string::npos) { return "environment variable contains NUL"; }
    }
    // The names are views into the entries (on Windows into their lowered copies, reserved so that none
    // moves), sorted with their positions in one array: the last position of each name is the one kept.
    // No entry moves until all are known.
    std::vector<std::string> lowered;
    if (os == Os::kWindows) { lowered.reserve(env.size()); }
    std::vector<std::pair<std::string_view, std::size_t>> names;
    names.reserve(env.size());
    for (std::size_t i = 0; i < env.size(); ++i) {
        std::string_view name = nameOf(os, env[i]);
        if (os == Os::kWindows) { name = lowered.emplace_back(asciiLower(name)); }
        names.emplace_back(name, i);
    }
    std::sort(names.begin(), names.end());
    std::vector<bool> keep(env.size());
    bool addSystemRoot = os == Os::kWindows;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n + 1 == names.size() || names[n + 1].first != names[n].first) { keep[names[n].second] = true; }
        if (names[n].first == "systemroot") { addSystemRoot = false; }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < env.size(); ++i) {
        if (!keep[i]) { continue; }
        if (kept != i) { env[kept] = std::move(env[i]); }
        ++kept;
    }
    env.resize(kept);
    if (addSystemRoot) { env.push_back("SYSTEMROOT=" + systemRoot); }
    return {};
}

}  // namespace vorlan
