// Encoder benchmark (not a test): CPU cost of live encoding per second of audio,
// and the extra cost of fanning the stream out to 50 loopback clients.
#include "platform/encoder/audiocapture.h"
#include "platform/encoder/encodingengine.h"
#include "platform/encoder/wmencoder.h"
#include "platform/registry.h"
#include "platform/regrw.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Used twice: the child opens this many connections, and main stores the same number as the
// encoder's connection limit, so the limit leaves room for all of them.
constexpr int Clients = 50;
constexpr quint16 Port = 18930;

// User and system time of this process with all its threads. The child is not included in
// RUSAGE_SELF, so the clients' own reading stays out of the figures while the kernel's work for
// the encoder's sends is counted.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are added up separately: 1.6 s user and 0.7 s system give 1 + 0 +
    // 1300000 / 1e6 = 2.3.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs in a child process: connects the clients, reads for the given time and
// reports the fewest and most bytes one client got and how many were cut off.
void clientWorker(int commands, int results)
{
    int seconds = 0;
    // Each int read is the length of one round in seconds; the read blocks between rounds. Zero,
    // which main sends last, ends the loop.
    while (::read(commands, &seconds, sizeof seconds) == sizeof seconds && seconds > 0) {
        std::vector<pollfd> fds;
        std::vector<long> bytes(Clients, 0);
        int cut = 0;
        for (int i = 0; i < Clients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(Port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ::send(fd, request, sizeof request - 1, 0);
            // Pushed for every i, so that fds[i] and bytes[i] belong to the same client.
            fds.push_back({ fd, POLLIN, 0 });
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char buf[65536];
        // The 100 ms limit on poll brings the loop back to this check even when no client receives
        // anything.
        while (std::chrono::steady_clock::now() < end) {
            ::poll(fds.data(), fds.size(), 100);
            for (int i = 0; i < Clients; ++i) {
                // poll reports POLLHUP and POLLERR without being asked for them. They must lead to
                // recv as well, since that is where a lost connection is noticed.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors. The entry stays in place because erasing it
                    // would shift the later clients away from their byte counts.
                    fds[i].fd = -1;
                    ++cut;
                } else {
                    bytes[i] += n;
                }
            }
        }
        for (const pollfd &p : fds)
            if (p.fd >= 0)
                ::close(p.fd);
        // runEncoder reads these three longs in one piece, so their number, type and order must
        // match clientResult in main.
        long result[3] = { *std::min_element(bytes.begin(), bytes.end()),
            *std::max_element(bytes.begin(), bytes.end()), cut };
        ::write(results, result, sizeof result);
    }
    // Leaves without the exit handlers and stdio buffers copied from the parent, and keeps the
    // child from returning into main and running the benchmark too.
    _exit(0);
}

struct Run {
    // Share of one core: 0.3 CPU s over a 10 s run is 0.03. Several busy threads can take it above
    // 1.
    double cpuPerAudioSecond;
    int clientsAtEnd;
};

// Runs one encoder on the test tone for the given seconds. A null clientResult means a run without
// clients, and the two pipe ends are then not touched.
Run runEncoder(const QString &programDir, RegistryStore &store, const QString &quality, int seconds,
    int commands, int results, long *clientResult)
{
    // Declared before the encoder that is built on it, and so destroyed after it.
    FfmpegEncodingEngine ffmpeg;
    WMEncoder encoder(programDir, store, ffmpeg);
    WMEncSourceGroup *group = encoder.SourceGroupCollection().Add(QStringLiteral("SG_1"));
    group->AddSource(WMENC_AUDIO)
        ->SetInput(QStringLiteral("Device://") + audiocapture::TestToneDevice);
    // The quality is looked up as a part of the profile's name, and the first match wins.
    for (int i = 0; i < encoder.ProfileCollection().Count(); ++i)
        if (encoder.ProfileCollection().Item(i)->Name().contains(quality)) {
            group->setProfile(encoder.ProfileCollection().Item(i));
            break;
        }
    encoder.Broadcast().setPortNumber(WMENC_PROTOCOL_HTTP, Port);
    if (!encoder.Start()) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(encoder.ErrorText()));
        std::exit(1);
    }
    // Taken once Start has returned, so the work done inside that call is not charged to the run.
    const double before = cpuSeconds();
    if (clientResult) {
        ::write(commands, &seconds, sizeof seconds);
        // Wakes 200 ms before the clients' time is up, after 9800 ms for a 10 s run, to count them
        // while they are still connected. The minimum of 2 s set in main keeps the wait positive.
        std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 - 200));
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    const int clients = encoder.Statistics().NetConnectionStats().ClientCount();
    const double cpu = cpuSeconds() - before;
    if (clientResult)
        ::read(results, clientResult, 3 * sizeof(long));
    // Comes after the child's report: stopping earlier could end connections that the child would
    // then count as cut off.
    encoder.Stop();
    return { cpu / seconds, clients };
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is no number gives 0 from atoi and so runs for 2 s.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    int toChild[2], fromChild[2];
    if (pipe(toChild) < 0 || pipe(fromChild) < 0)
        return 1;
    // Forked before any Qt object or encoder exists, because a fork copies only the calling
    // thread. The pipes must already be open for both sides to share them.
    const pid_t child = fork();
    if (child == 0)
        clientWorker(toChild[0], fromChild[1]);

    qputenv(audiocapture::TestAudioVariable, "");
    // Profiles and registry live in a folder that is removed at the end, apart from any installed
    // settings.
    QTemporaryDir dir;
    const QString profiles = WMEncProfileManager::profileFolderOf(dir.path());
    QDir().mkpath(profiles);
    const QDir dist(QStringLiteral(VANTOLO_SOURCE_DIR "/dist"));
    for (const QString &name : dist.entryList({ QStringLiteral("*.prx") }, QDir::Files))
        QFile::copy(dist.filePath(name), profiles + QLatin1Char('/') + name);
    RegistryStore store(dir.filePath(QStringLiteral("registry.dat")));
    RegRW reg(store);
    reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey,
        QString(), QString::number(Clients));
    reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::Mp3EnableKey,
        wmencregistry::Mp3EnableValue, QString());
    reg.RegWriteString(RegistryStore::HKEY_LOCAL_MACHINE, wmencregistry::CodecKey,
        wmencregistry::CodecValue, QStringLiteral("l3codecp.acm"));

    // The printed label, then the text that runEncoder looks for in the profile names.
    const char *qualities[][2] = {
        { "WMA 64 Kbps", "Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)" },
        { "MP3 128 Kbps", "MP3 128Kbps (44,100Hz Stereo)" },
    };
    std::printf("%d s per run, %d loopback clients for fan-out\n", seconds, Clients);
    for (const auto &q : qualities) {
        const Run alone
            = runEncoder(dir.path(), store, QString::fromUtf8(q[1]), seconds, 0, 0, nullptr);
        long clientResult[3] = {};
        const Run fanned = runEncoder(dir.path(), store, QString::fromUtf8(q[1]), seconds,
            toChild[1], fromChild[0], clientResult);
        std::printf("%-13s encoding: %.4f CPU s per audio s (%.2f%% of one core)\n", q[0],
            alone.cpuPerAudioSecond, alone.cpuPerAudioSecond * 100);
        // The fan-out cost is the difference of the two runs: 0.05 with clients and 0.03 alone
        // print as 2.00%.
        std::printf("%-13s with %d clients: %.4f CPU s per audio s (fan-out adds %.2f%% of one "
                    "core); clients at end %d, cut off %ld, bytes per client %ld..%ld\n",
            q[0], Clients, fanned.cpuPerAudioSecond,
            (fanned.cpuPerAudioSecond - alone.cpuPerAudioSecond) * 100, fanned.clientsAtEnd,
            clientResult[2], clientResult[0], clientResult[1]);
    }
    // Must be sent before waitpid, which would otherwise wait for a child still blocked in its
    // read.
    const int stop = 0;
    ::write(toChild[1], &stop, sizeof stop);
    waitpid(child, nullptr, 0);
    return 0;
}
