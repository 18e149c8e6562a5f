/*
 * Shows a small dialog with one line for a title and writes that text into a string the caller
 * owns, so that string must outlive the dialog.
 */
#include "player/frmtitle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmTitle::frmTitle(QString &strRecTitle, QWidget *parent)
    : QDialog(parent)
    , m_strRecTitle(strRecTitle)
{
    setWindowTitle(QStringLiteral("Vantolo - 録音ファイルのタイトル"));
    Label1 = new QLabel(QStringLiteral("※録音ファイルに番組名などを追加できます。（オプション）"));
    Label2 = new QLabel(QStringLiteral("記入したタイトルはエクスプローラ上で表示されます。"));
    txtTitle = new QLineEdit;
    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(txtTitle, 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(cmdOK, 3, 1);
    connect(cmdOK, &QPushButton::clicked, this, &frmTitle::cmdOK_Click);
}

void frmTitle::cmdOK_Click()
{
    // Written before accept() ends the dialog, so a caller that sees it accepted finds the new
    // text in place. An empty field gives an empty title.
    m_strRecTitle = txtTitle->text();
    accept();
}
