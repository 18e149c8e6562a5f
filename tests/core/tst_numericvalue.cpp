// Reading a number from the start of a text, as the settings and forms read them.
#include "core/numericvalue.h"

#include <QtTest>

#include <cmath>

class TestNumericValue : public QObject
{
    Q_OBJECT
private slots:
    void numberAtTheStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "594" << 594.0;
        QTest::newRow("decimal") << "83.6" << 83.6;
        QTest::newRow("trailing letters") << "83.6MHz" << 83.6;
        QTest::newRow("leading blanks") << "  \t90.1" << 90.1;
        // Blanks are skipped even between digits and around the point, so this reads as 83.6
        // instead of stopping after the 8.
        QTest::newRow("blanks inside") << "8 3 . 6" << 83.6;
        QTest::newRow("second point ends") << "76.1.5" << 76.1;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing point") << "108." << 108.0;
        QTest::newRow("sign") << "-12" << -12.0;
        QTest::newRow("plus sign") << "+ 7" << 7.0;
        QTest::newRow("empty") << "" << 0.0;
        // Reading ends at the first character that cannot belong to a number. Nothing was read by
        // then, so the result is 0.0, which a caller cannot tell from a real zero.
        QTest::newRow("letters first") << "FM83.6" << 0.0;
        QTest::newRow("only a point") << "." << 0.0;
        QTest::newRow("comma is no decimal point") << "83,6" << 83.0;
        QTest::newRow("full-width digits are no number") << "８３" << 0.0;
    }
    void numberAtTheStart()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(numericValue(text), value);
    }

    void tooLargeIsOutOfEveryRange()
    {
        // 400 nines exceed the largest double, about 1.8e308, so the result is infinity and fails
        // any upper limit a caller compares it with.
        QVERIFY(std::isinf(numericValue(QString(400, QLatin1Char('9')))));
        // The other extreme, 1e-401, is below the smallest double and becomes plain zero.
        QCOMPARE(numericValue(
                     QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1")),
            0.0);
    }
};

QTEST_GUILESS_MAIN(TestNumericValue)
#include "tst_numericvalue.moc"
