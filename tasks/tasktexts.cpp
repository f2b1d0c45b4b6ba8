/*
 * Turns a task's origin into its row title, its start message and the status its product shows
 * meanwhile. Each function is a switch over TaskOrigin, and the two text functions pass their
 * chosen prefix to withNames, which adds the names. The product and component are only read, and
 * no state is kept. Because the wording depends on the status being Update at the time of the
 * call, ask before that status is overwritten.
 */
#include "tasks/tasktexts.h"

#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"

#include <QCoreApplication>

namespace tasktexts {

namespace {

// The product must not be null; both callers return early without one. A null component just drops
// the suffix: "Install: " with product "Strings" and component "Legato" gives "Install: Strings -
// Legato", or "Install: Strings" without the component.
QString withNames(const QString &head, const ProductObject *product, const ComponentObject *component,
                  bool addComponent)
{
    QString text = head + product->name();
    if (addComponent && component)
        text += QStringLiteral(" - ") + component->name();
    return text;
}

} // namespace

QString taskName(TaskOrigin origin, const ProductObject *product, const ComponentObject *component)
{
    if (!product)
        return {};
    // The two update states are kept apart because the origins differ in which one counts: file
    // downloads and library installs follow the component, while the other downloads and installs
    // follow the product.
    const bool productUpdate = product->status() == StatusCodes::Update;
    const bool componentUpdate = component && component->status() == StatusCodes::Update;
    // The literal with its colon and trailing space, the context and the disambiguation text
    // together form the translation key. Changing one of them here without the translation files
    // makes the text fall back to the untranslated literal.
    const auto download = [](bool update) {
        return update
            ? QCoreApplication::translate("DownloadModel",
                                          "Update Download: ", "Name of task in process list, product name after colon")
            : QCoreApplication::translate("DownloadModel",
                                          "Download: ", "Name of task in process list, product name after colon");
    };
    const auto install = [](bool update) {
        return update
            ? QCoreApplication::translate("DownloadModel",
                                          "Update: ", "Name of task in process list, product name after colon")
            : QCoreApplication::translate("DownloadModel",
                                          "Install: ", "Name of task in process list, product name after colon");
    };
    const QString uninstall = QCoreApplication::translate(
        "DownloadModel", "Uninstall: ", "Name of task in process list, product name after colon");
    // There is no default branch, so a compiler with switch warnings enabled can point out an
    // origin added to the enum but not handled here.
    switch (origin) {
    // The component decides between "Download: " and "Update Download: ", yet its name is left out
    // of the title.
    case TaskOrigin::FileDownload: return withNames(download(componentUpdate), product, component, false);
    case TaskOrigin::TorrentDownload: return withNames(download(productUpdate), product, component, true);
    case TaskOrigin::LibInstall: return withNames(install(componentUpdate), product, component, true);
    case TaskOrigin::VKSInstall: return withNames(install(productUpdate), product, component, true);
    case TaskOrigin::SoftInstall: return withNames(install(productUpdate), product, component, false);
    case TaskOrigin::SoftUninstall:
    case TaskOrigin::QTNTrumpetsUninstall: return withNames(uninstall, product, component, false);
    case TaskOrigin::VKSUninstall:
    case TaskOrigin::LibUninstall: return withNames(uninstall, product, component, true);
    case TaskOrigin::LibMove:
        return withNames(QCoreApplication::translate(
                             "DownloadModel", "Move: ", "Name of task in process list, product name after colon"),
                         product, component, false);
    case TaskOrigin::LibCopy:
        return withNames(QCoreApplication::translate(
                             "DownloadModel", "Copy: ", "Name of task in process list, product name after colon"),
                         product, component, false);
    }
    // Reached only by a value outside the enumerators, and gives an empty title.
    return {};
}

QString startMessage(TaskOrigin origin, const ProductObject *product, const ComponentObject *component)
{
    if (!product)
        return {};
    // The switch only picks the heading and whether the component is named; the text is put
    // together once, after it.
    QString head;
    bool addComponent = false;
    switch (origin) {
    case TaskOrigin::FileDownload:
        head = QCoreApplication::translate("DownloadModel",
                                           "Download started:", "Next task started, product name after colon");
        break;
    case TaskOrigin::TorrentDownload:
        head = QCoreApplication::translate("DownloadModel",
                                           "Download started:", "Next task started, product name after colon");
        addComponent = true;
        break;
    case TaskOrigin::LibInstall:
    case TaskOrigin::VKSInstall:
        head = QCoreApplication::translate("DownloadModel",
                                           "Install started:", "Next task started, product name after colon");
        addComponent = true;
        break;
    case TaskOrigin::SoftInstall:
        head = QCoreApplication::translate("DownloadModel",
                                           "Install started:", "Next task started, product name after colon");
        break;
    case TaskOrigin::LibUninstall:
    case TaskOrigin::VKSUninstall:
        head = QCoreApplication::translate("DownloadModel",
                                           "Uninstall started:", "Next task started, product name after colon");
        addComponent = true;
        break;
    case TaskOrigin::SoftUninstall:
        head = QCoreApplication::translate("DownloadModel",
                                           "Uninstall started:", "Next task started, product name after colon");
        break;
    case TaskOrigin::LibMove:
        head = QCoreApplication::translate("DownloadModel",
                                           "Move started:", "Next task started, product name after colon");
        break;
    case TaskOrigin::LibCopy:
        head = QCoreApplication::translate("DownloadModel",
                                           "Copy started:", "Next task started, product name after colon");
        break;
    // Returns at once, since falling through to the end would show a line break and the product
    // name under an empty heading.
    case TaskOrigin::QTNTrumpetsUninstall: return {};
    }
    // The line break is added outside the translated text, so translators need not keep it. A
    // torrent download gives "Download started:", then "Strings - Legato" on the second line.
    return withNames(head + QLatin1Char('\n'), product, component, addComponent);
}

StatusCodes::Value productStatus(TaskOrigin origin, const ProductObject *product)
{
    // A missing product is allowed here and counts as not being updated. Only the product is
    // asked: a library install whose component alone has Update is titled "Update: " by taskName
    // but gives Installing here. A product already set to Updating no longer matches and gives
    // Downloading or Installing.
    const bool update = product && product->status() == StatusCodes::Update;
    switch (origin) {
    case TaskOrigin::FileDownload:
    case TaskOrigin::TorrentDownload: return update ? StatusCodes::Updating : StatusCodes::Downloading;
    case TaskOrigin::LibInstall:
    case TaskOrigin::VKSInstall:
    case TaskOrigin::SoftInstall: return update ? StatusCodes::Updating : StatusCodes::Installing;
    case TaskOrigin::SoftUninstall:
    case TaskOrigin::VKSUninstall:
    case TaskOrigin::LibUninstall: return StatusCodes::Uninstalling;
    case TaskOrigin::LibMove: return StatusCodes::Moving;
    case TaskOrigin::LibCopy: return StatusCodes::Copying;
    // Null goes with the empty start message of this origin: the removal runs without showing on
    // the product.
    case TaskOrigin::QTNTrumpetsUninstall: return StatusCodes::Null;
    }
    return StatusCodes::Null;
}

} // namespace tasktexts
