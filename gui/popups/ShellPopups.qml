import QtQuick
import Orvane
import gui

// Every message popup of the shell, with its texts, buttons, flag and actions.
PopupHost {
    id: popups
    property APIXQJ api: null
    property Backend backend: null
    property ProductModel productModel: null
    property DownloadModel downloadModel: null
    property DoricoModel doricoModel: null
    // Window actions the popups trigger: JavaScript functions the window hands in.
    property var logout: function() {}
    property var closeWindow: function() {}
    property var showLoginView: function() {}
    property var openPackageFolderDialog: function() {}
    property var openMoveDialog: function(product) {}
    property var restoreDefaults: function() {}
    // Addresses that are settings.
    property string troubleshootingUrl
    property string supportEmail

    readonly property string closeSoftwareText: qsTr("Please ensure that all running XQJ software is closed before continuing. Not closing the software could result in unexpected errors.")

    function downloadsRunning(forLogout) {
        return show({
            message: qsTr("Seems like some downloads/installations are still running. Closing the app will cancel all current processes. Library downloads can be continued when you open the app the next time."),
            acceptText: forLogout ? qsTr("Logout") : qsTr("Close app"),
            declineText: qsTr("Return"),
            flag: "downRunningDSA",
            onAccepted: () => forLogout ? popups.logout() : popups.closeWindow()
        })
    }
    function moveRunning(forLogout) {
        return show({
            message: qsTr("There are still products being moved or removed. Please wait until those processes are finished. Closing the app will result in faulty content."),
            acceptText: qsTr("Return"),
            declineText: forLogout ? qsTr("Logout") : qsTr("Close app"),
            onDeclined: () => forLogout ? popups.logout() : popups.closeWindow()
        })
    }
    function loginFailed() {
        return show({
            message: qsTr("Login not possible. Please try again.") + "<br><br>"
                     + qsTr("Our <a href=\"%1\">troubleshooting guide</a> may help.").arg(troubleshootingUrl),
            textFormat: Text.RichText,
            declineText: ""
        })
    }
    function offline(message, secondText) {
        return show({
            message: message,
            acceptText: qsTr("Create Support File", "Create support file"),
            declineText: secondText,
            onAccepted: () => popups.supportFile(),
            onDeclined: () => popups.closeWindow()
        })
    }
    function maintenance() {
        return offline(qsTr("Our services are down for scheduled maintenance right now."), "")
    }
    function servicesOffline() {
        return offline(qsTr("It seems like you are not connected to the internet or our services are currently not available.")
                       + "\n\n" + qsTr("Please create a support file and contact our support at %1.").arg(supportEmail),
                       qsTr("Quit", "Quit app"))
    }
    function bulkInstructions() {
        return show({ message: qsTr("1. Make your selection.\n2. Check locations below.\n3. Start your operation."),
                      declineText: "", flag: "bulkInstructionsDSA", skipRunsAccept: false })
    }
    function doricoInstructions() {
        return show({
            message: qsTr("Welcome to Dorico Wizard! Create custom Dorico Playback Templates for your XQJ products, defining instrument priority. Dorico Wizard also installs Expression Maps and Endpoints.<br><br>Here's how (in 4 steps):<br><br>1. <b>Choose products:</b> Check/uncheck to include them in your template.<br>2. <b>Drag & prioritize:</b> Rearrange products to define priorities when Dorico loads the template.<br>3. <b>Name & describe:</b> Add a name and description (optional) for your template.<br>4. <b>Click 'Save Template'.</b>"),
            textFormat: Text.RichText, declineText: "", flag: "doricoInstructionsDSA", skipRunsAccept: false
        })
    }
    function deleteDoricoPreset() {
        return show({ message: qsTr("This will delete the selected playback template."), acceptText: qsTr("Delete"),
                      onAccepted: () => popups.doricoModel.deleteDoricoPreset() })
    }
    function removeDoricoResources() {
        return show({ message: qsTr("This will remove all created templates and resources for the playback templates created with Dorico Wizard.\n\nDo you really want to continue?"),
                      acceptText: qsTr("Remove"), onAccepted: () => popups.doricoModel.removeDoricoTemplates() })
    }
    function oldDoricoTemplates() {
        return show({
            message: qsTr("Welcome to the Dorico Wizard! We detected some old XQJ Playback Templates, which can be safely removed. Would you like us to remove them for you to keep things tidy?"),
            acceptText: qsTr("Yes"), declineText: qsTr("No"),
            onAccepted: () => {
                popups.flags.doricoOldUninstallDSA = true
                popups.doricoModel.removeDoricoTemplates()
                popups.doricoModel.removeOldDorico()
                popups.doricoInstructions()
            },
            onDeclined: () => popups.doricoInstructions()
        })
    }
    function noHardDrive() {
        return show({ message: qsTr("It seems like there is no Orvane Hard Drive connected to your computer. Please connect it and try scanning again or manually assign a drive that contains XQJ installation data with the folder button to the right."),
                      declineText: "" })
    }
    function packageFolder() {
        return show({ message: qsTr("Choose a folder to search for installable XQJ content. Searching may take a while."),
                      acceptText: qsTr("Choose Folder"), onAccepted: () => popups.openPackageFolderDialog() })
    }
    function restoreDefaultsQuestion() {
        return show({ message: qsTr("This action will reset all Orvane Raduziver settings to their default values.\n\nDo you wish to continue?"),
                      acceptText: qsTr("Reset"), flag: "restoreDefDSA", onAccepted: () => popups.restoreDefaults() })
    }
    function resetDatabase() {
        return show({ message: qsTr("This action will rebuild the database of the sample players. Only do this if you are having troubles with libraries not showing up in the player.\n\nDo you wish to continue?"),
                      acceptText: qsTr("Reset"), flag: "resetDatabasePopupDSA",
                      onAccepted: () => popups.productModel.rebuildPlayerDatabase() })
    }
    function moveProduct(product) {
        return show({ message: closeSoftwareText, acceptText: qsTr("Move"), flag: "moveDSA",
                      onAccepted: () => popups.openMoveDialog(product) })
    }
    function uninstallProduct(product) {
        return show({ message: closeSoftwareText, acceptText: qsTr("Uninstall"), flag: "deleteDSA",
                      onAccepted: () => popups.downloadModel.uninstallProduct(product) })
    }
    function deletePreferences(product) {
        return show({ message: qsTr("This will delete all your preferences for this software, including settings for display, audio and performance.\n\nDo you really want to delete the preferences?"),
                      acceptText: qsTr("Delete"), onAccepted: () => popups.productModel.deleteProductPreferences(product) })
    }
    function reinstall(product) {
        return show({ message: closeSoftwareText + qsTr("\nLibraries will be reinstalled with the currently installed components. If you want to install other components, uninstall the libary first, then use the product view to install it again."),
                      acceptText: qsTr("Reinstall"), onAccepted: () => popups.downloadModel.reInstallProduct(product) })
    }
    function rollback(product) {
        return show({ message: qsTr("This action will install the uncompressed content for this Library. Only use this if you are having troubles with the lossless content.\n\nDo you want to continue?"),
                      acceptText: qsTr("Rollback"), onAccepted: () => popups.downloadModel.rollBackLibrary(product) })
    }
    function custom(message) {
        return show({ message: message, declineText: "" })
    }
    function betaReinstall(product) {
        return show({ message: qsTr("A version of this beta product is already installed. Do you want to reinstall it?"),
                      acceptText: qsTr("Reinstall"), onAccepted: () => popups.downloadModel.reInstallProduct(product) })
    }
    function hardDriveDetected(location) {
        return show({ message: qsTr("Orvane Hard Drive detected. The downloads for libraries which are already available on the drive will be skipped.\nDrive: ") + location,
                      declineText: "", flag: "ohdConnectedDSA", dontShowAgainText: qsTr("Don't show again"),
                      skipRunsAccept: false })
    }
    // The program's changelog, kept up to date while open.
    function programChangelog(onAccepted) {
        const popup = show({ message: "", textFormat: Text.RichText, declineText: "", onAccepted: onAccepted })
        popup.message = Qt.binding(() => qsTr("Latest Changes:", "Changelog") + "<br>"
                                         + (popups.api ? popups.api.oaChangelog : ""))
        if (api)
            api.updateOAChangelog()
        return popup
    }
    function supportFile() {
        return show({ message: qsTr("Create a zip file with useful information for our support team.\n\nAll information will be text based and can be read by you. The file will be saved to the Desktop and NOT sent automatically.\n\nThe zip file will contain ONLY the following information:\n- Installed XQJ software version and latest available version\n- Installed libraries and all installed components with their location\n- Preferences of all installed XQJ software\n- Log files of all installed XQJ software\n\nDo you want to continue?"),
                      acceptText: qsTr("Create File", "create support file"),
                      onAccepted: () => popups.backend.createTroubleShootZip() })
    }
    function debugModePopup() {
        return show({ message: "You're about to enter the Matrix. All downloads will be cancelled. Data will be replaced with strange green code.",
                      acceptText: "Red Pill", declineText: "Blue Pill", onAccepted: () => popups.showLoginView() })
    }
}
