/*
 * Paints the look of the player window with QPainter, without loading image files. The functions
 * in namespace skin build finished pictures from a size, while the widgets below repaint
 * themselves from their current state. SkinButton tracks hover and keyboard focus and draws a key
 * face through paintKey, which PresetButton reuses under its own lamp and caption. PresetButton
 * also emits mouseUp after the base class has handled the release or key, so a click's selection
 * comes first. LampLabel takes its lamp colour from its palette.
 */
#include "player/skin.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace
{

// Segments a, b, c, d, e, f, g of each digit.
constexpr unsigned char Segments[10] = {
    0b0111111, // 0: a b c d e f
    0b0000110, // 1: b c
    0b1011011, // 2: a b d e g
    0b1001111, // 3: a b c d g
    0b1100110, // 4: b c f g
    0b1101101, // 5: a c d f g
    0b1111101, // 6: a c d e f g
    0b0000111, // 7: a b c
    0b1111111, // 8
    0b1101111, // 9: a b c d f g
};

// A bar with pointed ends, centred on height y. With x1 = 0, x2 = 20, y = 10 and t = 4 the tips
// lie at x 0 and 20, and the flat edges run from x 2 to 18 at heights 8 and 12.
QPolygonF horizontalSegment(qreal x1, qreal x2, qreal y, qreal t)
{
    return QPolygonF({ { x1, y }, { x1 + t / 2, y - t / 2 }, { x2 - t / 2, y - t / 2 }, { x2, y },
        { x2 - t / 2, y + t / 2 }, { x1 + t / 2, y + t / 2 } });
}

// The same bar turned upright: y1 and y2 are its tips and x its centre line. The slanted ends let
// it meet a horizontal bar at a corner without overlapping it.
QPolygonF verticalSegment(qreal x, qreal y1, qreal y2, qreal t)
{
    return QPolygonF({ { x, y1 }, { x + t / 2, y1 + t / 2 }, { x + t / 2, y2 - t / 2 }, { x, y2 },
        { x - t / 2, y2 - t / 2 }, { x - t / 2, y1 + t / 2 } });
}

// A colour that reads well printed over a plate of colour `plate`.
QColor printOver(const QColor &plate)
{
    // Green counts most and blue least, as the eye sees them. Pure red gives 0.2126 and so gets
    // light print; (192, 192, 255) gives about 0.77 and gets dark print.
    const qreal luminance
        = 0.2126 * plate.redF() + 0.7152 * plate.greenF() + 0.0722 * plate.blueF();
    return luminance > 0.45 ? QColor(16, 16, 24) : QColor(240, 240, 245);
}

bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

namespace skin
{

// A digit outside 0 to 9 gives a place with its segments unlit. `point` has an effect only
// together with `withPointPlace`, which reserves the right 22 percent of the width for the point.
QPixmap digitPicture(int digit, bool point, QSize size, bool withPointPlace)
{
    QPixmap picture(size);
    picture.fill(Panel);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal digitWidth = withPointPlace ? w * 0.78 : w;
    // The segment thickness follows the digit's width but stays at 2 pixels or more. For a picture
    // 50 wide with a point place, digitWidth is 39 and t is 6.63.
    const qreal t = std::max(2.0, digitWidth * 0.17);
    const qreal g = t * 0.18;
    // Segments are placed by their centre lines, so half the thickness plus one pixel keeps their
    // outer edges inside the picture.
    const qreal left = t / 2 + 1;
    const qreal right = digitWidth - t / 2 - 1;
    const qreal top = t / 2 + 1;
    const qreal bottom = h - t / 2 - 1;
    const qreal mid = h / 2;
    const QPolygonF segments[7] = {
        horizontalSegment(left + g, right - g, top, t), // a
        verticalSegment(right, top + g, mid - g, t), // b
        verticalSegment(right, mid + g, bottom - g, t), // c
        horizontalSegment(left + g, right - g, bottom, t), // d
        verticalSegment(left, mid + g, bottom - g, t), // e
        verticalSegment(left, top + g, mid - g, t), // f
        horizontalSegment(left + g, right - g, mid, t), // g
    };
    // Bit s of the pattern belongs to segments[s], so both tables must keep the order a to g.
    // Digit 2 is 0b1011011: bits 0, 1, 3, 4 and 6 light a, b, d, e and g.
    const unsigned lit = digit >= 0 && digit <= 9 ? Segments[digit] : 0;
    for (int s = 0; s < 7; ++s) {
        // Unlit segments are drawn too, in their own colour, so a place shows its full shape
        // whatever the digit.
        p.setBrush((lit >> s) & 1 ? SegmentOn : SegmentOff);
        p.drawPolygon(segments[s]);
    }
    if (withPointPlace) {
        p.setBrush(point ? SegmentOn : SegmentOff);
        const qreal r = t * 0.55;
        // Centred in the strip right of the digit: with w = 50 and digitWidth = 39 the centre is
        // at x 44.5, level with the bottom segment.
        p.drawEllipse(QPointF((digitWidth + w) / 2, bottom), r, r);
    }
    return picture;
}

// Entry d holds the picture of digit d, so a digit's value can serve directly as the index.
std::array<QPixmap, 10> digitSet(QSize size, bool point, bool withPointPlace)
{
    std::array<QPixmap, 10> set;
    for (int d = 0; d < 10; ++d)
        set[d] = digitPicture(d, point, size, withPointPlace);
    return set;
}

QPixmap colonPicture(QSize size)
{
    QPixmap picture(size);
    picture.fill(Panel);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(SegmentOn);
    const qreal r = size.width() * 0.3;
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.3), r, r);
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.7), r, r);
    return picture;
}

