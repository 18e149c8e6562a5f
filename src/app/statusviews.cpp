/*
 * Passes the button states and the deny-sleep query on to the settings window, which the header
 * only forward-declares.
 */
#include "app/statusviews.h"

#include "app/frmmain.h"

void StatusEncoderView::setStartEnabled(bool enabled)
{
    m_settings.setStartEnabled(enabled);
}

void StatusEncoderView::setStopEnabled(bool enabled)
{
    m_settings.setStopEnabled(enabled);
}

bool StatusEncoderView::denySleepTicked() const
{
    return m_settings.denySleepTicked();
}
