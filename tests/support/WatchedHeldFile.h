#pragma once
// A side's own hold whose steps a test double sees: each is told to `before`, with the kind of call
// it is and the name it gives or takes, just before it is made.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/fs/GameFolders.h"

namespace tandemir::testing {

class WatchedHeldFile final : public HeldFile {
public:
    using Hook = std::function<void(FsOp, const Path&)>;
    WatchedHeldFile(std::unique_ptr<HeldFile> inner, Hook before) : inner_(std::move(inner)), before_(std::move(before)) {}

    const Path& path() const override { return inner_->path(); }
    std::optional<FileIdentity> identity(FsStatus* why) override { return inner_->identity(why); }
    FsStatus linkAt(const Path& newPath) override {
        before_(FsOp::Link, newPath);
        return inner_->linkAt(newPath);
    }
    bool linksTheHeldFile() const override { return inner_->linksTheHeldFile(); }
    FsStatus moveTo(const std::string& name) override {
        before_(FsOp::Rename, path());
        return inner_->moveTo(name);
    }
    FsStatus remove() override {
        before_(FsOp::Delete, path());
        return inner_->remove();
    }
    const Path& keptAside() const override { return inner_->keptAside(); }

private:
    std::unique_ptr<HeldFile> inner_;
    Hook before_;
};

}  // namespace tandemir::testing
