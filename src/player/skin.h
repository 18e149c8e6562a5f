#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QPixmap>
#include <QSize>

#include <array>

// The player window's skin: a dark radio body with a display panel, keys with
// drawn symbols, lamps and seven-segment digits. Everything is drawn in code.
namespace skin
{

inline const QColor Body(40, 42, 48);
inline const QColor Panel(12, 16, 28);
inline const QColor PanelEdge(70, 76, 96);
inline const QColor Print(214, 218, 228); // printing on the body
inline const QColor SegmentOn(150, 225, 255);
inline const QColor SegmentOff(24, 30, 48);

// One seven-segment picture: digit 0..9, or -1 for a blank place (all segments
// dark), with or without the decimal point lit.
QPixmap digitPicture(int digit, bool point, QSize size, bool withPointPlace);

// A set of the ten digit pictures.
std::array<QPixmap, 10> digitSet(QSize size, bool point, bool withPointPlace);

// The colon that blinks between the clock's hours and minutes.
QPixmap colonPicture(QSize size);

// A listener picture: `people` small figures.
QPixmap listenerPicture(int people, QSize size);

// The tray icon: a small radio.
QPixmap radioIcon(int size);

// The outline of the radio's body, which is the player window's shape.
QPainterPath bodyOutline(QSize size);

} // namespace skin

// A key of the body with a drawn symbol. Its text is its accessible name and
// is not painted. Tab reaches it, with a ring around it, and Space or Enter press it.
class SkinButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Symbol {
        Settings,
        Stop,
        Files,
        Timer,
        Sleep,
        Web,
        Close,
        Minimise,
        Mute,
        Unmute,
        Record,
        Caption, // the button's text is painted
    };
    SkinButton(Symbol symbol, const QString &accessibleName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    void paintKey(QPainter &painter, bool lit);
    Symbol m_symbol;
    bool m_hover = false;
    // The focus ring shows once the keyboard is in use, not for the focus a
    // window hands its first key when it opens.
    bool m_keyboardFocus = false;
};

// A graphical option button of a preset: a key with its name and a lamp that
// shows it selected. Selecting it by a click or by the program raises toggled;
// a click on the selected button leaves it selected. Every release of a mouse
// button, and every press by Space or Enter, raises mouseUp after the click.
// The lamp of the selected button burns bright while the stream is on air and
// dim while the radio is only tuned to it.
class PresetButton : public SkinButton
{
    Q_OBJECT
public:
    PresetButton(const QString &name, QWidget *parent);
    void setOnAir(bool onAir);

signals:
    void mouseUp();

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool m_onAir = false;
};

// A lamp: a plate filled with the label's text colour (its lamp colour) and
// its caption printed over it in a colour that stays readable lit and unlit.
class LampLabel : public QLabel
{
    Q_OBJECT
public:
    LampLabel(const QString &caption, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
