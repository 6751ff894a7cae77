#pragma once
// What a search for games reads of the registry: text values other programs wrote, never changed.
#include <memory>
#include <optional>
#include <string>

namespace tandemir {

enum class RegistryRoot { CurrentUser, LocalMachine };

class RegistryReader {
public:
    virtual ~RegistryReader() = default;
    // A plain string value (REG_SZ) as UTF-8, up to its first zero character; none where the key or
    // the value is missing or holds another type. `key` is a path below the root, with backslashes.
    virtual std::optional<std::string> readString(RegistryRoot root, const std::string& key,
                                                  const std::string& value) = 0;
};

// Windows: the registry as the user who runs the program sees it. Elsewhere there is none: every
// value is missing.
std::unique_ptr<RegistryReader> makePlatformRegistryReader();

}  // namespace tandemir
