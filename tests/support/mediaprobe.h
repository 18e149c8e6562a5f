#pragma once

#include <QByteArray>
#include <QString>

// What libavformat finds in a media file or stream: its audio codec, and how
// many seconds of audio actually decode.
struct MediaProbe {
    bool opened = false;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double headerSeconds = 0; // duration the container's header states; 0 when it states none
    double decodedSeconds = 0;
    QString title;
};

MediaProbe probeMedia(const QString &path);

// Connects to 127.0.0.1:port, asks for path with GET and reads for readMs
// milliseconds. Returns everything received (answer head included).
QByteArray fetchHttp(
    quint16 port, int readMs, const QByteArray &path = "/", const QByteArray &method = "GET");

// The body of an HTTP answer (after its empty line).
QByteArray httpBody(const QByteArray &answer);

// A port on loopback that nothing listens on at the moment.
quint16 freeLoopbackPort();
