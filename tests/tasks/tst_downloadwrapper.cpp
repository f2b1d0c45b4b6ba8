/*
 * Exercises a bare DownloadWrapper, the object through which a task reports its state, and pins
 * down which calls emit signals and which stay silent. Each test makes its own wrapper and
 * attaches spies just before the calls under test, because a QSignalSpy counts nothing emitted
 * earlier. The counts are read straight after the calls without running an event loop, so the
 * signals have to be emitted within the setters. The last test turns to lifetime and shows that
 * product and component are referred to but not owned.
 */
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "tasks/downloadwrapper.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

// Has no members and no set-up slots, so each test can be run alone or in another order.
class tst_DownloadWrapper : public QObject
{
    Q_OBJECT
private slots:
    void objectIdsAreUniqueUuidsInBraces();
    void constructionDefaults();
    void progressComparesFuzzily_data();
    void progressComparesFuzzily();
    void speedAndTimeLeftClampNegativeValues();
    void bytesSetTheSizeTexts();
    void sourceAndDestinationEmitNothing();
    void baseOperationsDoNothing();
    void retryOnlyAsks();
    void recordsAreNotOwned();
};

void tst_DownloadWrapper::objectIdsAreUniqueUuidsInBraces()
{
    DownloadWrapper a;
    DownloadWrapper b;
    QVERIFY(a.objectID() != b.objectID());
    for (const DownloadWrapper *task : {&a, &b}) {
        QVERIFY(task->objectID().startsWith(QLatin1Char('{')));
        QVERIFY(task->objectID().endsWith(QLatin1Char('}')));
        // fromString() returns a null UUID for text it cannot parse. It also accepts a UUID
        // without braces, which is why the braces are checked separately above.
        QVERIFY(!QUuid::fromString(task->objectID()).isNull());
    }
}

void tst_DownloadWrapper::constructionDefaults()
{
    DownloadWrapper task;
    QCOMPARE(task.downloadStatus(), StatusCodes::Null);
    QCOMPARE(task.downloadType(), DownloadType::SoftDownload);
    QVERIFY(task.queued());
    QVERIFY(!task.running());
    QVERIFY(task.retryPossible());
    // The expected text comes from the same locale call, so the test holds whatever language the
    // computer uses.
    QCOMPARE(task.sizeFrom(), QLocale().formattedDataSize(0, 2, QLocale::DataSizeTraditionalFormat));
    QCOMPARE(task.sizeTo(), task.sizeFrom());
    QCOMPARE(task.product(), nullptr);
    QCOMPARE(task.component(), nullptr);
}

void tst_DownloadWrapper::progressComparesFuzzily_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("emits");
    // The step of 1e-14 is about 3e-14 of 0.3, far below the relative limit of 1e-12, so it counts
    // as no change.
    QTest::newRow("within 1e-12 relative") << 0.3 << 0.3 + 1e-14 << 0;
    // A relative comparison with zero leaves no tolerance: even 1e-9 is a change, while zero to
    // zero in the next row is not.
    QTest::newRow("from zero to a tiny step") << 0.0 << 1e-9 << 1;
    QTest::newRow("zero to zero") << 0.0 << 0.0 << 0;
    QTest::newRow("a real change") << 0.3 << 0.31 << 1;
}

void tst_DownloadWrapper::progressComparesFuzzily()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, emits);
    DownloadWrapper task;
    // Set before the spy is attached, so a signal from this first step is not counted.
    task.setProgress(from);
    QSignalSpy spy(&task, &DownloadWrapper::progressChanged);
    task.setProgress(to);
    QCOMPARE(spy.size(), emits);
}

void tst_DownloadWrapper::speedAndTimeLeftClampNegativeValues()
{
    DownloadWrapper task;
    QSignalSpy speed(&task, &DownloadWrapper::speedChanged);
    QSignalSpy timeLeft(&task, &DownloadWrapper::timeLeftChanged);
    task.setSpeed(-5);
    task.setTimeLeft(-5);
    QCOMPARE(task.speed(), 0);
    QCOMPARE(task.timeLeft(), 0);
    // The -5 is compared as given and clamped afterwards, so a signal is emitted although the
    // value ends up as 0.
    QCOMPARE(speed.size(), 1);
    QCOMPARE(timeLeft.size(), 1);
    // The given value differs from the stored 0 again, so it emits again.
    task.setSpeed(-5);
    task.setTimeLeft(-5);
    QCOMPARE(speed.size(), 2);
    QCOMPARE(timeLeft.size(), 2);
    // Zero equals the stored value, so this time nothing is emitted and the count stays at 2.
    task.setSpeed(0);
    QCOMPARE(speed.size(), 2);
}

