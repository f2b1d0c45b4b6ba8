#include "demodriver.h"

#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"

#include <QAccessible>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QTest>

QQuickItem *DemoDriver::item(const QString &objectName) const
{
    return findItem(window->contentItem(),
                    [&objectName](QQuickItem *i) { return i->objectName() == objectName && i->isVisible(); });
}

QQuickItem *DemoDriver::itemWithText(const QString &text) const
{
    return findItem(window->contentItem(), [&text](QQuickItem *i) {
        return i->property("text").toString() == text && i->isVisible() && i->property("checkable").isValid();
    });
}

void DemoDriver::click(QQuickItem *target, Qt::MouseButton button)
{
    QVERIFY(target);
    QTest::mouseClick(target->window(), button, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

// Every popup that stands over the main view (the first sign-in's questions) is closed,
// including one still fading in and one the sequence opens after the last was closed.
void DemoDriver::closePopups()
{
    const auto closeShown = [this] {
        bool shown = false;
        const QList<QObject *> objects = window->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (!object->inherits("QQuickPopup") || !object->property("visible").toBool())
                continue;
            shown = true;
            // Until a popup's fade has ended, its modal shade takes the clicks.
            if (object->property("opened").toBool())
                QMetaObject::invokeMethod(object, "close");
        }
        if (auto *guide = window->property("guide").value<QObject *>())
            QMetaObject::invokeMethod(guide, "hide");
        return !shown;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closeShown(), 15000);
}

// The message popup whose text contains the given text: once it is open, or (state
// "visible") from the start of its fade in to the end of its fade out.
QObject *DemoDriver::messagePopup(const QString &text, const char *state) const
{
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (object->inherits("QQuickPopup") && object->property(state).toBool()
            && object->property("message").toString().contains(text))
            return object;
    }
    return nullptr;
}

// Clicks a button of a message popup ("acceptButton" or "declineButton") and waits until
// the popup is gone (until its fade has ended, its modal shade takes the clicks).
void DemoDriver::answer(QObject *popup, const char *button)
{
    QVERIFY(popup);
    auto *target = popup->findChild<QQuickItem *>(QLatin1String(button));
    QVERIFY(target);
    const QPointer<QObject> guard(popup);
    click(target);
    QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->property("visible").toBool(), 5000);
}

// The products the grid shows now.
QList<QObject *> DemoDriver::shownProducts() const
{
    QList<QObject *> shown;
    QObject *view = window->findChild<QObject *>(QStringLiteral("productsView"));
    auto *rows = view ? view->property("proxy").value<QObject *>()->property("proxyModel").value<ObjectModel *>()
                      : nullptr;
    if (!rows)
        return shown;
    for (QObject *row : rows->objects()) {
        for (ProductObject *product : row->property("products").value<QList<ProductObject *>>())
            shown.append(product);
    }
    return shown;
}

// The item that has the keyboard focus, when it is a product tile or list row.
QQuickItem *DemoDriver::focusedTile() const
{
    QQuickItem *focused = window->activeFocusItem();
    return focused
            && (focused->objectName() == QLatin1String("productTile")
                || focused->objectName() == QLatin1String("productRow"))
        ? focused
        : nullptr;
}

// The popups (not menus or tooltips) that are shown now.
QList<QObject *> DemoDriver::shownPopups(const char *state) const
{
    QList<QObject *> objects = window->findChildren<QObject *>();
    objects += window->contentItem()->findChildren<QObject *>();
    QList<QObject *> shown;
    for (QObject *object : objects) {
        if (!shown.contains(object) && object->inherits("QQuickPopup") && !object->inherits("QQuickMenu")
            && !object->inherits("QQuickToolTip") && object->property(state).toBool())
            shown.append(object);
    }
    return shown;
}

// Every popup shown now is announced with a name: a dialog by its title, a message by its
// first sentence.
void DemoDriver::verifyShownPopupsNamed(int atLeast)
{
    const QList<QObject *> shown = shownPopups();
    QVERIFY2(shown.size() >= atLeast, "the popup did not open");
    for (QObject *object : shown) {
        auto *content = object->property("contentItem").value<QQuickItem *>();
        QVERIFY(content && content->parentItem());
        QAccessibleInterface *popup = QAccessible::queryAccessibleInterface(content->parentItem());
        QVERIFY(popup);
        QVERIFY2(
            !popup->text(QAccessible::Name).isEmpty(),
            qPrintable(QStringLiteral("an unnamed popup: ") + QString::fromLatin1(object->metaObject()->className())));
        QCOMPARE(popup->role(), QAccessible::Dialog);
    }
}

// Opens a popup with one of the window's functions, checks every shown popup's name and
// closes them again.
void DemoDriver::openAndCheck(const std::function<void()> &open)
{
    open();
    QTRY_VERIFY_WITH_TIMEOUT(!shownPopups("opened").isEmpty(), 5000);
    verifyShownPopupsNamed(1);
    closePopups();
}

QQuickItem *DemoDriver::findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (match(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, match))
            return found;
    return nullptr;
}

void DemoDriver::saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ORV_ARTEFACT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(window->grabWindow().save(folder + QLatin1Char('/') + name));
}
