#pragma once

#include <QString>

// Protects a secret (the web password) for storing in a settings file:
// AES-256-GCM with a random key kept for the user in a file of mode 0600 under
// the user's configuration folder. A protected value carries a marker prefix;
// any other stored value is plain text and is taken as it stands.
class SecretProtector
{
public:
    // keyFile empty: "<config folder>/Vantolo/secret.key".
    explicit SecretProtector(QString keyFile = {});

    QString protect(const QString &plain) const;
    // The plain text of a protected value, the value itself when it is not
    // protected, or the empty text when it cannot be decrypted with this key.
    QString unprotect(const QString &stored) const;

    static bool isProtected(const QString &stored);
    static inline const QString Marker = QStringLiteral("vtp1:");

private:
    QByteArray key(bool create) const;
    QString m_keyFile;
};
