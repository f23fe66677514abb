#pragma once

#include <QString>

namespace presets {

// Why a call of a store did not do what was asked, for the message the user sees.
struct StoreFailure {
    enum class Kind {
        None,
        Busy,        // another program, or another copy of this one, holds the database
        Damaged,     // the file turned out damaged: it was set aside, or takes no more writes
        Unwritable,  // read-only, from a newer version, refused, or the disk said no
    };
    Kind kind = Kind::None;
    int errnum = 0;    // the system's error number behind it, when one is known
    QString setAside;  // Damaged: where the file was moved, empty when it could not be moved

    explicit operator bool() const { return kind != Kind::None; }
};

// The reason in Russian, to follow "…: " in a message and end it; empty for none.
QString FailureReason(const StoreFailure& failure);

// Whether there is a reason to tell: a write refused with nothing known beyond that (a
// read-only file, a store from a newer version) is better met with advice on what to check.
inline bool SaysWhy(const StoreFailure& failure) {
    return failure && !(failure.kind == StoreFailure::Kind::Unwritable && failure.errnum == 0);
}

}  // namespace presets
