#include "base/producttyperules.h"

#include <QMetaEnum>
#include <QTest>

// Code that asks "not a library" means software or VKS: every type has to fall into exactly
// one of the three kinds, and a library into exactly one of its own kinds.
class tst_ProductTypeRules : public QObject
{
    Q_OBJECT

private slots:
    void everyTypeHasOneKind_data()
    {
        QTest::addColumn<int>("type");
        const QMetaEnum types = QMetaEnum::fromType<ProductType::Value>();
        for (int i = 0; i < types.keyCount(); ++i)
            QTest::newRow(types.key(i)) << types.value(i);
    }

    void everyTypeHasOneKind()
    {
        QFETCH(int, type);
        const auto value = ProductType::Value(type);
        using namespace producttype;
        QCOMPARE(int(isSoftware(value)) + int(isVks(value)) + int(isLibrary(value)), 1);
        const int libraryKinds = int(isZoLibrary(value)) + int(isKaLibrary(value)) + int(isTalPack(value));
        QCOMPARE(libraryKinds, isLibrary(value) ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(tst_ProductTypeRules)
#include "tst_producttyperules.moc"
