#pragma once

#include "pages/pagetext.h"

#include <QList>
#include <QString>
#include <QStringList>

class AppContext;
class PageServices;

// The caption of the file list's delete button; only this button value deletes.
inline constexpr char16_t DeleteButtonCaption[] = u"選択行を削除";

// The file list page: deletes the ticked files when the delete button was pressed,
// then lists the recording folder. Each ticked value, as the browser sent it back
// (formEcho), stands for the one listed file that it names; where several listed
// names come back alike, the box number (ticked's boxes, in the same order) tells
// which row was ticked, and without one none of them is deleted.
PageText FileListPage(AppContext &app, PageServices &services, const QString &button,
    const QStringList &ticked, const QList<int> &boxes = {});
