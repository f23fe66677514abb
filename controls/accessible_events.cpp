#include "accessible_events.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

namespace controls {

namespace {

// Where the bridge serves the objects: its connection to the accessibility bus and the paths
// the protocol gives them (the bridge names an object by its accessible id).
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

DescriptionObserver g_observer = nullptr;

bool SendWithText(QAccessibleInterface* iface, const QString& text) {
    const QDBusConnection bus(kBridgeConnection);
    // Only the bridge's own connection: from any other, the event would name an object that
    // connection does not serve.
    if (!bus.isConnected() || bus.objectRegisteredAt(kObjectsPath) == nullptr) {
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectsPath + QLatin1Char('/') + QString::number(QAccessible::uniqueId(iface)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(kRootPath);
    application.endStructure();
    signal << QStringLiteral("accessible-description") << 0 << 0
           << QVariant::fromValue(QDBusVariant(text)) << QVariant::fromValue(application);
    return bus.send(signal);
}

}  // namespace

void AnnounceDescription(QObject* object, const QString& text) {
    if (object == nullptr) {
        return;
    }
    if (g_observer != nullptr) {
        g_observer(object, text);
    }
    if (QAccessible::isActive()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        if (iface != nullptr && SendWithText(iface, text)) {
            return;
        }
    }
    QAccessibleEvent event(object, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

DescriptionObserver SetDescriptionObserver(DescriptionObserver observer) {
    const DescriptionObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

}  // namespace controls
