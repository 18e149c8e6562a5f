/*
 * Edits one station name per preset in a modal dialog. Each exec refills the boxes from the
 * settings before showing them, so the widgets are only a working copy. OK writes that copy back
 * and hands the same names to the player window, while Cancel closes without touching either.
 */
#include "app/frmstations.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "player/frmdesign.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmStations::frmStations(AppContext &context, frmDesign &player, QWidget *parent)
    : QDialog(parent)
    , m_ctx(context)
    , m_player(player)
{
    setWindowTitle(QStringLiteral("Vantolo　-　放送局名の入力"));
    setModal(true);

    Label2
        = new QLabel(QStringLiteral("放送局名を入力しておくと、Vantolo本体と、ブラウザで接続したと"
                                    "きの選局ページに放送局名が表示されます。"));
    Label2->setWordWrap(true);
    Label1 = new QLabel(QStringLiteral("※放送局名の入力はオプションです。"));
    Label1->setWordWrap(true);

    // Four rows of four: AM1..AM4, AM5..AM8, FM1..FM4, FM5..FM8.
    auto *boxes = new QGridLayout;
    // Each preset takes two grid columns, label then box. For i = 9 the row is 9 / 4 = 2 and the
    // columns are 2 and 3, the second pair of the third row. PresetCount must not exceed the 16
    // slots of the arrays.
    for (int i = 0; i < PresetCount; ++i) {
        Label13[i] = new QLabel(presetId(i));
        txtStation[i] = new QLineEdit;
        txtStation[i]->setAccessibleName(presetId(i));
        // Measured in the box's own font, so a name of this length has room whatever the font
        // size.
        txtStation[i]->setMinimumWidth(
            txtStation[i]->fontMetrics().horizontalAdvance(QStringLiteral("ＮＨＫ－ＦＭ放送")));
        Label13[i]->setBuddy(txtStation[i]);
        boxes->addWidget(Label13[i], i / 4, (i % 4) * 2);
        boxes->addWidget(txtStation[i], i / 4, (i % 4) * 2 + 1);
    }

    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Label1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmStations::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmStations::cmdCancel_Click);
}

int frmStations::exec()
{
    Form_Load();
    return QDialog::exec();
}

void frmStations::Form_Load()
{
    // Overwrites whatever an earlier cancelled run left in the boxes.
    for (int i = 0; i < PresetCount; ++i)
        txtStation[i]->setText(m_ctx.ini.get(settings::stationName(i)));
}

void frmStations::cmdOK_Click()
{
    // The names are appended in preset order, empty ones included, so a position in the list is
    // the preset's index.
    QStringList names;
    for (int i = 0; i < PresetCount; ++i) {
        m_ctx.ini.put(settings::stationName(i), txtStation[i]->text());
        names.append(txtStation[i]->text());
    }
    m_player.showStationNames(names);
    accept();
}

void frmStations::cmdCancel_Click()
{
    reject();
}
