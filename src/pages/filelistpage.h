#pragma once

#include "pages/pagetext.h"

#include <QString>
#include <QStringList>

class AppContext;
class PageServices;

// The caption of the file list's delete button; only this button value deletes.
inline constexpr char16_t DeleteButtonCaption[] = u"選択行を削除";

// The file list page: deletes the ticked files (each name stands for the one file
// it names) when the delete button was pressed, then lists the recording folder.
PageText FileListPage(
    AppContext &app, PageServices &services, const QString &button, const QStringList &ticked);
