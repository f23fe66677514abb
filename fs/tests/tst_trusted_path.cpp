// The walk from "/": which folders, links and files pass, where it stops and what it names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "case_names.h"
#include "trusted_path.h"

namespace {

// An owner that is neither root nor the user running the tests.
constexpr uid_t kNobody = 65534;

// A private folder of the test's own; the layouts below are built in it.
class Scratch {
public:
    // mkdtemp replaces the X's in place, so the name must be a writable array. The path is made
    // canonical because the tests compare it with resolved paths, which would differ if /tmp were
    // itself a link.
    Scratch() {
        char name[] = "/tmp/tst_fs-XXXXXX";
        path_ = ::mkdtemp(name);
        path_ = std::filesystem::canonical(path_).string();
    }
    // Folder modes are reset first so that a layout with restrictive modes can still be emptied.
    // Links are left out because chmod follows them and would change their target. Errors are
    // ignored, as a leftover folder should not fail a test.
    ~Scratch() {
        std::error_code ignored;
        for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored))
            if (e.is_directory(ignored) && !e.is_symlink(ignored)) ::chmod(e.path().c_str(), 0755);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The mode is set by chmod because creation is subject to the umask: with 022, a folder meant to
// be 0777 would end up 0755. The ASSERT macros return from the enclosing function, so these
// helpers have to be void, and a failure leaves only the helper.
void Folder(const std::string& path, mode_t mode = 0755) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}
// The single byte written here is read back by the walk test to show that the descriptor belongs
// to this file.
void File(const std::string& path, mode_t mode = 0644) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}
// The target is stored as given and need not exist, which allows relative links and a link to
// itself.
void Link(const std::string& target, const std::string& at) {
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
}

// layout is matched against fixed strings in the test body; apart from the octal mode after "a "
// it is not parsed. A new layout needs its own branch there, or the case silently runs on the
// plain a/f tree.
struct WalkCase {
    const char* name;
    const char* layout;
    const char* asked;  // relative to the scratch folder, or "./…" from it as current folder
    bool file;          // OpenTrustedFile, otherwise OpenTrustedFolder
    fs::Trust trust;
    const char* where;  // what the verdict or the resolved path names, relative
};
std::string NameOf(const WalkCase& c) { return case_names::Words(c.name); }

// Write permission for group or others spoils a file or folder, except in a sticky folder, where
// others cannot rename or delete what they do not own. A refusal names the step at fault, not the
// path asked for: a/none/f reports a/none, and a link into an open folder reports that folder.
const WalkCase kWalks[] = {
    {"plain file", "a/f", "a/f", true, fs::Trust::Fine, "a/f"},
    {"plain folder", "a/f", "a", false, fs::Trust::Fine, "a"},
    {"group may write the file", "a/f 0664", "a/f", true, fs::Trust::OthersCanChange, "a/f"},
    {"group may write a folder", "a 0775", "a/f", true, fs::Trust::OthersCanChange, "a"},
    {"others may write the asked folder", "a 0757", "a", false, fs::Trust::OthersCanChange, "a"},
    {"sticky folder anyone may write", "a 1777", "a/f", true, fs::Trust::Fine, "a/f"},
    {"absolute link to a folder", "l->abs b", "l/f", true, fs::Trust::Fine, "b/f"},
    {"relative link through dot dot", "l->../x/b", "l/f", true, fs::Trust::Fine, "b/f"},
    {"link into an open folder", "l->open", "l/f", true, fs::Trust::OthersCanChange, "o"},
    {"dot dot is the folder walked through", "l->abs b", "l/../a/f", true, fs::Trust::Fine, "a/f"},
    {"relative to the current folder", "a/f", "./a/f", true, fs::Trust::Fine, "a/f"},
    {"a file on the way", "a/f", "a/f/g", true, fs::Trust::NotAFolder, "a/f"},
    {"missing below a good folder", "a/f", "a/none/f", false, fs::Trust::Missing, "a/none"},
    {"a link to itself", "loop", "loop", true, fs::Trust::TooManyLinks, "loop"},
    {"a folder asked as a file", "a/f", "a", true, fs::Trust::NotAFile, "a"},
    {"a FIFO", "fifo", "p", true, fs::Trust::NotAFile, "p"},
};

class Walks : public ::testing::TestWithParam<WalkCase> {};

