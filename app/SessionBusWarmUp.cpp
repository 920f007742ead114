#include "SessionBusWarmUp.h"

#include <QDBusConnection>

// The toolkit keeps the session bus connection for the process, so the
// bridge's own request finds it made (or its failure known).
SessionBusWarmUp::SessionBusWarmUp() : FThread([] { QDBusConnection::sessionBus(); }) {}
