/*
 * Builds the about box and runs its link by hand, out of a plain label. The constructor puts the
 * dialog's event filter on the labels and the button; the filter turns moves and clicks into the
 * handler calls, which recolour the link or hand its text to the desktop shell. Moves over the
 * bare background arrive in mouseMoveEvent instead. Closing the box deletes it, so it has to be
 * created with new.
 */
#include "app/frmabout.h"

#include "app/systemdesktopshell.h"
#include "core/shippeddefaults.h"
#include "player/frmdesign.h"
#include "player/skin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// A shell passed in stays the caller's and must outlive the box; otherwise the box owns one.
// m_shell is set from m_ownShell, which works because the header declares m_ownShell first.
frmAbout::frmAbout(const QString &productPage, DesktopShell *shell)
    : QDialog(nullptr)
    , m_ownShell(shell ? nullptr : std::make_unique<SystemDesktopShell>())
    , m_shell(shell ? shell : m_ownShell.get())
{
    setWindowTitle(QStringLiteral("Vantolo"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves are reported only while a button is held. Each label and the button
    // need it set for themselves too.
    setMouseTracking(true);

    const auto label = [this](const QString &text) {
        auto *l = new QLabel(text);
        // Keeps Qt from reading the text as markup; the product page's address comes from outside
        // this class.
        l->setTextFormat(Qt::PlainText);
        l->setAccessibleName(text);
        l->setMouseTracking(true);
        l->installEventFilter(this);
        return l;
    };
    picIcon = label(QString());
    picIcon->setPixmap(skin::radioIcon(32));
    // Replaces the empty name that the helper gave the picture.
    picIcon->setAccessibleName(QStringLiteral("Vantolo"));
    lblTitle = label(QStringLiteral("Vantolo"));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblVersion = label(QStringLiteral("Version 3.19"));
    Label1 = label(QStringLiteral("このプログラムに関する最新情報は"));
    Label2 = label(productPage);
    Label2->setCursor(Qt::PointingHandCursor);
    QFont linkFont = Label2->font();
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    frmDesign::setLabelColor(Label2, LinkColor);
    Label4 = label(QStringLiteral("を参照ください。"));
    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdOK->setMouseTracking(true);
    cmdOK->installEventFilter(this);

    auto *heading = new QGridLayout;
    heading->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
    heading->addWidget(lblTitle, 0, 1);
    heading->addWidget(lblVersion, 1, 1);
    heading->setColumnStretch(1, 1);
    auto *sentence = new QHBoxLayout;
    sentence->setSpacing(0);
    sentence->addWidget(Label1);
    sentence->addWidget(Label2);
    sentence->addWidget(Label4);
    // Takes up the spare width, so that the three labels stay together and read as one sentence.
    sentence->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(heading);
    layout->addSpacing(12);
    layout->addLayout(sentence);
    layout->addSpacing(12);
    layout->addWidget(cmdOK, 0, Qt::AlignRight);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
}

// Defined here because the header only declares DesktopShell, and the unique_ptr needs the full
// type to delete it.
frmAbout::~frmAbout() = default;

QString frmAbout::productPage(const QString &programDir)
{
    return shippeddefaults::productPage(programDir);
}

void frmAbout::cmdOK_Click()
{
    close();
}

void frmAbout::Label2_Click()
{
    // The shown text is itself the address that opens, so changing the label changes the target.
    m_shell->openUrl(Label2->text());
}

void frmAbout::Label2_MouseMove()
{
    frmDesign::setLabelColor(Label2, LinkHoverColor);
}

void frmAbout::Form_MouseMove()
{
    frmDesign::setLabelColor(Label2, LinkColor);
}

// Only watches: events go on to the base class, so the button still gets its clicks. Moves over
// the icon, title, version or button match no branch and leave the link's colour alone.
bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == Label2)
            Label2_MouseMove();
        else if (watched == Label1)
            Label1_MouseMove();
        else if (watched == Label4)
            Label4_MouseMove();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == Label2) {
        // Acts on the release, and only inside the label: pressing the link and dragging off it
        // before letting go opens nothing.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && Label2->rect().contains(mouse->position().toPoint()))
            Label2_Click();
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseMoveEvent(QMouseEvent *event)
{
    // A label or the button passes its unused moves on to the box: only a move
    // over the bare background is the box's own.
    if (!childAt(event->position().toPoint()))
        Form_MouseMove();
    QDialog::mouseMoveEvent(event);
}
