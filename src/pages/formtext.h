#pragma once

#include "web/pagerouter.h"

#include <QList>
#include <QString>
#include <QStringList>

// Decodes form text: runs of double-byte characters are kept as they are, every
// other run goes through URL decoding in the ANSI code page.
QString DecodeFormValue(const QString &text);

// A page's form as the browser sent it. Every page reads it by one rule: keys are
// found and values cut at "&" in the text as sent, and each value is decoded on its
// own, so that an escaped "&" or "=" stays inside its value.
struct FormText {
    FormText() = default;
    // A query of a target without any "%" is not escaped: its "+" stays a "+".
    FormText(QString text, bool isEscaped = true)
        : sent(std::move(text))
        , escaped(isEscaped)
    {
    }
    QString sent;
    bool escaped = true;
};

// The value of key K: after the first "K=" in the text as sent (exact case,
// anywhere) up to the next "&" or the end, decoded; empty when K= does not occur.
QString formValue(const FormText &form, const QString &key);

// What the page dispatcher reads of a page request before any page acts.
struct PageForm {
    // The body, or the query of a request without one; empty for a request of
    // another site.
    FormText form;
    // The path decoded and lower-cased, with "/default.asp" added where it names no file.
    QString path;
};
PageForm readPageForm(const PageRequest &request);

// The readers of each page's values. Each reads the form text in one pass or a
// fixed number of them, whatever it holds.

// One value per key, in the order of the keys.
QStringList formValues(const FormText &form, const QStringList &keys);
// The 16 preset fields "A1".."F8" followed by suffix, in preset order.
QStringList presetValues(const FormText &form, const QString &suffix = QString());
// The 19 values of the reservations page in its order; the 18th is the list of
// every "Reserve" value, each followed by ",".
QStringList reservesValues(const FormText &form);

// The ticked rows of the file list: the values of C1 to C1000 in number order,
// and the number of each.
struct TickedFiles {
    QStringList names;
    QList<int> boxes;
};
TickedFiles tickedFiles(const FormText &form);

// A multi-valued key reads at most this many values.
inline constexpr int MaxListValues = 1000;
