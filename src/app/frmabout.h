#pragma once

#include <QColor>
#include <QDialog>

#include <memory>

class DesktopShell;
class QLabel;
class QPushButton;

// The about box: the product's name and version and a link to its web page.
// Shown without an owner window and without being modal; OK deletes it.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // shell: opens the web page; null uses the desktop's own.
    explicit frmAbout(const QString &productPage, DesktopShell *shell = nullptr);
    ~frmAbout() override;

    // The address of the product's web page, shipped beside the program in defaults.ini.
    static QString productPage(const QString &programDir);

    void cmdOK_Click();
    void Label2_Click();
    // The link turns red under the pointer and blue again on the box's background
    // and the sentence around it; the other controls leave it as it is.
    void Label2_MouseMove();
    void Form_MouseMove();
    void Label1_MouseMove() { Form_MouseMove(); }
    void Label4_MouseMove() { Form_MouseMove(); }

    static inline const QColor LinkColor { 0, 0, 255 };
    static inline const QColor LinkHoverColor { 255, 0, 0 };

    QLabel *picIcon;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *Label1;
    QLabel *Label2; // the link
    QLabel *Label4;
    QPushButton *cmdOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<DesktopShell> m_ownShell;
    DesktopShell *m_shell;
};
