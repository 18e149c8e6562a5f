#pragma once

#include <QDBusConnection>
#include <QString>

// Asks polkit whether the peer of this bus connection (this program) is allowed
// an action outright, without anyone typing a password: what a service that
// checks the action for a call made without interaction will decide. False
// when polkit does not answer.
bool polkitAllows(const QDBusConnection &bus, const QString &actionId);
