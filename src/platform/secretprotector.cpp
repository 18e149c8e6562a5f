#include "platform/secretprotector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int KeyBytes = 32;
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;
} // namespace

SecretProtector::SecretProtector(QString keyFile)
    : m_keyFile(std::move(keyFile))
{
    if (m_keyFile.isEmpty())
        m_keyFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Vantolo/secret.key");
}

bool SecretProtector::isProtected(const QString &stored)
{
    return stored.startsWith(Marker);
}

QByteArray SecretProtector::key(bool create) const
{
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray k = file.readAll();
        if (k.size() == KeyBytes)
            return k;
        return {};
    }
    if (!create)
        return {};
    QDir().mkpath(QFileInfo(m_keyFile).path());
    QByteArray k(KeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(k.data()), KeyBytes) != 1)
        return {};
    // Created with mode 0600 from the start, never readable by others.
    int fd = ::open(QFile::encodeName(m_keyFile).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return key(false); // another process won the race
    bool ok = ::write(fd, k.constData(), KeyBytes) == KeyBytes;
    ::close(fd);
    return ok ? k : QByteArray();
}

QString SecretProtector::protect(const QString &plain) const
{
    QByteArray k = key(true);
    if (k.isEmpty())
        return {};
    QByteArray in = plain.toUtf8();
    QByteArray nonce(NonceBytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceBytes);
    QByteArray out(in.size(), '\0');
    QByteArray tag(TagBytes, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                  reinterpret_cast<const unsigned char *>(k.constData()),
                  reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
               reinterpret_cast<const unsigned char *>(in.constData()), static_cast<int>(in.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    return Marker + QString::fromLatin1((nonce + out + tag).toBase64());
}

QString SecretProtector::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return stored;
    QByteArray blob = QByteArray::fromBase64(stored.mid(Marker.size()).toLatin1());
    QByteArray k = key(false);
    if (k.isEmpty() || blob.size() < NonceBytes + TagBytes)
        return {};
    QByteArray nonce = blob.left(NonceBytes);
    QByteArray tag = blob.right(TagBytes);
    QByteArray in = blob.mid(NonceBytes, blob.size() - NonceBytes - TagBytes);
    QByteArray out(in.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                  reinterpret_cast<const unsigned char *>(k.constData()),
                  reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
               reinterpret_cast<const unsigned char *>(in.constData()), static_cast<int>(in.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? QString::fromUtf8(out) : QString();
}
