#pragma once

#include "web/pagerouter.h"

#include <QString>
#include <QStringList>

// Decodes form text: runs of double-byte characters are kept as they are, every
// other run goes through URL decoding in the ANSI code page.
QString DecodeFormValue(const QString &text);

// The value of key K in a decoded form text: after the first "K=" (exact case,
// anywhere) up to the next "&" or the end; empty when K= does not occur.
QString formValue(const QString &formText, const QString &key);

// What the page dispatcher reads of a page request before any page acts.
struct PageForm {
    // The form decoded once as a whole: the body, or the query of a request
    // without one; empty for a request of another site.
    QString formText;
    // The same form as sent, not decoded: its values, decoded one by one, may hold
    // any character, "&" and "," included.
    QString sentForm;
    // The path lower-cased, with "/default.asp" added where it names no file.
    QString path;
};
PageForm readPageForm(const PageRequest &request);

// The readers of each page's values. Each reads the form text in one pass or a
// fixed number of them, whatever it holds.

// One value per key, in the order of the keys.
QStringList formValues(const QString &formText, const QStringList &keys);
// The 16 preset fields "A1".."F8" followed by suffix, in preset order.
QStringList presetValues(const QString &formText, const QString &suffix = QString());
// The 19 values of the reservations page in its order; the 18th is the list of
// every "Reserve" value, each followed by ",".
QStringList reservesValues(const QString &formText);
// The ticked files of a form as sent (PageForm::sentForm): the values of C1 to
// C1000 in number order, each decoded on its own.
QStringList tickedFiles(const QString &sentForm);

// A multi-valued key reads at most this many values.
inline constexpr int MaxListValues = 1000;
