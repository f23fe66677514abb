#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fs {

// Whether an open file is a shared object the dynamic loader can map whole on this machine,
// judged from its headers with pread alone: a file cut short (an interrupted upgrade) would
// otherwise be mapped past its end, and the first touch of a missing page kills the process
// with SIGBUS.
enum class ElfFault {
    None,
    NotElf,        // no ELF header at all
    OtherMachine,  // an ELF object for another word size, byte order or processor
    NotLibrary,    // an ELF object, but not a shared object (ET_DYN)
    Incomplete,    // its program headers or a loadable segment reach past the file's end
    Unreadable,    // reading failed: error
};

struct ElfCheck {
    ElfFault fault = ElfFault::None;
    int error = 0;
    // The description of the first note of the owner and type asked for, in the notes the
    // loader maps (PT_NOTE); empty when there is none.
    std::string note;
    bool noteFound = false;
};

// fd is read at given offsets only (pread), never mapped; size is the file's size as fstat
// gives it. noteOwner empty: no note is looked for.
ElfCheck CheckElfLibrary(int fd, std::uint64_t size, std::string_view noteOwner = {},
                         std::uint32_t noteType = 0);

}  // namespace fs
