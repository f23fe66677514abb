#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QObject>
#include <QString>

namespace ui {

// Where the modules the program loads are: at the same path relative to the program in the
// build tree as where they are installed. Found from the program's own file as the kernel
// names it; without /proc, from how it was started, made absolute.
QString ModulePath(const QString& fileName);

// Why a module was not loaded, said from one table of Russian messages.
struct ModuleFailure {
    enum class Fault {
        None,
        Missing,          // no such file
        NotAFile,         // a folder, a FIFO, a device …
        OthersCanChange,  // the file, a folder above it or a link on the way: in `where`
        Unreadable,       // the system refused to open or read it: `error`
        Damaged,          // not a library at all
        Incomplete,       // cut short: a loadable part lies beyond its end
        OtherMachine,     // a library for another kind of processor
        OtherVersion,     // a module of another version of the program, or of another kind
        NotLoadable,      // the system's loader refused it: `detail`
        NoProc,           // no /proc: the file checked cannot be the file loaded
    };
    Fault fault = Fault::None;
    QString title;  // what the module is for, as the messages name it ("окон программы")
    QString path;    // the module's file, absolute
    QString where;   // for OthersCanChange: what others can change
    int error = 0;   // for Unreadable
    QString detail;  // for NotLoadable: the system loader's words, for the terminal

    explicit operator bool() const { return fault != Fault::None; }
    // One line without the file's name: "не установлен модуль печати и истории".
    QString Reason() const;
    // The same with the file's name, for the terminal.
    QString Message() const;
};

// What a test may change about a load; the program uses the defaults.
struct ModuleLoadOptions {
    // Where the kernel shows this process's open files. The module is loaded through it, so
    // that what is loaded is the very file that was checked.
    QString descriptorFolder = QStringLiteral("/proc/self/fd");
    // Who besides the system may own the module and what leads to it.
    uid_t user = ::geteuid();
};

// Loads the Qt plugin in the file at path, which runs with all the user's rights, so only
// when: it and every folder and link that lead to it are out of other users' reach (opened
// once, judged on the descriptor); it is a complete library of this machine; its metadata,
// read from the descriptor before any of its code runs, names this interface and this
// version of the program. Then the system loads that same descriptor. The plugin's root
// object, or nullptr and *why. A module that was loaded stays loaded: what it made may live
// to the end.
QObject* LoadModule(const QString& path, const QString& title, const char* iid, ModuleFailure* why,
                    const ModuleLoadOptions& options = {});

template <class Interface>
Interface* LoadModule(const QString& path, const QString& title, ModuleFailure* why,
                      const ModuleLoadOptions& options = {}) {
    QObject* root = LoadModule(path, title, qobject_interface_iid<Interface*>(), why, options);
    auto* typed = qobject_cast<Interface*>(root);
    if (root && !typed) why->fault = ModuleFailure::Fault::OtherVersion;
    return typed;
}

}  // namespace ui
