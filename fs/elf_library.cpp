/*
 * Judges from an open descriptor whether a file is a complete shared object for the running
 * machine, and can fetch one note from it. The checks run from the magic bytes to the header, the
 * segment table and the segments' extents, and each relies on those before it; the first failure
 * sets the fault and ends the check. Notes are read only after the segments are known to lie
 * inside the file.
 */
#include "elf_library.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// The ELF header of whatever this code is linked into, as the linker provides it: the machine,
// word size and byte order this build runs on.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace fs {

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Nhdr = ElfW(Nhdr);

// Notes bigger than this are no metadata of ours.
constexpr std::uint64_t kMaxNoteSegment = 1 << 20;

// Reads the full length or fails, since pread may return fewer bytes than asked. The descriptor's
// own position is not moved.
bool ReadAt(int fd, void* to, std::size_t length, std::uint64_t offset, int* error) {
    auto* bytes = static_cast<char*>(to);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, length, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken. errno says nothing then, so error is 0.
        if (got <= 0) {
            *error = got < 0 ? errno : 0;
            return false;
        }
        bytes += got;
        length -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

// [offset, offset + length) within size, without overflow.
bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting first keeps the sum from wrapping: offset + length with a huge offset could come
    // out small and pass.
    return offset <= size && length <= size - offset;
}

// Notes are padded to their segment's alignment: 4 bytes, or 8 in a segment aligned so.
std::uint64_t Align(std::uint64_t n, std::uint64_t to) { return (n + to - 1) & ~(to - 1); }

// Walks the notes one after another: header, name, padding, description, padding. A GNU note with
// a 4-byte name and a 20-byte description at alignment 4 has its description at 16 and ends at 36.
// A malformed note ends the search without setting a fault.
void FindNote(const std::vector<char>& notes, std::uint64_t alignment, std::string_view owner,
              std::uint32_t type, ElfCheck* check) {
    std::uint64_t at = 0;
    while (at + sizeof(Nhdr) <= notes.size()) {
        Nhdr header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        const std::uint64_t name = at + sizeof header;
        const std::uint64_t desc = Align(name + header.n_namesz, alignment);
        const std::uint64_t end = Align(desc + header.n_descsz, alignment);
        // The name ends at or before desc, so this also proves the name is inside the buffer. It
        // must come before the views below are made. The sizes are 32-bit and summed in 64 bits,
        // so they cannot wrap.
        if (desc > notes.size() || !Within(desc, header.n_descsz, notes.size())) return;
        // A note's name ends in a NUL that the size counts.
        const std::string_view noteName(notes.data() + name,
                                        header.n_namesz > 0 ? header.n_namesz - 1 : 0);
        if (header.n_type == type && noteName == owner) {
            check->note.assign(notes.data() + desc, header.n_descsz);
            check->noteFound = true;
            return;
        }
        at = end;
    }
}

}  // namespace

ElfCheck CheckElfLibrary(int fd, std::uint64_t size, std::string_view noteOwner,
                         std::uint32_t noteType) {
    ElfCheck check;
    Ehdr header;
    // The magic is read apart from the header so that short files can be told apart: four correct
    // bytes and nothing more are Incomplete, while a short script is NotElf.
    unsigned char magic[SELFMAG] = {};
    if (size < SELFMAG) {
        check.fault = ElfFault::NotElf;
        return check;
    }
    if (!ReadAt(fd, magic, SELFMAG, 0, &check.error)) {
        check.fault = ElfFault::Unreadable;
        return check;
    }
    if (std::memcmp(magic, ELFMAG, SELFMAG) != 0) {
        check.fault = ElfFault::NotElf;
        return check;
    }
    if (size < sizeof header) {
        check.fault = ElfFault::Incomplete;
        return check;
    }
    if (!ReadAt(fd, &header, sizeof header, 0, &check.error)) {
        check.fault = ElfFault::Unreadable;
        return check;
    }
    const Ehdr& ours = __ehdr_start;
    // Class and byte order come first, because the other fields can be read through the native
    // struct only when both match.
    if (header.e_ident[EI_CLASS] != ours.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != ours.e_ident[EI_DATA] || header.e_machine != ours.e_machine) {
        check.fault = ElfFault::OtherMachine;
        return check;
    }
    if (header.e_type != ET_DYN) {
        check.fault = ElfFault::NotLibrary;
        return check;
    }
    // The table is read straight into an array of Phdr, so the entry size has to agree exactly.
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0) {
        check.fault = ElfFault::NotLibrary;
        return check;
    }
    // The count is a 16-bit field, so the table stays below 4 MB and the product cannot overflow.
    const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(Phdr);
    if (!Within(header.e_phoff, tableSize, size)) {
        check.fault = ElfFault::Incomplete;
        return check;
    }
    std::vector<Phdr> segments(header.e_phnum);
    if (!ReadAt(fd, segments.data(), tableSize, header.e_phoff, &check.error)) {
        check.fault = ElfFault::Unreadable;
        return check;
    }
    bool loadable = false;
    for (const Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC ||
            segment.p_type == PT_NOTE || segment.p_type == PT_INTERP) {
            // Only the bytes stored in the file count. A segment may be larger in memory, where
            // the rest is filled with zeros.
            if (!Within(segment.p_offset, segment.p_filesz, size)) {
                check.fault = ElfFault::Incomplete;
                return check;
            }
        }
        loadable = loadable || segment.p_type == PT_LOAD;
    }
    if (!loadable) {
        check.fault = ElfFault::NotLibrary;
        return check;
    }
    if (noteOwner.empty()) return check;
    for (const Phdr& segment : segments) {
        // The size limit is applied before the buffer is allocated. An oversized note segment is
        // skipped, not reported as a fault.
        if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteSegment) continue;
        std::vector<char> notes(segment.p_filesz);
        if (!ReadAt(fd, notes.data(), notes.size(), segment.p_offset, &check.error)) {
            check.fault = ElfFault::Unreadable;
            return check;
        }
        // Align works only for powers of two, so an odd p_align such as 0 or 1 is never passed on
        // and counts as 4.
        FindNote(notes, segment.p_align == 8 ? 8 : 4, noteOwner, noteType, &check);
        if (check.noteFound) break;
    }
    return check;
}

}  // namespace fs
