/*
 * Shows the progress of a countdown that is run from outside through the three view methods, and
 * passes a click on Cancel to SleepNow.
 */
#include "app/frmsuspend.h"

#include "recording/sleepnow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

frmSuspend::frmSuspend(SleepNow &sleep)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Vantolo"));
    Label1 = new QLabel(QStringLiteral("休止状態にします．．．"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setRange(0, SleepNow::CountdownSteps);
    ProgressBar1->setTextVisible(false);
    Command1 = new QPushButton(QStringLiteral("キャンセル"));
    Command1->setAccessibleName(QStringLiteral("キャンセル"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Command1, 0, Qt::AlignRight);
    // The lambda holds a reference, so the SleepNow object must outlive this window's button. The
    // click leaves the window open; unloadCountdown hides it.
    connect(Command1, &QPushButton::clicked, this, [&sleep] { sleep.cancelCountdown(); });
}

void frmSuspend::showCountdown()
{
    show();
    raise();
}

void frmSuspend::setProgress(int value)
{
    ProgressBar1->setValue(value);
}

void frmSuspend::unloadCountdown()
{
    hide();
    // The window is hidden, not destroyed, so the bar is emptied for the next countdown.
    ProgressBar1->setValue(0);
}
