// The ELF check on a real shared object of this machine and on damaged copies of it.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "case_names.h"
#include "elf_library.h"
#include "unique_fd.h"

namespace {

// A shared object every machine here has: the C library the test itself runs with.
std::vector<char> SharedObject() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &info), 0);
    std::ifstream in(info.dli_fname, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::ElfCheck Check(const std::vector<char>& bytes, std::string_view owner = {},
                   std::uint32_t type = 0) {
    char name[] = "/tmp/tst_elf-XXXXXX";
    fs::UniqueFd fd(::mkstemp(name));
    ::unlink(name);
    EXPECT_EQ(::write(fd.Get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    return fs::CheckElfLibrary(fd.Get(), bytes.size(), owner, type);
}

struct Damage {
    const char* name;
    long cutTo;  // bytes kept; negative: that many fewer than all
    fs::ElfFault fault;
};
std::string NameOf(const Damage& d) { return case_names::Words(d.name); }

const Damage kDamages[] = {
    {"whole", -0, fs::ElfFault::None},
    {"empty", 0, fs::ElfFault::NotElf},
    {"magic only", 4, fs::ElfFault::Incomplete},
    {"header only", 64, fs::ElfFault::Incomplete},
    {"first page", 4096, fs::ElfFault::Incomplete},
    {"half", -1, fs::ElfFault::Incomplete},
};

class Cuts : public ::testing::TestWithParam<Damage> {};

TEST_P(Cuts, ALoadableSegmentPastTheEndIsFound) {
    const Damage& d = GetParam();
    std::vector<char> bytes = SharedObject();
    ASSERT_GT(bytes.size(), 100000u);
    if (d.cutTo == -1)
        bytes.resize(bytes.size() / 2);
    else if (d.cutTo > 0 || d.name == std::string("empty"))
        bytes.resize(std::size_t(d.cutTo));
    EXPECT_EQ(Check(bytes).fault, d.fault);
}

INSTANTIATE_TEST_SUITE_P(ElfLibrary, Cuts, ::testing::ValuesIn(kDamages), case_names::ByNameOf());

TEST(ElfLibrary, HeadersOfAnotherKindAreNamed) {
    const std::vector<char> whole = SharedObject();
    std::vector<char> bytes = whole;
    auto* header = reinterpret_cast<ElfW(Ehdr)*>(bytes.data());
    header->e_machine = header->e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    EXPECT_EQ(Check(bytes).fault, fs::ElfFault::OtherMachine);
    bytes = whole;
    reinterpret_cast<ElfW(Ehdr)*>(bytes.data())->e_ident[EI_CLASS] ^= 3;  // 32 <-> 64 bits
    EXPECT_EQ(Check(bytes).fault, fs::ElfFault::OtherMachine);
    bytes = whole;
    reinterpret_cast<ElfW(Ehdr)*>(bytes.data())->e_type = ET_REL;
    EXPECT_EQ(Check(bytes).fault, fs::ElfFault::NotLibrary);
    bytes = whole;
    // A program header table that claims more entries than the file holds.
    reinterpret_cast<ElfW(Ehdr)*>(bytes.data())->e_phnum = 0xffff;
    EXPECT_EQ(Check(bytes).fault, fs::ElfFault::Incomplete);
    EXPECT_EQ(Check({'#', '!', '/', 'b', 'i', 'n'}).fault, fs::ElfFault::NotElf);
}

// The C library carries the build id as a GNU note (NT_GNU_BUILD_ID) in a PT_NOTE segment.
TEST(ElfLibrary, ANoteIsReadFromTheLoadedNotes) {
    const fs::ElfCheck found = Check(SharedObject(), "GNU", NT_GNU_BUILD_ID);
    ASSERT_EQ(found.fault, fs::ElfFault::None);
    EXPECT_TRUE(found.noteFound);
    EXPECT_GE(found.note.size(), 16u);
    const fs::ElfCheck none = Check(SharedObject(), "nobody's", 1);
    EXPECT_FALSE(none.noteFound);
}

}  // namespace
