#pragma once

#include <QLabel>

// A label that shows a value (an address, a state, a count) beside its caption.
// Screen readers get the caption as its name and the value as its description,
// so they read both. The description is the label's text itself, so it follows
// every change, whoever sets the text; a new value is announced when it is drawn.
class ValueLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ValueLabel(const QString &caption, const QString &value = QString());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_announced;
};
