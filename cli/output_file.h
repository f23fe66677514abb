#pragma once

#include <sys/types.h>

#include <string>

#include "batch.h"

namespace cli {

// A regular file replaced as a whole: the result is written to a new file in the same folder and
// renamed over the name only once it is complete and on disk, so that the name holds either the
// old contents or all of the new. The new file has no name while it is written wherever the
// file system allows, so a killed run leaves nothing behind. A link is followed, and its target
// replaced. Every failure keeps its errno, for a reason the user can read: this is QSaveFile's
// way of working, kept here because QSaveFile reports its failures only in the toolkit's words.
class ReplacedFile : public ByteSink {
public:
    explicit ReplacedFile(std::string path);
    ~ReplacedFile() override;  // without Commit(), the old file stays and the new one goes
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    bool Open();
    bool Write(const char* data, std::size_t n) override;
    bool Commit();

    int Error() const { return error_; }  // the errno of the step that failed

private:
    bool OpenNew(mode_t mode);  // the new file, nameless where it can be
    bool Fail(int error);
    void Discard();

    std::string path_;       // as given; after Open(), the file a link leads to
    std::string temporary_;  // the new file's name, once it has one
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace cli
