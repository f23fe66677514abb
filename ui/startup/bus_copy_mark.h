#pragma once

#include <QString>

class QSocketNotifier;

namespace ui {

// A mark that a copy holding the name on the session bus runs: a listening socket in the
// abstract namespace, named for the user, the name and the local guard's folder (so copies
// that would not meet in the local guard, tests with folders of their own among them, do
// not meet here either). A start that cannot reach that bus (it
// does not answer, or this start has none) finds it and opens no second window. Nothing is
// written anywhere, and it goes with the process however that ends; a mark of another user's
// under the same name is told apart by the credentials of the socket.
class BusCopyMark {
public:
    BusCopyMark() = default;
    BusCopyMark(const BusCopyMark&) = delete;
    BusCopyMark& operator=(const BusCopyMark&) = delete;
    ~BusCopyMark();

    // False when the socket could not be made or the address is taken.
    bool Hold(const QString& name, const QString& folder);
    void Drop();
    bool Held() const { return fd_ >= 0; }

    // Whether a process of this user's other than this one holds the mark of that name now.
    static bool HeldByAnother(const QString& name, const QString& folder);

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ui
