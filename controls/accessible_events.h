#pragma once

#include <QString>

class QObject;

namespace controls {

// Tells assistive tools that the accessible description of object now reads text (the object's
// accessible interface must already answer so).
//
// Screen readers speak such a change at once, which makes it the way to announce a changed value
// as its caption shows it. The toolkit's desktop bridge of this generation sends the change with
// a reference to the object where the new text belongs, and Orca, which speaks what the event
// carries, then says nothing; so on that bus the change goes out with its text, from the bridge's
// own connection and under the object's own path, as the bridge would send it. Without that bus
// (no desktop accessibility, other platforms, tests) it is the toolkit's own event.
void AnnounceDescription(QObject* object, const QString& text);

// An observer sees every such announcement, even when no assistive tool is listening (the
// toolkit drops the events then). Returns the previous observer.
using DescriptionObserver = void (*)(QObject* object, const QString& text);
DescriptionObserver SetDescriptionObserver(DescriptionObserver observer);

}  // namespace controls
