// Shared fakes: message boxes, help, clock, OS version, encoding engine, and a test program folder.
#pragma once

#include "core/appcontext.h"
#include "platform/clock.h"
#include "platform/encoder/encodingengine.h"
#include "platform/messagebox.h"
#include "platform/osversion.h"
#include "platform/secretprotector.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

// Records every message box and answers from a script (default: Ok / No).
class FakeMessageBoxes : public MessageBoxes
{
public:
    MessageAnswer show(const MessageRequest &request) override
    {
        shown.append(request);
        return answers.isEmpty()
            ? (request.buttons == MessageRequest::YesNo ? MessageAnswer::No : MessageAnswer::Ok)
            : answers.takeFirst();
    }
    QList<MessageRequest> shown;
    QList<MessageAnswer> answers;
};

class FakeHelp : public HelpViewer
{
public:
    void openHelp(int context) override { opened.append(context); }
    QList<int> opened;
};

class FakeClock : public Clock
{
public:
    QDateTime now() const override { return time; }
    QTimeZone timeZone() const override { return zone; }
    QDateTime time = QDateTime(QDate(2026, 12, 17), QTime(10, 0, 0));
    // The zone the clock reports; by default the machine's, which `time` is given in.
    QTimeZone zone = QTimeZone::systemTimeZone();
};

class FakeOsVersion : public OsVersionSource
{
public:
    bool query(OsVersionRecord &r) override
    {
        if (raises)
            throw std::runtime_error("version query");
        r = record;
        return succeeds;
    }
    OsVersionRecord record; // Linux-like by default: platform id 0
    bool succeeds = true;
    bool raises = false;
};

// Encoding runs without sound: each start is recorded, and the runs report the
// client count and the end of their archive that the test sets.
class FakeEncodingEngine : public EncodingEngine
{
public:
    class Session : public EncodingSession
    {
    public:
        explicit Session(FakeEncodingEngine &engine)
            : m_engine(engine)
        {
        }
        ~Session() override { m_engine.running = nullptr; }
        void stop() override { ++m_engine.stops; }
        int clientCount() const override { return m_engine.clients; }
        bool sourceEnded() const override { return false; }
        QString failure() const override { return {}; }
        bool archiveEnded() const override { return m_engine.archiveEnded; }

    private:
        FakeEncodingEngine &m_engine;
    };

    std::unique_ptr<EncodingSession> start(
        const EncodingSettings &settings, EncodingStartError *error) override
    {
        starts.append(settings);
        if (refuse) {
            *error = { refusal, QStringLiteral("refused") };
            return nullptr;
        }
        auto session = std::make_unique<Session>(*this);
        running = session.get();
        return session;
    }

    QList<EncodingSettings> starts;
    int stops = 0;
    int clients = 0;
    bool refuse = false;
    // What a refused start names as its cause.
    EncodingStartError::Cause refusal = EncodingStartError::Device;
    // The running session's archive file could not be written further.
    bool archiveEnded = false;
    Session *running = nullptr;
};

// A temporary program folder with an AppContext over fakes.
class TestProgram
{
public:
    TestProgram()
        : secrets(dir.filePath(QStringLiteral("secret.key")))
        , context(std::make_unique<AppContext>(dir.path(), platform()))
    {
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    FakeMessageBoxes messages;
    FakeHelp help;
    FakeClock clock;
    FakeOsVersion osVersion;
    SecretProtector secrets;
    FakeEncodingEngine encoding;
    std::unique_ptr<AppContext> context;

private:
    Platform platform() { return { &messages, &help, &clock, &osVersion, &secrets, &encoding }; }
};
