/*
 * Words a recorded StoreFailure as the Russian clause that ends a user message, choosing by kind
 * first and then by whether a path or an error number came with it.
 */
#include "store_failure.h"

#include <QDir>

#include "file_error.h"

namespace presets {

QString FailureReason(const StoreFailure& failure) {
    switch (failure.kind) {
        case StoreFailure::Kind::None:
            return {};
        case StoreFailure::Kind::Busy:
            return QStringLiteral(
                "файл сохранений занят другой программой; попробуйте ещё раз, когда она его "
                "освободит");
        case StoreFailure::Kind::Damaged:
            // An empty setAside means the file is still in place, so the text says only that
            // writes have stopped and promises no new file.
            if (failure.setAside.isEmpty())
                return QStringLiteral(
                    "файл сохранений повреждён, и изменения в него больше не "
                    "записываются");
            return QStringLiteral(
                       "файл сохранений повреждён; он отложен в сторону без изменений "
                       "(«%1»), а новые сохранения будут записаны в новый файл")
                .arg(QDir::toNativeSeparators(failure.setAside));
        case StoreFailure::Kind::Unwritable:
            if (failure.errnum != 0)
                return QString::fromStdString(core::FileErrorReason(failure.errnum));
            return QStringLiteral("файл сохранений недоступен");
    }
    // Reached only by a kind outside the enumerators, since every case above returns.
    return {};
}

}  // namespace presets
