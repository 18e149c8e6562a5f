#pragma once

#include "platform/encoder/broadcastserver.h"
#include "platform/encoder/encoderprofile.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

// What one run of the encoder does.
struct EncodingSettings {
    EncoderProfile profile;
    QString deviceName;
    QString archivePath; // empty: no archive file
    QMap<QByteArray, QString> metadata;
    quint16 port = 0;
    BroadcastServer::Limits limits;
    // When the source ends or fails: true also closes the broadcast at once;
    // false keeps the port (and its idle clients) until stop().
    bool closeBroadcastWhenSourceEnds = true;
};

// One live run as the encoder object sees it.
class EncodingSession
{
public:
    virtual ~EncodingSession() = default;
    // Ends capture, flushes, finishes the archive, closes every connection and
    // the port. Returns when all is done.
    virtual void stop() = 0;
    virtual int clientCount() const = 0;
    // True once the source has ended or failed by itself; failure() says why.
    virtual bool sourceEnded() const = 0;
    virtual QString failure() const = 0;
    // True once the archive file could not be written further (a full disk) and
    // was closed; the broadcast goes on.
    virtual bool archiveEnded() const = 0;
};

// Why a run could not start.
struct EncodingStartError {
    enum Cause {
        Other,
        Device, // the capture device cannot be opened
        PortInUse, // another program listens on the port
        ArchiveFile, // the archive file cannot be created
    };
    Cause cause = Other;
    QString text;
};

// Starts encoding runs. The program hands in the FFmpeg engine; tests that need
// a run but not its sound hand in a fake.
class EncodingEngine
{
public:
    virtual ~EncodingEngine() = default;
    // Nothing, with the reason, when the run cannot start.
    virtual std::unique_ptr<EncodingSession> start(
        const EncodingSettings &settings, EncodingStartError *error)
        = 0;
};

// Capture, encoding, broadcast and archive through FFmpeg.
class FfmpegEncodingEngine : public EncodingEngine
{
public:
    std::unique_ptr<EncodingSession> start(
        const EncodingSettings &settings, EncodingStartError *error) override;
};
