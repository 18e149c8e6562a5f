#include "player/frmdesign.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace
{

QPushButton *pictureButton(const QString &face, const QString &toolTip)
{
    auto *button = new QPushButton(face);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

void frmDesign::setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

frmDesign::frmDesign(AppContext &context)
    : QWidget(nullptr)
    , m_ctx(context)
{
    setWindowTitle(QStringLiteral("Vantolo"));
    setAutoFillBackground(true);
    QPalette skin = palette();
    skin.setColor(QPalette::Window, QColor(16, 16, 48));
    setPalette(skin);

    Command1 = pictureButton(QStringLiteral("設定"), QStringLiteral("設定画面を表示"));
    Command2 = pictureButton(QStringLiteral("■"), QStringLiteral("録音終了"));
    Command3 = pictureButton(QStringLiteral("▶ Files"), QStringLiteral("録音済みファイルの再生"));
    Command4 = pictureButton(QStringLiteral("Timer"), QStringLiteral("タイマー録音設定"));
    Command5 = pictureButton(QStringLiteral("Sleep"), QStringLiteral("パソコンを休止状態にします"));
    Command5->setVisible(false);
    Command6 = pictureButton(QStringLiteral("Web"), QStringLiteral("ブラウザで接続"));
    Command7 = pictureButton(QStringLiteral("×"), QString());
    Command8 = pictureButton(QStringLiteral("_"), QString());
    Command9[1] = pictureButton(QStringLiteral("Mute"), QStringLiteral("音声ミュート"));
    Command9[0] = pictureButton(QStringLiteral("Unmute"), QString());
    Command9[0]->setVisible(false);
    Command10 = pictureButton(QStringLiteral("● Rec"), QStringLiteral("今すぐ録音開始"));

    auto *grid = new QGridLayout(this);
    for (int i = 0; i < 16; ++i) {
        Option1[i] = pictureButton(presetId(i), QString());
        Option1[i]->setCheckable(true);
        connect(Option1[i], &QPushButton::clicked, this, [this, i] {
            showSelected(i);
            Option1_Click(i);
        });
        grid->addWidget(Option1[i], 3 + i / 8, i % 8);
    }

    Label1 = new QLabel(QStringLiteral("108.5"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = Label1->font();
    digits.setPointSize(digits.pointSize() * 2);
    Label1->setFont(digits);
    Label2[0] = new QLabel(QStringLiteral("MHz"));
    Label10[0] = new QLabel(QStringLiteral("AM"));
    Label10[1] = new QLabel(QStringLiteral("FM"));
    setLabelColor(Label10[0], tunedisplay::UnlitLamp);
    setLabelColor(Label10[1], tunedisplay::LitLamp);
    lblStation = new QLabel(QStringLiteral("Station"));
    static const char *const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    auto *dayRow = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        Label5[i] = new QLabel(QString::fromLatin1(days[i]));
        setLabelColor(Label5[i], tunedisplay::UnlitLamp);
        dayRow->addWidget(Label5[i]);
    }
    Label6 = new QLabel(QStringLiteral("Encode"));
    Label7 = new QLabel(QStringLiteral("Record"));
    setLabelColor(Label6, RedUnlit);
    setLabelColor(Label7, RedUnlit);
    Label8 = new QLabel(QStringLiteral("Vantolo"));
    Label9 = new QLabel(QStringLiteral("http://"));
    setLabelColor(Label9, tunedisplay::LitLamp);
    auto *listeners = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        Picture2[i] = new QLabel(QStringLiteral("♪"));
        setLabelColor(Picture2[i], tunedisplay::LitLamp);
        listeners->addWidget(Picture2[i]);
    }
    for (QLabel *l : { Label1, Label2[0], lblStation, Label8 })
        setLabelColor(l, tunedisplay::LitLamp);

    grid->addWidget(Label8, 0, 0, 1, 2);
    grid->addWidget(Label10[0], 0, 2);
    grid->addWidget(Label10[1], 0, 3);
    grid->addWidget(Label1, 0, 4, 1, 2);
    grid->addWidget(Label2[0], 0, 6);
    grid->addWidget(lblStation, 1, 0, 1, 4);
    grid->addLayout(dayRow, 1, 4, 1, 4);
    grid->addWidget(Label6, 2, 0);
    grid->addWidget(Label7, 2, 1);
    grid->addLayout(listeners, 2, 2, 1, 2);
    grid->addWidget(Label9, 2, 4, 1, 4);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { Command1, Command10, Command2, Command3, Command4, Command6, Command5,
             Command9[1], Command9[0], Command8, Command7 })
        buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0, 1, 8);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer1->start();
    timHideRetry = new QTimer(this);
    timHideRetry->setInterval(5000);

    connect(Command9[0], &QPushButton::clicked, this, [this] { Command9_Click(0); });
    connect(Command9[1], &QPushButton::clicked, this, [this] { Command9_Click(1); });
    connect(Command7, &QPushButton::clicked, this, &QWidget::close);
}

void frmDesign::Form_Load()
{
    IniEdit &ini = m_ctx.ini;
    int top = twips::toPixels(ini.GetIni(QStringLiteral("Pos_D"), QStringLiteral("Top")));
    int left = twips::toPixels(ini.GetIni(QStringLiteral("Pos_D"), QStringLiteral("Left")));
    move(std::max(left, 0), std::max(top, 0));
    m_ctx.iCurPreset = -1;
    if (ini.GetIni(QStringLiteral("Sound"), QStringLiteral("Mute")) == QLatin1String("1"))
        Command9_Click(1);
    for (int i = 0; i < PresetCount; ++i)
        Option1[i]->setToolTip(ini.GetIni(stationSection(i), QStringLiteral("Name")));
}

void frmDesign::Command9_Click(int index)
{
    m_muted = index == 1;
    Command9[1]->setVisible(!m_muted);
    Command9[0]->setVisible(m_muted);
    m_ctx.ini.PutIni(QStringLiteral("Sound"), QStringLiteral("Mute"),
        m_muted ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmDesign::showSelected(int index)
{
    for (int i = 0; i < 16; ++i)
        Option1[i]->setChecked(i == index);
}

void frmDesign::selectPresetButton(int index)
{
    // As with option buttons, selecting the button raises its click only when
    // it was not selected already.
    const bool changed = !Option1[index]->isChecked();
    showSelected(index);
    if (changed)
        Option1_Click(index);
}

void frmDesign::Option1_Click(int)
{
    // A selection made by the program itself sends no tuning request.
    if (takeProgramPresetClick(m_ctx))
        return;
}

void frmDesign::setFrequencyText(const QString &text)
{
    Label1->setText(text);
}

void frmDesign::setBandLampColors(const QColor &amLamp, const QColor &fmLamp)
{
    setLabelColor(Label10[0], amLamp);
    setLabelColor(Label10[1], fmLamp);
}

void frmDesign::setUnitText(const QString &unit)
{
    Label2[0]->setText(unit);
}

void frmDesign::closeEvent(QCloseEvent *event)
{
    event->accept();
    QApplication::quit();
}
