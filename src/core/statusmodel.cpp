/*
 * Keeps each status value and announces real changes only. Every setter compares first and returns
 * when nothing differs, then stores before it emits. A slot that calls the getter during the
 * signal thus reads the new value, and a slot that sets the same value again ends the chain.
 */
#include "core/statusmodel.h"

void StatusModel::setApplyPending(bool pending)
{
    if (m_applyPending == pending)
        return;
    m_applyPending = pending;
    emit applyPendingChanged(pending);
}

void StatusModel::setLanAddress(const QString &line)
{
    if (m_lanAddress == line)
        return;
    m_lanAddress = line;
    emit lanAddressChanged(line);
}

void StatusModel::setWanAddress(const QString &line)
{
    if (m_wanAddress == line)
        return;
    m_wanAddress = line;
    emit wanAddressChanged(line);
}

void StatusModel::setOnAir(bool onAir)
{
    if (m_onAir == onAir)
        return;
    m_onAir = onAir;
    emit onAirChanged(onAir);
}

void StatusModel::setListeners(int count)
{
    if (m_listeners == count)
        return;
    m_listeners = count;
    emit listenersChanged(count);
}

void StatusModel::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    emit recordingChanged(recording);
}
