#pragma once

#include "recording/sleepservices.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class SleepNow;

// The sleep countdown window: a label, a progress bar and Cancel.
class frmSuspend : public QWidget, public SuspendView
{
    Q_OBJECT
public:
    explicit frmSuspend(SleepNow &sleep);

    // SuspendView
    void showCountdown() override;
    void setProgress(int value) override;
    void unloadCountdown() override;

    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QPushButton *Command1; // Cancel
};