QPixmap listenerPicture(int people, QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 80));
    const qreal step = size.width() / 3.0;
    const qreal h = size.height();
    for (int i = 0; i < people; ++i) {
        // The picture has three columns, and the second term centres a smaller group. At width 60
        // the step is 20: one person stands at x 30, two at 20 and 40, three at 10, 30 and 50.
        // More than three would not fit, and zero leaves the picture transparent.
        const qreal cx = step * (i + 0.5) + (3 - people) * step / 2;
        p.drawEllipse(QPointF(cx, h * 0.3), step * 0.22, step * 0.22);
        p.drawRoundedRect(QRectF(cx - step * 0.32, h * 0.52, step * 0.64, h * 0.42), 3, 3);
    }
    return picture;
}

QPixmap radioIcon(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(Print, s / 16));
    // The aerial comes first so that the body drawn next covers its lower end. The measures are
    // fractions of the size, which keeps the proportions at other icon sizes.
    p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.75, s * 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(Body.lighter(150));
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.3, s * 0.88, s * 0.6), s / 10, s / 10);
    p.setBrush(Panel);
    p.drawRect(QRectF(s * 0.14, s * 0.4, s * 0.44, s * 0.2));
    p.setBrush(SegmentOn);
    p.drawRect(QRectF(s * 0.18, s * 0.45, s * 0.2, s * 0.1));
    p.setBrush(QColor(255, 200, 80));
    p.drawEllipse(QPointF(s * 0.74, s * 0.6), s * 0.12, s * 0.12);
    return picture;
}

QPainterPath bodyOutline(QSize size)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10, 10);
    return outline;
}

} // namespace skin

