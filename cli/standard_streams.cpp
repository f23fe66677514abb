#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cli {
namespace {

ClosedStreams closed_at_start;
bool looked = false;

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// The lowest free number is taken, and every number below fd is open by now: the file lands on
// fd. Without /dev/null (a bare chroot) the root folder holds the place: reading it and writing
// it fail, which is what a closed stream does.
void Fill(int fd) {
    int got = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (got < 0) got = ::open("/", O_PATH | O_DIRECTORY);
    if (got >= 0 && got != fd) {
        ::dup2(got, fd);
        ::close(got);
    }
}

}  // namespace

ClosedStreams OpenClosedStandardStreams() {
    if (looked) return closed_at_start;  // a second call would find them all open
    looked = true;
    closed_at_start = {IsClosed(STDIN_FILENO), IsClosed(STDOUT_FILENO), IsClosed(STDERR_FILENO)};
    if (closed_at_start.input) Fill(STDIN_FILENO);
    if (closed_at_start.output) Fill(STDOUT_FILENO);
    if (closed_at_start.error) Fill(STDERR_FILENO);
    return closed_at_start;
}

ClosedStreams ClosedAtStart() { return closed_at_start; }

}  // namespace cli
