/*
 * Puts the computer to sleep after a cancellable countdown. The menu path first ends a recording
 * and an encoder run and registers the wake task, then enters the same countdown that can also be
 * called directly. The countdown runs the message loop from inside its own loop, so a cancel or a
 * second call can arrive while it is still going; two flags carry that between the calls.
 */
#include "recording/sleepnow.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "platform/messagebox.h"
#include "platform/power.h"
#include "recording/sleepservices.h"
#include "recording/wakeup.h"

#include <QCoreApplication>
#include <QThread>

SleepNow::SleepNow(
    AppContext &context, WakeUp &wakeUp, SleepServices &services, PowerManagement &power)
    : sleepMs([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
    , m_ctx(context)
    , m_wakeUp(wakeUp)
    , m_services(services)
    , m_power(power)
{
}

void SleepNow::MSleep_Click()
{
    if (m_ctx.bRecording) {
        MessageRequest question;
        question.text = QStringLiteral("録音中です。録音を終了して休止にしますか？");
        question.icon = MessageRequest::Question;
        question.buttons = MessageRequest::YesNo;
        if (m_ctx.platform.messages->show(question) != MessageAnswer::Yes)
            return;
        m_services.ManualRecordingStop();
    }
    // Tested after the recording stop above, so it reflects whatever that stop did to the encoder
    // run.
    if (m_ctx.bEncoding)
        m_services.stopEncoder();
    m_wakeUp.registerForNextReservation();
    SleepComputer();
}

void SleepNow::SleepComputer()
{
    // A second countdown started from inside this one's waits would put the
    // computer to sleep twice: the running countdown decides alone.
    if (m_counting)
        return;
    m_counting = true;
    // The destructor clears the flag on every way out, a cancel and a refused privilege included.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done { m_counting };
    // A cancel left over from an earlier countdown would otherwise end this one at its first step.
    bSuspendCancel = false;
    if (m_view) {
        m_view->showCountdown();
        m_view->setProgress(0);
    }
    for (int i = 1; i <= CountdownSteps; ++i) {
        if (m_view)
            m_view->setProgress(i);
        QCoreApplication::processEvents();
        if (bSuspendCancel) {
            if (m_view)
                m_view->unloadCountdown();
            return;
        }
        sleepMs(StepMs);
    }
    if (m_view)
        m_view->unloadCountdown();

    // Empty or "Hibern" hibernates; every other text suspends.
    const bool suspend = m_ctx.ini.get(settings::HibernOrSuspend) != QLatin1String("Hibern");
    if (!m_power.enableShutdownPrivilege(suspend))
        return;
    QCoreApplication::processEvents();
    // Comes before the sleep request, so the scheduler's timer is already on when the computer
    // wakes; a cancelled countdown never gets here.
    m_services.switchRecTimerOn();
    m_power.SetSystemPowerState(suspend, true);
}
