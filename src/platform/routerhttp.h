#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <optional>

// One HTTP exchange with the router (its description, a SOAP call) on a
// connection of its own, bounded in size and in time. Whatever host on the LAN
// answers the router search first is taken for the router, so an answer that
// never ends, or comes one byte at a time, must neither fill the memory nor
// hold the program. Only numeric http:// addresses are reached (a router
// names itself by its address); anything else fails at once.
class RouterHttp
{
public:
    static constexpr qsizetype MaxAnswerBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds MaxAnswerTime { 10000 };

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    RouterHttp();
    ~RouterHttp();
    RouterHttp(const RouterHttp &) = delete;
    RouterHttp &operator=(const RouterHttp &) = delete;

    // Nothing when the router cannot be reached, the answer is no HTTP answer,
    // is larger than MaxAnswerBytes (head included) or is not complete within
    // MaxAnswerTime of the start (connecting included).
    std::optional<Answer> get(const QByteArray &url);
    std::optional<Answer> post(
        const QByteArray &url, const QByteArray &soapAction, const QByteArray &body);

    // From any thread: the exchange in progress fails at once, and so does
    // every later one.
    void abandon();
    bool abandoned() const { return m_abandoned.load(); }

private:
    std::optional<Answer> exchange(const QByteArray &url, const QByteArray &method,
        const QByteArray &extraHead, const QByteArray &body);

    std::atomic<bool> m_abandoned { false };
    // Wakes an exchange that waits for the router when it is abandoned.
    int m_wakeFd = -1;
};
