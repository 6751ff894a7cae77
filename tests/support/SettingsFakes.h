#pragma once
// The two sides of the store that are not the registry: the slots of the main window and the one
// file-system question the load asks.
#include <array>
#include <set>
#include <string>
#include <utility>

#include "engine/FileSystem.h"
#include "settings/SettingsStore.h"

namespace tandemir::settings::fakes {

inline const std::string kNotChosen = "не выбрана";

// Only folderExists matters to the store; every other operation fails.
class FoldersOnly final : public FileSystem {
public:
    explicit FoldersOnly(std::set<Path> folders) : folders_(std::move(folders)) {}
    bool folderExists(const Path& path) override { return folders_.count(path) == 1; }
    bool fileExists(const Path&) override { return false; }
    std::unique_ptr<DirListing> list(const Path&, std::string_view, FsStatus*) override { return nullptr; }
    std::optional<FileIdentity> identify(const Path&, FsStatus*) override { return std::nullopt; }
    FsStatus removeFile(const Path&) override { return failed(); }
    FsStatus clearReadOnly(const Path&, const FileIdentity&) override { return failed(); }
    FsStatus createFolder(const Path&) override { return failed(); }
    FsStatus createHardLink(const Path&, const Path&) override { return failed(); }
    FsStatus replaceFile(const Path&, const Path&) override { return failed(); }
    std::optional<std::string> fileSystemName(const Path&) override { return std::nullopt; }
    std::optional<std::uint64_t> volumeOf(const Path&) override { return std::nullopt; }

private:
    static FsStatus failed() { return FsStatus::failure(FsStatus::Kind::Other); }
    std::set<Path> folders_;
};

// The nine slots as the main window starts them: unchecked, "не выбрана".
class Slots final : public SlotsView {
public:
    Slots() { texts.fill(kNotChosen); }
    bool isChecked(int slot) const override { return checked.at(index(slot)); }
    void setChecked(int slot, bool on) override { checked.at(index(slot)) = on; }
    std::string folderText(int slot) const override { return texts.at(index(slot)); }
    void setFolderText(int slot, const std::string& text) override { texts.at(index(slot)) = text; }

    // "110000000": slot 1 first.
    std::string checkedMask() const {
        std::string mask;
        for (bool on : checked) mask += on ? '1' : '0';
        return mask;
    }

    std::array<bool, 9> checked{};
    std::array<std::string, 9> texts;

private:
    static size_t index(int slot) { return static_cast<size_t>(slot - 1); }
};

}  // namespace tandemir::settings::fakes
