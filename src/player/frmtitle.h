#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the title of a manual recording. OK hands the text to `strRecTitle`;
// closing the window otherwise leaves it as it was.
class frmTitle : public QDialog
{
    Q_OBJECT
public:
    frmTitle(QString &strRecTitle, QWidget *parent = nullptr);

    void cmdOK_Click();

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *txtTitle;
    QPushButton *cmdOK;

private:
    QString &m_strRecTitle;
};
