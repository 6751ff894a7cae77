/*
 * Supplies the registry reader for a platform without a registry: every lookup answers that there
 * is no value.
 */
#include "engine/find/RegistryReader.h"

namespace tandemir {
namespace {

class NoRegistry final : public RegistryReader {
public:
    std::optional<std::string> readString(RegistryRoot, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<RegistryReader> makePlatformRegistryReader() { return std::make_unique<NoRegistry>(); }

}  // namespace tandemir
