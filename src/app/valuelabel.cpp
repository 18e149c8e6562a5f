#include "app/valuelabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace
{

// What a screen reader asks of a value label: its caption as the name, the
// text it shows as the description.
class AccessibleValueLabel : public QAccessibleWidget
{
public:
    explicit AccessibleValueLabel(QWidget *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *accessibleValueLabel(const QString &className, QObject *object)
{
    if (className == QLatin1String("ValueLabel") && object && object->isWidgetType())
        return new AccessibleValueLabel(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ValueLabel::ValueLabel(const QString &caption, const QString &value)
    : QLabel(value)
    , m_announced(value)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleValueLabel);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(caption);
}

void ValueLabel::paintEvent(QPaintEvent *event)
{
    // QLabel tells nobody of a new text; the first paint of it does.
    if (text() != m_announced) {
        m_announced = text();
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    QLabel::paintEvent(event);
}