// Builds the tree, walks it once and compares verdict, path and descriptor. Each case starts from
// folder a with file a/f in a fresh scratch folder.
TEST_P(Walks, JudgeEachStep) {
    const WalkCase& c = GetParam();
    Scratch s;
    const std::string layout = c.layout;
    Folder(s / "a");
    File(s / "a/f");
    if (layout == "a/f 0664") {
        ASSERT_EQ(::chmod((s / "a/f").c_str(), 0664), 0);
    }
    // "a 1777" is cut after two characters and read in base 8, which keeps the leading sticky bit.
    if (layout.starts_with("a 0") || layout.starts_with("a 1")) {
        ASSERT_EQ(::chmod((s / "a").c_str(), mode_t(std::stoi(layout.substr(2), nullptr, 8))), 0);
    }
    if (layout == "l->abs b" || layout == "l->../x/b") {
        Folder(s / "b");
        File(s / "b/f");
        Folder(s / "x");
        // The relative target goes through x and back out, so x has to exist for the link to
        // resolve.
        Link(layout == "l->abs b" ? s / "b" : "x/../b", s / "l");
    }
    if (layout == "l->open") {
        Folder(s / "o", 0777);
        File(s / "o/f");
        Link(s / "o", s / "l");
    }
    if (layout == "loop") Link(s / "loop", s / "loop");
    if (layout == "fifo") {
        // A plain open of a FIFO for reading waits for a writer, and there is none here, so this
        // case also shows that the walk does not hang.
        ASSERT_EQ(::mkfifo((s / "p").c_str(), 0600), 0);
    }

    std::string asked = c.asked;
    char before[4096];
    // The current folder belongs to the whole process. It is put back right after the walk, before
    // any check can fail and before the scratch folder is removed.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    if (asked.starts_with("./"))
        ASSERT_EQ(::chdir(s.path().c_str()), 0);
    else
        asked = s / asked;
    fs::UniqueFd fd;
    std::string resolved;
    const fs::Verdict v = c.file ? fs::OpenTrustedFile(asked, fs::Truster::Me(), &fd, &resolved)
                                 : fs::OpenTrustedFolder(asked, fs::Truster::Me(), &fd, &resolved);
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(v.trust, c.trust) << v.where;
    // On success the resolved path is compared, with links followed; on failure, the place where
    // the walk stopped.
    EXPECT_EQ(v.Fine() ? resolved : v.where, s / c.where);
    // A refused walk must not hand out a descriptor, even if it had opened something on the way.
    EXPECT_EQ(fd.Valid(), v.Fine());
    if (v.Fine() && c.file) {
        // Opened for reading, the very file judged.
        char byte = 0;
        EXPECT_EQ(::read(fd.Get(), &byte, 1), 1);
        EXPECT_EQ(byte, 'x');
    }
}

INSTANTIATE_TEST_SUITE_P(TrustedPath, Walks, ::testing::ValuesIn(kWalks), case_names::ByNameOf());

// Owners: root and the user are trusted, anyone else is not, for a file, a folder and a link.
TEST(TrustedPath, OtherOwnersAreRefusedAnywhere) {
    // Only root may give files away, so for other users the test is skipped, not failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    for (const char* what : {"file", "folder", "link"}) {
        Scratch s;
        Folder(s / "a");
        File(s / "a/f");
        Link(s / "a/f", s / "l");
        const std::string target = what == std::string("file")     ? s / "a/f"
                                   : what == std::string("folder") ? s / "a"
                                                                   : s / "l";
        // lchown changes the link itself; chown would follow it and turn the link case into the
        // file case.
        ASSERT_EQ(::lchown(target.c_str(), kNobody, kNobody), 0);
        // The walk goes through the link, then folder a, then the file, so one request meets
        // whichever of the three has the foreign owner. Only the verdict is wanted here, hence no
        // descriptor.
        const fs::Verdict v = fs::OpenTrustedFile(s / "l", fs::Truster::Me(), nullptr);
        EXPECT_EQ(v.trust, fs::Trust::OthersCanChange) << what;
        EXPECT_EQ(v.where, target) << what;
        // The same walk for that user passes: what is theirs is trusted by them.
        EXPECT_TRUE(fs::OpenTrustedFile(s / "l", fs::Truster{kNobody}, nullptr).Fine()) << what;
    }
}

}  // namespace
