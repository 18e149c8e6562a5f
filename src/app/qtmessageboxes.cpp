/*
 * Turns a message request into a modal Qt message box and its closing button into an answer. The
 * call returns only when the box has closed, and a Help button can open the help viewer meanwhile.
 */
#include "app/qtmessageboxes.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

MessageAnswer QtMessageBoxes::show(const MessageRequest &request)
{
    QMessageBox box;
    box.setWindowTitle(request.title);
    box.setText(request.text);
    switch (request.icon) {
    case MessageRequest::NoIcon:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageRequest::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageRequest::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageRequest::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageRequest::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (request.buttons) {
    case MessageRequest::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageRequest::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageRequest::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageRequest::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    QAbstractButton *help = nullptr;
    // Context 0 stands for no help topic, and the box then has no Help button.
    if (request.helpContext != 0) {
        help = box.addButton(QMessageBox::Help);
        // Styles that put icons on dialog buttons give Help a red and white ring,
        // which reads as cancel: the button shows its caption alone.
        help->setIcon(QIcon());
        // A Help click opens the help file and leaves the box open.
        help->disconnect();
        // This must follow the disconnect above, which drops every connection of the button.
        // Capturing the request by reference holds because the box, and the button with it, ends
        // before show returns.
        QObject::connect(help, &QAbstractButton::clicked,
            [this, &request] { m_help.openHelp(request.helpContext); });
    }
    box.exec();
    // Ok has no case of its own and reaches the default, as does a box closed without one of its
    // standard buttons. The answer is then No for a Yes/No request, so that a question is not
    // taken as agreed to, and Ok for the other button sets.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        return request.buttons == MessageRequest::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}
