#pragma once

#include <QLabel>

// A label that reports each new caption, as a label's Change event does.
class CaptionLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setText(const QString &text)
    {
        if (text == QLabel::text())
            return;
        QLabel::setText(text);
        emit changed(text);
    }

signals:
    void changed(const QString &text);
};
