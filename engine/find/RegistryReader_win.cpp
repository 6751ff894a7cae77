/*
 * Looks up one text value in the Windows registry: it opens the key under the chosen root, reads
 * the value through that handle and converts the wide result back to a narrow string.
 */
#include <windows.h>

#include "engine/find/RegistryReader.h"
#include "base/RegistryText_win.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {
namespace {

class WinRegistryReader final : public RegistryReader {
public:
    std::optional<std::string> readString(RegistryRoot root, const std::string& key, const std::string& value) override {
        UniqueRegKey opened;
        // Read access only, and the view of this process: Steam writes its user key unredirected.
        if (::RegOpenKeyExW(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                            widen(key).c_str(), 0, KEY_QUERY_VALUE, opened.put()) != ERROR_SUCCESS)
            return std::nullopt;
        const auto text = readRegistryString(opened.get(), widen(value));
        // A value that could not be read and a key that would not open both come back as none; the
        // caller cannot tell them apart.
        if (!text) return std::nullopt;
        return narrow(*text);
    }
};

}  // namespace

std::unique_ptr<RegistryReader> makePlatformRegistryReader() { return std::make_unique<WinRegistryReader>(); }

}  // namespace tandemir