SkinButton::SkinButton(Symbol symbol, const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    // Of the symbols, only Caption draws this text; the others show a picture and leave the name
    // to assistive tools.
    setText(accessibleName);
    setAccessibleName(accessibleName);
    // Tab reaches every key; a mouse press leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SkinButton::focusInEvent(QFocusEvent *event)
{
    // Remembers whether focus came by key, since only then is the focus ring drawn. Focus that
    // returns for another reason, such as the window being activated again, clears the flag until
    // a key is pressed.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason
        || event->reason() == Qt::BacktabFocusReason || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void SkinButton::keyPressEvent(QKeyEvent *event)
{
    // A key press shows that the keyboard is in use, so the ring appears even if focus arrived
    // another way.
    if (!m_keyboardFocus) {
        m_keyboardFocus = true;
        update();
    }
    if (isEnterKey(event)) {
        // Enter clicks on the press, not on the release. The repeats of a held key are swallowed,
        // so holding it down clicks once.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SkinButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Draws the key face and, if due, the focus ring. It leaves its own pen and brush set on the
// painter, so callers must choose theirs before drawing on top.
void SkinButton::paintKey(QPainter &p, bool lit)
{
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor top = isDown() ? QColor(38, 40, 46) : QColor(84, 88, 98);
    QColor bottom = isDown() ? QColor(54, 56, 64) : QColor(50, 52, 60);
    if (m_hover && !isDown()) {
        top = top.lighter(115);
        bottom = bottom.lighter(115);
    }
    // Comes last so that a lit key keeps its colours whether pressed or hovered over.
    if (lit) {
        top = QColor(96, 88, 64);
        bottom = QColor(64, 58, 40);
    }
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, top);
    face.setColorAt(1, bottom);
    p.setPen(QPen(QColor(18, 18, 22), 1));
    p.setBrush(face);
    p.drawRoundedRect(r, 4, 4);
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(skin::SegmentOn, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
}

void SkinButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKey(p, false);

    // The symbol fills a square of 62 percent of the shorter side: on a 40 by 30 key that is 18.6
    // pixels. It moves half a pixel right and down while the key is pressed.
    const qreal side = std::min(width(), height()) * 0.62;
    const QPointF c = QRectF(rect()).center() + (isDown() ? QPointF(0.5, 0.5) : QPointF());
    const QRectF box(c.x() - side / 2, c.y() - side / 2, side, side);
    const QPen line(
        skin::Print, std::max(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);

    switch (m_symbol) {
    case Symbol::Settings: {
        p.save();
        p.translate(c);
        p.setPen(Qt::NoPen);
        p.setBrush(skin::Print);
        // Eight turns of 45 degrees about the centre place the teeth of a gear. The disc drawn
        // next hides their inner ends, and the small grey disc stands for the hole. The restore
        // undoes the shifted origin.
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-side * 0.1, -side * 0.5, side * 0.2, side * 0.3));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(), side * 0.36, side * 0.36);
        p.setBrush(QColor(60, 62, 70));
        p.drawEllipse(QPointF(), side * 0.15, side * 0.15);
        p.restore();
        break;
    }
    case Symbol::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(skin::Print);
        p.drawRect(box.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15));
        break;
    case Symbol::Files: {
        p.drawLine(QPointF(box.left(), box.top() + side * 0.2),
            QPointF(box.left() + side * 0.35, box.top() + side * 0.2));
        p.drawLine(QPointF(box.left(), box.center().y()),
            QPointF(box.left() + side * 0.35, box.center().y()));
        p.drawLine(QPointF(box.left(), box.bottom() - side * 0.2),
            QPointF(box.left() + side * 0.35, box.bottom() - side * 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(skin::Print);
        p.drawPolygon(QPolygonF({ { box.left() + side * 0.5, box.top() + side * 0.05 },
            { box.right(), box.center().y() },
            { box.left() + side * 0.5, box.bottom() - side * 0.05 } }));
        break;
    }
    case Symbol::Timer:
        p.drawEllipse(box);
        p.drawLine(c, QPointF(c.x(), box.top() + side * 0.2));
        p.drawLine(c, QPointF(box.right() - side * 0.25, c.y()));
        break;
    case Symbol::Sleep: {
        QPainterPath moon;
        moon.addEllipse(box);
        QPainterPath bite;
        // Cutting away a copy of the disc moved right and up leaves a crescent.
        bite.addEllipse(box.translated(side * 0.35, -side * 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 120));
        p.drawPath(moon.subtracted(bite));
        break;
    }
    case Symbol::Web:
        p.setPen(QPen(skin::Print, std::max(1.2, side / 12)));
        p.drawEllipse(box);
        p.drawEllipse(box.adjusted(side * 0.28, 0, -side * 0.28, 0));
        p.drawLine(QPointF(box.left(), c.y()), QPointF(box.right(), c.y()));
        break;
    case Symbol::Close:
        p.drawLine(box.topLeft() + QPointF(side * 0.15, side * 0.15),
            box.bottomRight() - QPointF(side * 0.15, side * 0.15));
        p.drawLine(box.topRight() + QPointF(-side * 0.15, side * 0.15),
            box.bottomLeft() + QPointF(side * 0.15, -side * 0.15));
        break;
    case Symbol::Minimise:
        p.drawLine(QPointF(box.left() + side * 0.15, box.bottom() - side * 0.15),
            QPointF(box.right() - side * 0.15, box.bottom() - side * 0.15));
        break;
    case Symbol::Mute:
    // Both symbols share the loudspeaker. Mute adds sound waves and Unmute a red cross, so the key
    // pictures the sound as it is before the click.
    case Symbol::Unmute: {
        p.setPen(Qt::NoPen);
        p.setBrush(skin::Print);
        const qreal x = box.left();
        p.drawPolygon(
            QPolygonF({ { x, c.y() - side * 0.16 }, { x + side * 0.2, c.y() - side * 0.16 },
                { x + side * 0.45, c.y() - side * 0.42 }, { x + side * 0.45, c.y() + side * 0.42 },
                { x + side * 0.2, c.y() + side * 0.16 }, { x, c.y() + side * 0.16 } }));
        p.setBrush(Qt::NoBrush);
        if (m_symbol == Symbol::Mute) {
            p.setPen(QPen(skin::Print, std::max(1.2, side / 12), Qt::SolidLine, Qt::RoundCap));
            // QPainter counts angles in sixteenths of a degree: the arc starts at -50 degrees and
            // spans 100, so it opens evenly about the right-hand direction.
            p.drawArc(QRectF(x + side * 0.3, c.y() - side * 0.3, side * 0.5, side * 0.6), -50 * 16,
                100 * 16);
            p.drawArc(
                QRectF(x + side * 0.3, c.y() - side * 0.5, side * 0.7, side), -50 * 16, 100 * 16);
        } else {
            p.setPen(
                QPen(QColor(255, 110, 100), std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x + side * 0.6, c.y() - side * 0.2),
                QPointF(box.right(), c.y() + side * 0.2));
            p.drawLine(QPointF(x + side * 0.6, c.y() + side * 0.2),
                QPointF(box.right(), c.y() - side * 0.2));
        }
        break;
    }
    case Symbol::Record:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 40, 40));
        p.drawEllipse(box.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12));
        break;
    case Symbol::Caption:
        p.setPen(skin::Print);
        p.drawText(rect(), Qt::AlignCenter, text());
        break;
    }
}

