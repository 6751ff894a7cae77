// One table of what the primitives answer, run against every side the engine acts through: the
// memory sides, the platform's real one (POSIX on ext4 natively, on ntfs-3g in the NTFS volume
// script, Win32 under Wine) and the dry run's preview over each. Every side must answer alike; where
// a volume's nature decides (letter case, exchanging two names), the table says what each answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/fs/PreviewFileSystem.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

using Kind = FsStatus::Kind;

// These words are what the table's expected answers are spelled with, so changing one means
// changing the cases that use it. The switch has no default, which lets a compiler warn when a
// kind is added without a word; a value outside the enumeration gives "?".
std::string kindText(Kind kind) {
    switch (kind) {
        case Kind::Ok: return "Ok";
        case Kind::NotFound: return "NotFound";
        case Kind::AlreadyExists: return "AlreadyExists";
        case Kind::AccessDenied: return "AccessDenied";
        case Kind::NotSameDevice: return "NotSameDevice";
        case Kind::NotSupported: return "NotSupported";
        case Kind::TooManyLinks: return "TooManyLinks";
        case Kind::Other: return "Other";
        case Kind::InUse: return "InUse";
    }
    return "?";
}

struct Side {
    Backend backend;
    bool preview;
};
std::string sideName(const Side& side) {
    // Serves both as the test's name in the suite and as the parameter's text in a failure
    // message. GoogleTest needs each name in a suite to be unique, and the prefix keeps a backend
    // apart from the preview over it.
    return std::string(side.preview ? "PreviewOf" : "") + backendName(side.backend);
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Side`; otherwise a failure would show the parameter as raw bytes.
void PrintTo(const Side& side, std::ostream* out) { *out << sideName(side); }

// The game folders of one tree as the case acts on them: the side itself, or a preview of it.
struct Opened {
    // Makes only the tree. The caller then adds the files and calls open(), in that order, so that
    // the game folders are opened on a tree already filled.
    explicit Opened(const Side& side) : tree(Tree::make(side.backend)) {}
    void open(bool preview) {
        games = tree->look();
        if (preview) previewed = std::make_unique<PreviewFileSystem>(*games);
    }
    // Needs open() first: until then both pointers are null and there is nothing to refer to. Once
    // a preview exists every act goes to it and not to the folders beneath.
    GameFolders& acted() { return previewed ? *previewed : *games; }
    Path at(const std::string& relative) const { return tree->at(relative); }
    // Contents read through the side acted on, as a run's content check reads them.
    std::string read(const std::string& relative) {
        // A file that cannot be opened yields its reason in angle brackets, such as "<NotFound>",
        // in the place of its contents. The failure then shows up as a differing row instead of
        // stopping the test.
        FsStatus why;
        auto reader = acted().openForReading(at(relative), &why);
        if (!reader) return "<" + kindText(why.kind) + ">";
        std::string contents;
        // The small buffer is filled again and again until a read fails or gives no bytes, so
        // contents longer than 256 bytes are gathered whole.
        char buffer[256];
        std::size_t got = 0;
        while (reader->read(buffer, got).ok() && got > 0) contents.append(buffer, got);
        return contents;
    }
    std::vector<std::string> rows() {
        // Both the names and the contents come through the side acted on. For a preview the rows
        // therefore show the tree as the preview tells it, not the one underneath it.
        return snapshotThrough(acted(), at(""), [this](const std::string& relative) { return read(relative); });
    }

    // Members are destroyed in reverse order: the preview, then the folders it refers to, then the
    // tree those were opened from. Keep the declarations in this order.
    std::unique_ptr<Tree> tree;
    std::unique_ptr<GameFolders> games;
    std::unique_ptr<PreviewFileSystem> previewed;  // goes before `games`
};

// What a side is, as far as the table depends on it.
struct Nature {
    bool caseBlind = false;  // "A" and "a" are one name
    bool exchanges = false;  // two names change places in one step
};

using At = std::function<Path(const std::string&)>;
using Act = std::function<std::string(GameFolders&, const At&)>;

std::string answer(const FsStatus& status) { return kindText(status.kind); }
std::string answer(const std::optional<FileIdentity>& id, const FsStatus& why) {
    // `why` counts only when there is no identity. The link test comes before the folder test, so
    // an identity carrying both marks is told as "link". A read-only file of three bytes with one
    // name reads "file 3 bytes, 1 names, read-only"; the plural is fixed and the table relies on
    // it.
    if (!id) return kindText(why.kind);
    if (id->isLink) return "link";
    if (id->isDirectory) return "folder";
    return "file " + std::to_string(id->size) + " bytes, " + std::to_string(id->linkCount) + " names" +
           (id->readOnly ? ", read-only" : "");
}
std::string identified(GameFolders& games, const Path& path) {
    FsStatus why;
    const auto id = games.identify(path, &why);
    return answer(id, why);
}
std::string listed(GameFolders& games, const Path& folder, std::string_view mask) {
    FsStatus why;
    auto listing = games.list(folder, mask, &why);
    // The reason is left out of the answer, so a missing folder and a mask without matches both
    // read "no listing". An empty folder asked for "*.*" is different: it opens, and gives
    // "listed:" with no names after it.
    if (!listing) return "no listing";
    std::vector<std::string> names;
    DirEntry entry;
    while (listing->next(entry)) names.push_back(entry.name + (entry.isDirectory ? "\\" : ""));
    // The order in which a listing hands out its names is not part of what the table fixes, so
    // they are sorted before comparing. The sort is by character code, which puts "A.WAD" before
    // "b.wad".
    std::sort(names.begin(), names.end());
    std::string text = "listed:";
    for (const auto& name : names) text += " " + name;
    return text;
}

// Answers in the order they were asked: each `<<` asks after the one before it.
struct Answers {
    std::string text;
    // Since C++17 the left operand of `<<` is evaluated before the right one, for overloaded
    // operators too. A chain of calls that change the tree therefore runs from left to right; as
    // arguments of one function call they would have no fixed order.
    Answers& operator<<(const std::string& next) {
        text += (text.empty() ? "" : " ") + next;
        return *this;
    }
};

struct Expect {
    std::string answer;
    std::vector<std::string> rows;  // the whole tree afterwards, as the side acted on shows it
};
// The cases fill this by position. One that needs only a later field must pass std::nullopt for
// the optional ones before it, as the exchange case does for `whereCaseBlind`.
struct Case {
    const char* name;
    std::vector<FileSpec> tree;
    Act act;
    Expect expect;
    std::optional<Expect> whereCaseBlind = std::nullopt;   // where letter case does not count
    std::optional<Expect> whereNoExchange = std::nullopt;  // where the volume cannot exchange two names
    bool needsLinks = false;                               // the tree holds a symbolic link
};

// In a tree's specs a name ending in a backslash is a folder, contents starting with "@" make a
// further name of the file given, ">" makes a symbolic link, and a third value of true marks the
// file read-only.
const std::vector<FileSpec> kTwoFiles = {{"m\\a.wad", "aaa"}, {"m\\b.wad", "bb"}};
// A file's row is its name, its contents and a mark: "." when the file has no other name in the
// tree, or a letter shared by all its names. "|ro" follows for a read-only file, and a folder's
// row is just its name with a backslash.
const std::vector<std::string> kTwoFilesRows = {"m\\", "m\\a.wad|aaa|.", "m\\b.wad|bb|."};

std::vector<Case> cases() {
    return {
        // ---- Listings
        {"a listing of every name opens on an empty folder",
         {{"e\\", ""}},
         [](GameFolders& g, const At& at) { return listed(g, at("e"), "*.*"); },
         {"listed:", {"e\\"}}},
        {"a mask matches endings whatever their letter case, and nothing else",
         {{"m\\A.WAD", "1"}, {"m\\b.wad", "2"}, {"m\\c.txt", "3"}, {"m\\d.wad\\", ""}},
         [](GameFolders& g, const At& at) { return listed(g, at("m"), "*.wad"); },
         {"listed: A.WAD b.wad d.wad\\", {"m\\", "m\\A.WAD|1|.", "m\\b.wad|2|.", "m\\c.txt|3|.", "m\\d.wad\\"}}},
        {"a mask that matches nothing opens no listing",
         {{"m\\a.txt", "1"}},
         [](GameFolders& g, const At& at) { return listed(g, at("m"), "*.wad"); },
         {"no listing", {"m\\", "m\\a.txt|1|."}}},
        {"a missing folder has no listing",
         {{"m\\", ""}},
         [](GameFolders& g, const At& at) { return listed(g, at("m\\gone"), "*.*"); },
         {"no listing", {"m\\"}}},

        // ---- Asking a name
        {"a missing name, and a name under a missing folder, are not found",
         {{"m\\", ""}},
         [](GameFolders& g, const At& at) {
             return (Answers() << identified(g, at("m\\gone.wad")) << identified(g, at("m\\gone\\a.wad"))).text;
         },
         {"NotFound NotFound", {"m\\"}}},
        {"every name of a file tells the same file and how many names it has",
         {{"m\\a.wad", "aaa"}, {"n\\a.wad", "@m\\a.wad"}},
         [](GameFolders& g, const At& at) {
             const auto one = g.identify(at("m\\a.wad"));
             const auto two = g.identify(at("n\\a.wad"));
             // Both identities must be there before they are compared; if either name is not
             // found, the answer falls to "two files" and the case fails without reading an empty
             // optional.
             const bool same = one && two && one->sameFileAs(*two);
             return identified(g, at("n\\a.wad")) + (same ? ", one file" : ", two files");
         },
         {"file 3 bytes, 2 names, one file", {"m\\", "m\\a.wad|aaa|A", "n\\", "n\\a.wad|aaa|A"}}},
        {"a symbolic link is told as a link, never followed",
         {{"m\\a.wad", "aaa"}, {"m\\l.wad", ">a.wad"}},
         [](GameFolders& g, const At& at) { return identified(g, at("m\\l.wad")); },
         {"link", {"m\\", "m\\a.wad|aaa|.", "m\\l.wad|link"}},
         std::nullopt,
         std::nullopt,
         true},

        // ---- Folders
        {"a folder is made one level at a time and never over a name",
         {{"m\\a.wad", "aaa"}},
         [](GameFolders& g, const At& at) {
             // The four asks are a new folder, the same folder again, a name a file holds, and a
             // folder whose parent is missing. The last must not make "m\x" on the way, which is
             // why the expected rows have no trace of it.
             return (Answers() << answer(g.createFolder(at("m\\new"))) << answer(g.createFolder(at("m\\new")))
                               << answer(g.createFolder(at("m\\a.wad"))) << answer(g.createFolder(at("m\\x\\y"))))
                 .text;
         },
         {"Ok AlreadyExists AlreadyExists NotFound", {"m\\", "m\\a.wad|aaa|.", "m\\new\\"}}},

        // ---- Further names
        {"a further name of a file",
         kTwoFiles,
         [](GameFolders& g, const At& at) {
             return (Answers() << answer(g.createHardLink(at("m\\c.wad"), at("m\\a.wad"))) << identified(g, at("m\\a.wad")))
                 .text;
         },
         {"Ok file 3 bytes, 2 names", {"m\\", "m\\a.wad|aaa|A", "m\\b.wad|bb|.", "m\\c.wad|aaa|A"}}},
        {"a further name never goes over a name, and needs its file",
         kTwoFiles,
         [](GameFolders& g, const At& at) {
             return (Answers() << answer(g.createHardLink(at("m\\b.wad"), at("m\\a.wad")))
                               << answer(g.createHardLink(at("m\\c.wad"), at("m\\gone.wad")))
                               << answer(g.createHardLink(at("m\\gone\\c.wad"), at("m\\a.wad"))))
                 .text;
         },
         {"AlreadyExists NotFound NotFound", kTwoFilesRows}},
        {"a further name that differs from a name only in letter case",
         kTwoFiles,
         [](GameFolders& g, const At& at) { return answer(g.createHardLink(at("m\\A.WAD"), at("m\\b.wad"))); },
         {"Ok", {"m\\", "m\\A.WAD|bb|A", "m\\a.wad|aaa|.", "m\\b.wad|bb|A"}},
         Expect{"AlreadyExists", kTwoFilesRows}},

        // ---- Renames
        {"a rename moves the name and never goes over another",
         kTwoFiles,
         [](GameFolders& g, const At& at) {
             // The three refusals come first and must leave "a.wad" where it was, or the last
             // rename would have nothing to move. In the end "c.wad" holds "aaa" and "b.wad" still
             // holds "bb".
             return (Answers() << answer(g.renameFile(at("m\\a.wad"), at("m\\b.wad")))
                               << answer(g.renameFile(at("m\\gone.wad"), at("m\\c.wad")))
                               << answer(g.renameFile(at("m\\a.wad"), at("m\\gone\\a.wad")))
                               << answer(g.renameFile(at("m\\a.wad"), at("m\\c.wad"))))
                 .text;
         },
         {"AlreadyExists NotFound NotFound Ok", {"m\\", "m\\b.wad|bb|.", "m\\c.wad|aaa|."}}},
        {"a read-only file can be renamed, and keeps its mark",
         {{"m\\a.wad", "aaa", true}},
         [](GameFolders& g, const At& at) {
             return (Answers() << answer(g.renameFile(at("m\\a.wad"), at("m\\c.wad"))) << identified(g, at("m\\c.wad")))
                 .text;
         },
         {"Ok file 3 bytes, 1 names, read-only", {"m\\", "m\\c.wad|aaa|.|ro"}}},

        // ---- Exchanges
        {"two names change places in one step, or nothing changes",
         {{"m\\a.wad", "aaa"}, {"m\\b.wad", "bb"}, {"m\\c.wad", "@m\\b.wad"}},
         [](GameFolders& g, const At& at) { return answer(g.exchange(at("m\\a.wad"), at("m\\b.wad"))); },
         {"Ok", {"m\\", "m\\a.wad|bb|A", "m\\b.wad|aaa|.", "m\\c.wad|bb|A"}},
         std::nullopt,
         Expect{"NotSupported", {"m\\", "m\\a.wad|aaa|.", "m\\b.wad|bb|A", "m\\c.wad|bb|A"}}},

        // ---- Removals and the read-only mark
        {"a name goes and the file stays under its other names",
         {{"m\\a.wad", "aaa"}, {"m\\b.wad", "@m\\a.wad"}},
         [](GameFolders& g, const At& at) {
             return (Answers() << answer(g.removeFile(at("m\\a.wad"))) << answer(g.removeFile(at("m\\a.wad")))
                               << identified(g, at("m\\b.wad")))
                 .text;
         },
         {"Ok NotFound file 3 bytes, 1 names", {"m\\", "m\\b.wad|aaa|."}}},
        {"a read-only name goes only once its mark is cleared",
         {{"m\\a.wad", "aaa", true}},
         [](GameFolders& g, const At& at) {
             Answers answers;
             answers << answer(g.removeFile(at("m\\a.wad")));
             const auto id = g.identify(at("m\\a.wad"));
             // Reached without an identity only if the refused removal took the file after all;
             // returning here keeps the next line from using an empty optional.
             if (!id) return (answers << "gone").text;
             answers << answer(g.setReadOnly(at("m\\a.wad"), *id, false)) << identified(g, at("m\\a.wad"));
             return (answers << answer(g.removeFile(at("m\\a.wad")))).text;
         },
         {"AccessDenied Ok file 3 bytes, 1 names Ok", {"m\\"}}},
        {"a mark set is seen by every name of the file",
         {{"m\\a.wad", "aaa"}, {"m\\b.wad", "@m\\a.wad"}},
         [](GameFolders& g, const At& at) {
             const auto id = g.identify(at("m\\a.wad"));
             if (!id) return std::string("not found");
             // The rename at the end goes from one name of the file to another name of the same
             // file. POSIX rename() reports success there and does nothing, but every side has to
             // answer AlreadyExists and keep both names.
             return (Answers() << answer(g.setReadOnly(at("m\\a.wad"), *id, true)) << identified(g, at("m\\b.wad"))
                               << answer(g.renameFile(at("m\\a.wad"), at("m\\b.wad"))))
                 .text;
         },
         {"Ok file 3 bytes, 2 names, read-only AlreadyExists", {"m\\", "m\\a.wad|aaa|A|ro", "m\\b.wad|aaa|A|ro"}}},

        // ---- A held file
        {"a held file takes a further name, moves and goes by its hold",
         {{"m\\a.wad", "aaa"}, {"m\\b.wad", "bb"}},
         [](GameFolders& g, const At& at) {
             FsStatus why;
             auto held = g.hold(at("m\\a.wad"), &why);
             if (!held) return kindText(why.kind);
             Answers answers;
             // The hold takes bare names, which land in the held file's own folder. "b.wad" is
             // taken, so linking and moving there are refused; "c.wad" becomes a second name, and
             // the move turns "a.wad" into "d.wad".
             answers << answer(held->linkAs("b.wad")) << answer(held->linkAs("c.wad")) << answer(held->moveTo("b.wad"))
                     << answer(held->moveTo("d.wad"));
             // Asked after the move, so it shows that the hold follows the file: two names,
             // "c.wad" and "d.wad". The first removal then takes "d.wad", the second finds
             // nothing, and "c.wad" keeps the contents as the only name.
             const auto now = held->identity(&why);
             return (answers << answer(now, why) << answer(held->remove()) << answer(held->remove())).text;
         },
         {"AlreadyExists Ok AlreadyExists Ok file 3 bytes, 2 names Ok NotFound",
          {"m\\", "m\\b.wad|bb|.", "m\\c.wad|aaa|."}}},
        {"a missing file cannot be held",
         {{"m\\", ""}},
         [](GameFolders& g, const At& at) {
             FsStatus why;
             return g.hold(at("m\\gone.wad"), &why) ? std::string("held") : kindText(why.kind);
         },
         {"NotFound", {"m\\"}}},

        // ---- New files and reading
        {"a new file never takes a name that is there",
         {{"m\\a.wad", "aaa"}},
         [](GameFolders& g, const At& at) {
             FsStatus why;
             const bool over = g.createNewFile(at("m\\a.wad"), &why) != nullptr;
             // Asking the old file again shows that the refused creation did not empty it: it
             // still has its 3 bytes.
             return (Answers() << (over ? std::string("made") : kindText(why.kind)) << identified(g, at("m\\a.wad"))).text;
         },
         {"AlreadyExists file 3 bytes, 1 names", {"m\\", "m\\a.wad|aaa|."}}},
        {"only a plain file opens for reading",
         {{"m\\a.wad", "aaa"}, {"m\\f\\", ""}},
         [](GameFolders& g, const At& at) {
             FsStatus why;
             Answers answers;
             answers << (g.openForReading(at("m\\a.wad"), &why) ? "opened" : kindText(why.kind));
             // Only the refusal is compared for a folder, not its kind, unlike the missing file
             // below, which must answer NotFound.
             answers << (g.openForReading(at("m\\f"), &why) ? "opened" : "refused");
             answers << (g.openForReading(at("m\\gone.wad"), &why) ? "opened" : kindText(why.kind));
             return answers.text;
         },
         {"opened refused NotFound", {"m\\", "m\\a.wad|aaa|.", "m\\f\\"}}},

        // ---- Outside the game folders
        {"nothing outside the folders opened is reached",
         {{"m\\a.wad", "aaa"}},
         [](GameFolders& g, const At& at) {
             Path outside = at("");
             // The result is a sibling whose path begins with the whole root path, as
             // "root-outside" does beside "root". A side that compared prefixes without minding
             // the separator would take it for a path within the root.
             if (outside.ends_with("\\")) outside.pop_back();
             outside += "-outside";
             Answers answers;
             answers << (g.identify(outside + "\\a.wad").has_value() ? "seen" : "unseen");
             answers << (g.createFolder(outside).ok() ? "made" : "refused");
             answers << (g.createHardLink(outside + "\\a.wad", at("m\\a.wad")).ok() ? "linked" : "refused");
             return answers.text;
         },
         {"unseen refused refused", {"m\\", "m\\a.wad|aaa|."}}},
    };
}

class EverySide : public ::testing::TestWithParam<Side> {
protected:
    // What the side is, learnt by asking it on a tree of its own.
    Nature nature() {
        // Uses a tree of its own because the exchange below really changes it. A preview is asked
        // through itself, so it is judged by the nature it shows.
        Opened probe(GetParam());
        probe.tree->add(kTwoFiles);
        probe.open(GetParam().preview);
        Nature found;
        found.caseBlind = probe.acted().sameName("A.WAD", "a.wad");
        // Any answer but Ok counts as no exchange. That does not hide another failure, since the
        // exchange case then demands exactly NotSupported and an unchanged tree.
        found.exchanges = probe.acted().exchange(probe.at("m\\a.wad"), probe.at("m\\b.wad")).ok();
        return found;
    }
};

TEST_P(EverySide, AnswersAsTheTableSays) {
    const Nature side = nature();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new tree, so what one act leaves behind cannot reach the next.
        Opened opened(GetParam());
        if (c.needsLinks && !opened.tree->canMakeLinks()) continue;
        opened.tree->add(c.tree);
        opened.open(GetParam().preview);
        // Letter case is looked at first, so a case giving both special answers would use
        // `whereCaseBlind` on a side where both apply. A case without a special answer expects the
        // same of every side.
        const Expect& expected = side.caseBlind && c.whereCaseBlind     ? *c.whereCaseBlind
                                 : !side.exchanges && c.whereNoExchange ? *c.whereNoExchange
                                                                        : c.expect;
        const At at = [&opened](const std::string& relative) { return opened.at(relative); };
        // The act has to run before the rows are taken, as they are the tree after it. Both checks
        // are EXPECT and not ASSERT, so a failing case does not keep the rest of the table from
        // running.
        EXPECT_EQ(c.act(opened.acted(), at), expected.answer);
        EXPECT_EQ(opened.rows(), expected.rows);
    }
}

std::vector<Side> everySide() {
    std::vector<Side> sides;
    // The backends come first as themselves and then each once more under a preview, so a backend
    // added to `kAllBackends` is covered both ways.
    for (const bool preview : {false, true}) {
        for (const Backend backend : kAllBackends) sides.push_back({backend, preview});
    }
    return sides;
}

INSTANTIATE_TEST_SUITE_P(Sides, EverySide, ::testing::ValuesIn(everySide()),
                         [](const ::testing::TestParamInfo<Side>& param) { return sideName(param.param); });

}  // namespace
}  // namespace tandemir::testing
