// Decoding recorded and streamed media in tests, and small loopback helpers.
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

// path: a file or a URL (a live stream is read until stopAfterSeconds of audio
// have decoded; 0: to its end).
MediaProbe probeMedia(const QString &path, double stopAfterSeconds = 0);

// The body of an HTTP answer (after its empty line).
QByteArray httpBody(const QByteArray &answer);

// A port for a server that the code under test opens itself on every address
// (the test cannot bind port 0 for it); nothing listens on it at the moment.
quint16 freeLoopbackPort();
