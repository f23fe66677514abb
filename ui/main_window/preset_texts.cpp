/*
 * Builds the Russian messages about saving, deleting and loading presets from a name and the
 * outcome handed in. An outcome with nothing to tell gives an empty string, so a caller can test
 * for that before showing a message. The save and delete texts share Failed, which falls back to
 * advice; the load text puts in the failure reason directly.
 */
#include "preset_texts.h"

namespace ui {

namespace {

// The store's reason after "': …", or advice on what to check when it gave none worth telling.
QString Failed(const QString& start, const QString& name, const presets::StoreFailure& failure,
               const QString& advice) {
    // start ends with an opening quote that both branches close: "name': reason." or "name'.
    // advice".
    return start + name +
           (presets::SaysWhy(failure)
                ? QStringLiteral("': ") + presets::FailureReason(failure) + u'.'
                : QStringLiteral("'. ") + advice);
}

}  // namespace

QString PresetSavedText(const QString& name) {
    return QStringLiteral("Установки '") + name + QStringLiteral("' сохранены.");
}

QString PresetSaveFailedText(const QString& name, const presets::SaveOutcome& outcome) {
    using Kind = presets::SaveOutcome::Kind;
    using Refusal = presets::SaveOutcome::Refusal;
    const QString start = QStringLiteral("Не удалось сохранить установки '");
    switch (outcome.kind) {
        case Kind::Saved:
        case Kind::Replaced:
            return QString();
        case Kind::Refused:
            // Of the refusals only running out of numbers has a text; any other one gives an empty
            // string.
            if (outcome.refusal == Refusal::OutOfNumbers)
                return start + name + QStringLiteral("': закончились номера для новых сохранений.");
            return QString();
        case Kind::StoreFailed:
            return Failed(start, name, outcome.failure,
                          QStringLiteral("Проверьте, что на диске есть место и папка настроек "
                                         "доступна для записи."));
    }
    // Reached only by a kind the switch does not list.
    return QString();
}

QString PresetDeleteQuestion(const QString& name) {
    return QStringLiteral("Вы действительно хотите удалить сохранение '") + name +
           QStringLiteral("'?");
}

QString PresetDeleteFailedText(const QString& name, const presets::DeleteOutcome& outcome) {
    if (outcome.Done()) return QString();
    return Failed(QStringLiteral("Не удалось удалить сохранение '"), name, outcome.failure,
                  QStringLiteral("Проверьте, что папка настроек доступна для записи."));
}

QString PresetLoadFailedText(const QString& name, const presets::LoadOutcome& outcome) {
    if (outcome.loaded) return QString();
    return QStringLiteral("Не удалось загрузить установки '") + name + QStringLiteral("': ") +
           presets::FailureReason(outcome.failure) + u'.';
}

}  // namespace ui