PresetButton::PresetButton(const QString &name, QWidget *parent)
    : SkinButton(Symbol::Caption, name, parent)
{
    // Checkable does not mean exclusive: selecting one preset does not by itself clear another.
    setCheckable(true);
}

void PresetButton::setOnAir(bool onAir)
{
    if (m_onAir == onAir)
        return;
    m_onAir = onAir;
    // Only a selected preset shows the on-air state. For the others the value is just stored, and
    // the repaint on selection picks it up.
    if (isChecked())
        update();
}

// QAbstractButton calls this during a click, where its default would switch a checked button off.
// A second click still emits clicked, though the state does not change.
void PresetButton::nextCheckState()
{
    // An option button stays selected when it is clicked again.
    if (!isChecked())
        setChecked(true);
}

void PresetButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        SkinButton::mousePressEvent(event);
    else
        event->accept();
}

void PresetButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        SkinButton::mouseReleaseEvent(event);
    else
        event->accept();
    // Emitted for whichever button was released, and also when a left press is let go outside the
    // key. It can therefore come without a click; when there is one, clicked has already been
    // emitted.
    emit mouseUp();
}

void PresetButton::keyPressEvent(QKeyEvent *event)
{
    // The base class performs the click for Enter, so mouseUp follows it just as after a mouse
    // click.
    SkinButton::keyPressEvent(event);
    if (isEnterKey(event) && !event->isAutoRepeat())
        emit mouseUp();
}

void PresetButton::keyReleaseEvent(QKeyEvent *event)
{
    // Space presses on release, as a mouse button does.
    const bool pressed = event->key() == Qt::Key_Space && !event->isAutoRepeat() && isDown();
    // The test above must run before this call, which ends the pressed state that isDown()
    // reports.
    SkinButton::keyReleaseEvent(event);
    if (pressed)
        emit mouseUp();
}

void PresetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKey(p, isChecked());
    const QRectF lamp(width() / 2.0 - 7, 3, 14, 3);
    p.setPen(Qt::NoPen);
    // The lamp has three levels: bright when selected and on air, dim amber when only selected,
    // and unlit otherwise. The caption colour follows the same choice.
    const bool bright = isChecked() && m_onAir;
    const QColor unlit(70, 62, 44);
    p.setBrush(bright ? QColor(255, 196, 64) : isChecked() ? QColor(150, 112, 40) : unlit);
    p.drawRoundedRect(lamp, 1.5, 1.5);
    QFont face = font();
    face.setBold(true);
    // A key 30 high gets 14-pixel letters; 9 is the lower limit for small keys.
    face.setPixelSize(std::max(9, height() / 2 - 1));
    p.setFont(face);
    p.setPen(bright ? QColor(255, 226, 150) : isChecked() ? QColor(200, 180, 130) : skin::Print);
    // Moving the top edge down by 4 lowers the centred caption by 2 pixels, away from the lamp.
    p.drawText(rect().adjusted(0, 4, 0, 0), Qt::AlignCenter, text());
}

LampLabel::LampLabel(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
}

void LampLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The label's text colour serves as the lamp's plate, so changing that palette colour lights
    // or dims the lamp. The caption's own colour is then derived from it by printOver.
    const QColor lamp = palette().color(QPalette::WindowText);
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.setBrush(lamp);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    QFont face = font();
    face.setBold(true);
    // Leaves 6 pixels of the height free, so a lamp 18 high gets 12-pixel letters, and never goes
    // below 8.
    face.setPixelSize(std::max(8, height() - 6));
    p.setFont(face);
    p.setPen(printOver(lamp));
    p.drawText(rect(), Qt::AlignCenter, text());
}
