#pragma once

#include <QLabel>

// A label that shows a value (an address, a state, a count) beside its caption.
// Screen readers get the caption as its name and the value as its description,
// so they read both; every new value is announced to them.
class ValueLabel : public QLabel
{
public:
    explicit ValueLabel(const QString &caption, const QString &value = QString())
        : QLabel(value)
    {
        setAccessibleName(caption);
        setAccessibleDescription(value);
    }
    void setText(const QString &value)
    {
        QLabel::setText(value);
        setAccessibleDescription(value);
    }
};
