#pragma once
// A person's folders whose game folders, once a run opens them, are wrapped by a test double that
// fails or watches the run's calls: the only way a double can stand between a run and its folders.
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "engine/fs/GameFolders.h"
#include "engine/fs/PassThroughFileSystem.h"

namespace tandemir::testing {

class WrappedGames final : public PassThroughFileSystem {
public:
    using Wrap = std::function<std::unique_ptr<GameFolders>(std::unique_ptr<GameFolders>)>;
    WrappedGames(FileSystem& inner, Wrap wrap) : PassThroughFileSystem(inner), wrap_(std::move(wrap)) {}

    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        return wrap_(PassThroughFileSystem::openGameFolders(roots));
    }

private:
    Wrap wrap_;
};

// Wraps every opening in a `Double`, made from what it wraps and `args`.
template <class Double, class... Args>
WrappedGames wrapEach(FileSystem& inner, Args&... args) {
    return WrappedGames(inner, [&args...](std::unique_ptr<GameFolders> games) -> std::unique_ptr<GameFolders> {
        return std::make_unique<Double>(std::move(games), args...);
    });
}

}  // namespace tandemir::testing
