#pragma once

#include <QObject>
#include <QString>

// What the windows show and the rest of the program reads: whether Apply has
// changes to save, the two address lines, the encoder's state and listeners,
// and whether a recording runs. Each value tells when it changes, so a window
// that shows it binds to it once and cannot miss a change.
class StatusModel : public QObject
{
    Q_OBJECT
public:
    // The settings window holds changes that Apply has not saved yet.
    bool applyPending() const { return m_applyPending; }
    void setApplyPending(bool pending);

    // The LAN and Internet address lines as shown: a URL or a status text.
    const QString &lanAddress() const { return m_lanAddress; }
    void setLanAddress(const QString &line);
    const QString &wanAddress() const { return m_wanAddress; }
    void setWanAddress(const QString &line);

    // An encoder run is on.
    bool onAir() const { return m_onAir; }
    void setOnAir(bool onAir);

    // The streaming client count last read.
    int listeners() const { return m_listeners; }
    void setListeners(int count);

    // A recording runs (the recording lamps).
    bool recording() const { return m_recording; }
    void setRecording(bool recording);

signals:
    void applyPendingChanged(bool pending);
    void lanAddressChanged(const QString &line);
    void wanAddressChanged(const QString &line);
    void onAirChanged(bool onAir);
    void listenersChanged(int count);
    void recordingChanged(bool recording);

private:
    bool m_applyPending = false;
    QString m_lanAddress;
    QString m_wanAddress;
    bool m_onAir = false;
    int m_listeners = 0;
    bool m_recording = false;
};
