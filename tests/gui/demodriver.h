#pragma once

// Finds and works the items of the program's window as a user would: items by name or text,
// clicks, the popups shown and their answers, the products the grid shows.

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

class DemoDriver
{
protected:
    // The visible item of that object name, or the visible checkable control with that text.
    QQuickItem *item(const QString &objectName) const;
    QQuickItem *itemWithText(const QString &text) const;
    // A click in the middle of the item.
    static void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton);
    // Every popup that stands over the main view (the first sign-in's questions) is closed,
    // including one still fading in and one the sequence opens after the last was closed.
    void closePopups();
    // The message popup whose text contains the given text: once it is open, or (state
    // "visible") from the start of its fade in to the end of its fade out.
    QObject *messagePopup(const QString &text, const char *state = "opened") const;
    // Clicks a button of a message popup ("acceptButton" or "declineButton") and waits until
    // the popup is gone (until its fade has ended, its modal shade takes the clicks).
    static void answer(QObject *popup, const char *button);
    // The products the grid shows now.
    QList<QObject *> shownProducts() const;
    // The item that has the keyboard focus, when it is a product tile or list row.
    QQuickItem *focusedTile() const;
    // The popups (not menus or tooltips) that are shown now.
    QList<QObject *> shownPopups(const char *state = "visible") const;
    // Every popup shown now is announced with a name: a dialog by its title, a message by its
    // first sentence.
    void verifyShownPopupsNamed(int atLeast);
    // Opens a popup with one of the window's functions, checks every shown popup's name and
    // closes them again.
    void openAndCheck(const std::function<void()> &open);
    // The first item below root, root included, that matches.
    static QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);
    // Saves the window's picture into ORV_ARTEFACT_DIR, when it is set.
    static void saveScreenshot(QQuickWindow *window, const QString &name);

    QQuickWindow *window = nullptr;
};