void tst_DownloadWrapper::bytesSetTheSizeTexts()
{
    DownloadWrapper task;
    QSignalSpy sizeTo(&task, &DownloadWrapper::sizeToChanged);
    // 1073741824 is 1024 * 1024 * 1024, which the traditional format writes as one GB with two
    // decimals.
    task.setBytesTo(1073741824);
    QCOMPARE(task.sizeTo(), QLocale().formattedDataSize(1073741824, 2, QLocale::DataSizeTraditionalFormat));
    QCOMPARE(sizeTo.size(), 1);
    // The same byte count again leaves the text as it is and emits nothing.
    task.setBytesTo(1073741824);
    QCOMPARE(sizeTo.size(), 1);

    QSignalSpy sizeFrom(&task, &DownloadWrapper::sizeFromChanged);
    task.setBytesFrom(2048);
    QCOMPARE(task.bytesFrom(), 2048);
    QCOMPARE(sizeFrom.size(), 1);
}

void tst_DownloadWrapper::sourceAndDestinationEmitNothing()
{
    DownloadWrapper task;
    QSignalSpy source(&task, &DownloadWrapper::sourceChanged);
    QSignalSpy destination(&task, &DownloadWrapper::destinationChanged);
    task.setSource(QStringLiteral("https://example.invalid/a"));
    task.setDestination(QStringLiteral("/tmp/x"));
    QCOMPARE(task.source(), QStringLiteral("https://example.invalid/a"));
    QCOMPARE(task.destination(), QStringLiteral("/tmp/x"));
    // Both values were stored, but silently: code that listens for these signals does not learn of
    // a change made through the setters.
    QCOMPARE(source.size(), 0);
    QCOMPARE(destination.size(), 0);
}

void tst_DownloadWrapper::baseOperationsDoNothing()
{
    DownloadWrapper task;
    int emitted = 0;
    const QMetaObject *meta = task.metaObject();
    // Count every signal through a spy on each one.
    QList<QSignalSpy *> spies;
    // Starting at methodOffset() leaves out what is inherited, such as the destroyed() signal of
    // QObject, and covers the signals DownloadWrapper declares itself.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies.append(new QSignalSpy(&task, method));
    }
    task.start();
    task.stop();
    task.pause();
    task.resume();
    // The spies were made with new, as a QSignalSpy cannot be copied into a list, so each is
    // deleted once its count is added.
    for (QSignalSpy *spy : spies) {
        emitted += spy->size();
        delete spy;
    }
    QCOMPARE(emitted, 0);
    QVERIFY(task.queued());
    QVERIFY(!task.running());
}

void tst_DownloadWrapper::retryOnlyAsks()
{
    DownloadWrapper task;
    // The text is set before the spies exist, so the zero counted for it below belongs to retry()
    // alone.
    task.setStatusText(QStringLiteral("Cancelled!"));
    QSignalSpy retry(&task, &DownloadWrapper::retryClicked);
    QSignalSpy status(&task, &DownloadWrapper::statusTextChanged);
    task.retry();
    // retry() passes the request on as a signal and leaves the status text to whoever handles it.
    QCOMPARE(retry.size(), 1);
    QCOMPARE(status.size(), 0);
    QCOMPARE(task.statusText(), QStringLiteral("Cancelled!"));
}

// The catalogue owns its records; a task that outlives them (logout) sees none.
void tst_DownloadWrapper::recordsAreNotOwned()
{
    // Neither record gets a parent, so the test has to delete both itself, as it does further
    // down.
    auto *product = new ProductObject;
    auto *component = new ComponentObject;
    {
        DownloadWrapper task;
        task.setProduct(product);
        task.setComponent(component);
        QCOMPARE(task.product(), product);
        QCOMPARE(task.component(), component);
    }
    // Reading the name would touch freed memory if the wrapper had deleted the product with
    // itself.
    QCOMPARE(product->name(), QString()); // still alive after the task
    DownloadWrapper task;
    task.setProduct(product);
    task.setComponent(component);
    delete product;
    delete component;
    // The records went first this time. The getters have to return null and not the old addresses,
    // so the wrapper must notice their destruction, as a QPointer does.
    QCOMPARE(task.product(), nullptr);
    QCOMPARE(task.component(), nullptr);
}

QTEST_GUILESS_MAIN(tst_DownloadWrapper)
#include "tst_downloadwrapper.moc"
