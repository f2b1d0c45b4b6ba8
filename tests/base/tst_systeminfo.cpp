#include "base/systeminfo.h"

#include <QRegularExpression>
#include <QTest>

class tst_SystemInfo : public QObject
{
    Q_OBJECT
private slots:
    void systemIdIsShortAndStable();
};

void tst_SystemInfo::systemIdIsShortAndStable()
{
    const QByteArray id = systemId();
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}$").match(QString::fromLatin1(id)).hasMatch(), id.constData());
    QCOMPARE(systemId(), id);
}

QTEST_GUILESS_MAIN(tst_SystemInfo)
#include "tst_systeminfo.moc"
