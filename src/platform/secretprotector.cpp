/*
 * Turns a text into a marked Base64 string and back with OpenSSL's AES-256-GCM, reading the key
 * from disk on each call. Both directions ask soundKey() for the key, but only protect() falls
 * back on newKey(), so decrypting never creates or replaces a key file. The object holds nothing
 * but the path of that file, and a failure comes back as an empty optional.
 */
#include "platform/secretprotector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int KeyBytes = 32;
// OpenSSL's default nonce length for GCM, so neither direction sets one.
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

std::optional<QByteArray> SecretProtector::soundKey() const
{
    const QByteArray path = QFile::encodeName(m_keyFile);
    const QByteArray folder = QFile::encodeName(QFileInfo(m_keyFile).absolutePath());
    struct stat st {
    };
    // The mask 0077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 0050
    // and fails.
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 0077) != 0)
        return std::nullopt;
    // Without blocking: a FIFO or device put in its place must not hang the caller.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray k(KeyBytes, '\0');
    // The checks run on the open descriptor, not the path, so the file checked is the file read
    // even if the path is swapped meanwhile.
    const bool sound = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 0077) == 0 && st.st_size == KeyBytes
        && ::read(fd, k.data(), KeyBytes) == KeyBytes;
    ::close(fd);
    if (!sound)
        return std::nullopt;
    return k;
}

std::optional<QByteArray> SecretProtector::newKey() const
{
    const QFileInfo info(m_keyFile);
    // Only the parent is made here; the folder itself is left to mkdir so that it has mode 0700
    // from the start.
    QDir().mkpath(QFileInfo(info.absolutePath()).absolutePath()); // the folder's parent
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st {
    };
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::nullopt;
    // An existing folder open to others is narrowed, or soundKey() would reject the new key on the
    // next call.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.constData(), 0700) != 0)
        return std::nullopt;
    QByteArray k(KeyBytes, '\0');
    // Drawn before the old file is removed, so a failure here leaves that file in place.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(k.data()), KeyBytes) != 1)
        return std::nullopt;
    // A key that others could read or that was cut short is no key: it goes.
    const QByteArray path = QFile::encodeName(m_keyFile);
    ::unlink(path.constData());
    // Created with mode 0600 from the start, never readable by others.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return soundKey(); // another process won the race
    // The key must be on disk before a value that depends on it is handed out; a short write
    // counts as failure.
    const bool ok = ::write(fd, k.constData(), KeyBytes) == KeyBytes && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.constData());
        return std::nullopt;
    }
    return k;
}

std::optional<QString> SecretProtector::protect(const QString &plain) const
{
    std::optional<QByteArray> sound = soundKey();
    // Once the key is replaced, values protected with the earlier one no longer decrypt.
    if (!sound)
        sound = newKey();
    if (!sound)
        return std::nullopt;
    const QByteArray &k = *sound;
    QByteArray in = plain.toUtf8();
    QByteArray nonce(NonceBytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), NonceBytes);
    // GCM adds no padding, so the output is as long as the input.
    QByteArray out(in.size(), '\0');
    QByteArray tag(TagBytes, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The chain stops at the first failing step; the tag exists only after the final step, so it
    // is fetched last.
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
        return std::nullopt;
    // The layout is nonce, ciphertext, tag: 8 bytes of text give 12 + 8 + 16 = 36 bytes, or 48
    // Base64 characters after the marker.
    return Marker + QString::fromLatin1((nonce + out + tag).toBase64());
}

MessageRequest SecretProtector::cannotProtectMessage() const
{
    MessageRequest message;
    message.text
        = QStringLiteral("パスワードを暗号化するための鍵ファイルを作成できませんでした。\r\n")
        + QDir::toNativeSeparators(m_keyFile)
        + QStringLiteral("\r\nパスワードは保存されていません。保存されているパスワードがそのまま使"
                         "われます。");
    message.icon = MessageRequest::Exclamation;
    return message;
}

std::optional<QString> SecretProtector::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return stored;
    QByteArray blob = QByteArray::fromBase64(stored.mid(Marker.size()).toLatin1());
    const std::optional<QByteArray> sound = soundKey();
    // An empty text still gives 28 bytes, so anything shorter cannot be cut into its parts.
    if (!sound || blob.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const QByteArray &k = *sound;
    QByteArray nonce = blob.left(NonceBytes);
    QByteArray tag = blob.right(TagBytes);
    QByteArray in = blob.mid(NonceBytes, blob.size() - NonceBytes - TagBytes);
    QByteArray out(in.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The tag must be set before the final step, which compares it; until that succeeds the
    // decrypted bytes are unverified and must not be returned.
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
    if (!ok)
        return std::nullopt;
    return QString::fromUtf8(out);
}
