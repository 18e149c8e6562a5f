#pragma once

#include "platform/encoder/asfwriter.h"
#include "platform/encoder/audiocapture.h"
#include "platform/encoder/broadcastserver.h"
#include "platform/encoder/encoderprofile.h"
#include "platform/encoder/encodingengine.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

struct AVCodecContext;
struct AVFrame;

// One live run: capture, encode, broadcast and archive on threads of its own.
class EncodingRun : public EncodingSession
{
public:
    // Opens the device, the encoder, the port and the archive, then starts;
    // nothing, with the reason, when any of them fails.
    static std::unique_ptr<EncodingRun> start(
        const EncodingSettings &settings, EncodingStartError *error);
    ~EncodingRun() override;

    // Ends capture, flushes the encoder, finishes the archive, closes every
    // connection and the port. Returns when all is done.
    void stop() override;

    int clientCount() const override { return m_server.clientCount(); }
    // True once the source has ended or failed by itself; failure() says why.
    bool sourceEnded() const override { return m_sourceEnded; }
    bool archiveEnded() const override { return m_archiveEnded; }
    QString failure() const override;

private:
    EncodingRun() = default;
    void run();
    // Encodes one frame (nullptr: flush) into the stream and the archive.
    bool encode(AVFrame *frame, QString *problem);
    void fail(const QString &reason);
    void endArchive(int error);

    EncodingSettings m_settings;
    std::unique_ptr<AudioCapture> m_capture;
    AVCodecContext *m_encoder = nullptr;
    BroadcastServer m_server;
    AsfWriter m_live;
    std::unique_ptr<AsfWriter> m_archive;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_sourceEnded { false };
    std::atomic<bool> m_archiveEnded { false };
    mutable QMutex m_mutex; // guards m_failure
    QString m_failure;
};
