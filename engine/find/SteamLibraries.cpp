/*
 * Turns Steam's nested key-value text into a tree of entries and picks the library folders out of
 * it. The tokenizer hands out one token at a time from a single position that only moves forward.
 * The recursive reader pairs each key with the text or block after it; all levels share that
 * tokenizer, so an inner level returns with the position just past its closing brace. Damage at
 * any depth fails the whole parse, so the folder search runs over complete trees only.
 */
#include "engine/find/SteamLibraries.h"

#include <cctype>

namespace tandemir {
namespace {

enum class TokenKind { Text, Open, Close, End, Damaged };

struct Token {
    TokenKind kind;
    std::string text;
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {
        // Left in place, the mark would be read as a bare key, and the first real key would be
        // taken as its value.
        if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    }

    Token next() {
        for (;;) {
            while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
            if (at_ >= text_.size()) return {TokenKind::End, {}};
            if (text_.substr(at_, 2) == "//") {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
                continue;
            }
            // A platform condition ("[$WIN32]") belongs to the entry before it; it says nothing here.
            if (text_[at_] == '[') {
                const auto close = text_.find(']', at_);
                if (close == std::string_view::npos) return {TokenKind::Damaged, {}};
                at_ = close + 1;
                continue;
            }
            break;
        }
        const char c = text_[at_];
        if (c == '{') return ++at_, Token{TokenKind::Open, {}};
        if (c == '}') return ++at_, Token{TokenKind::Close, {}};
        if (c == '"') return quoted();
        std::string bare;
        // The first character is already known to be no space, brace or quote, so the loop takes
        // at least one and the position moves on. Comments are looked for only where a token
        // starts, so a//b is one bare token.
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != '{' &&
               text_[at_] != '}' && text_[at_] != '"')
            bare += text_[at_++];
        return {TokenKind::Text, std::move(bare)};
    }

private:
    Token quoted() {
        ++at_;
        std::string text;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return {TokenKind::Text, std::move(text)};
            // In the file, D:\\Lib and D:\Lib both give D:\Lib: the first through the escape, the
            // second through the default case. A backslash as the very last character is added as
            // plain text, and the missing quote then makes the token Damaged.
            if (c == '\\' && at_ < text_.size()) {
                const char escaped = text_[at_++];
                switch (escaped) {
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case '\\':
                    case '"': text += escaped; break;
                    // Anything else was a lone backslash, as an older Steam wrote paths.
                    default: text += '\\'; text += escaped;
                }
                continue;
            }
            text += c;
        }
        return {TokenKind::Damaged, {}};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Entries up to the end of the text (`nested` false) or up to the brace that closes their block.
bool readEntries(Tokens& tokens, std::vector<VdfEntry>& into, bool nested, int depth) {
    // Steam's files nest a few levels; a text nested far deeper is no file of Steam's.
    if (depth > 64) return false;
    for (;;) {
        Token key = tokens.next();
        // Each level has one lawful end: the end of the text at the top, a closing brace inside a
        // block. Meeting the other one means a brace is missing or extra.
        if (key.kind == TokenKind::End) return !nested;
        if (key.kind == TokenKind::Close) return nested;
        if (key.kind != TokenKind::Text) return false;
        VdfEntry entry;
        entry.key = std::move(key.text);
        Token value = tokens.next();
        if (value.kind == TokenKind::Text) {
            entry.value = std::move(value.text);
        } else if (value.kind == TokenKind::Open) {
            entry.isBlock = true;
            // The top level is depth 0, so 64 blocks inside one another are read and a 65th fails.
            if (!readEntries(tokens, entry.block, true, depth + 1)) return false;
        } else {
            return false;
        }
        into.push_back(std::move(entry));
    }
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool isNumber(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string withBackslashes(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace

std::optional<std::vector<VdfEntry>> parseVdf(std::string_view text) {
    Tokens tokens(text);
    std::vector<VdfEntry> entries;
    if (!readEntries(tokens, entries, false, 0)) return std::nullopt;
    return entries;
}

std::optional<std::vector<std::string>> steamLibraryFolders(std::string_view vdfText) {
    const auto entries = parseVdf(vdfText);
    if (!entries) return std::nullopt;
    const VdfEntry* list = nullptr;
    for (const auto& entry : *entries) {
        // There is no break, so of several such blocks the last one is used. The pointer stays
        // valid because the entries are const and live until the return.
        if (entry.isBlock && equalNoCase(entry.key, "libraryfolders")) list = &entry;
    }
    // None means there is no list at all; a list without usable folders gives an empty vector
    // instead.
    if (!list) return std::nullopt;
    std::vector<std::string> folders;
    for (const auto& entry : list->block) {
        if (!isNumber(entry.key)) continue;  // "contentstatsid", "TimeNextStatsReport"
        if (!entry.isBlock) {
            if (!entry.value.empty()) folders.push_back(withBackslashes(entry.value));
            continue;
        }
        for (const auto& field : entry.block) {
            if (!field.isBlock && equalNoCase(field.key, "path") && !field.value.empty()) {
                folders.push_back(withBackslashes(field.value));
            }
        }
    }
    return folders;
}

}  // namespace tandemir
