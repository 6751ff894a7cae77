#include "engine/fs/WindowsNames.h"

#include <string>

namespace tandemir {

bool windowsCanHoldName(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (unsigned char c : name) {
        if (c < 0x20) return false;
        switch (c) {
            case '<': case '>': case ':': case '"': case '|': case '?': case '*': return false;
            default: break;
        }
    }
    // A device name stays one whatever follows its first dot: "con.wav", "COM1.txt".
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem == device) return false;
    }
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9') {
        return false;
    }
    return true;
}

// Asked of every name a walk lists: a plain loop, not a search per character.
bool isSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '\\' || c == '/') return false;
    }
    return true;
}

}  // namespace tandemir
