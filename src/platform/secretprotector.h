#pragma once

#include "platform/messagebox.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Protects a secret (the web password) for storing in a settings file:
// AES-256-GCM with a random key kept for the user in a file of mode 0600 in a
// folder of mode 0700 under the user's configuration folder. A protected value
// carries a marker prefix; any other stored value is plain text and is taken as
// it stands.
//
// A key is used only when it is sound: a regular file of this user, 32 bytes,
// readable by nobody else, in a folder of this user that nobody else can enter.
class SecretProtector
{
public:
    // keyFile empty: "<config folder>/Vantolo/secret.key".
    explicit SecretProtector(QString keyFile = {});

    // The protected form of the text; nothing when no sound key exists or can be
    // made. A key file that is not sound is replaced by a new key.
    std::optional<QString> protect(const QString &plain) const;
    // The plain text of a protected value, or the value itself when it is not
    // protected. Nothing when a protected value cannot be decrypted: the key is
    // missing, different, cut short or readable by others, or the value was changed.
    std::optional<QString> unprotect(const QString &stored) const;

    static bool isProtected(const QString &stored);
    // What the user is told when protect() fails: nothing was stored.
    MessageRequest cannotProtectMessage() const;
    const QString &keyFile() const { return m_keyFile; }
    static inline const QString Marker = QStringLiteral("vtp1:");

private:
    std::optional<QByteArray> soundKey() const;
    std::optional<QByteArray> newKey() const;
    QString m_keyFile;
};
