import QtQml

// The flags the shell keeps between runs: the first sign-in, the location question, an update
// just installed, and one "don't show again" flag per popup ("...DSA"). The window's instance
// stores them in the settings; sync() writes them out at once.
QtObject {
    property bool firstLogin: true
    property bool alwaysChooseLocation: false
    property bool updateWasInstalled: false
    property bool gdprPopupDSA: false
    property bool downRunningDSA: false
    property bool bulkInstructionsDSA: false
    property bool doricoInstructionsDSA: false
    property bool doricoOldUninstallDSA: false
    property bool restoreDefDSA: false
    property bool resetDatabasePopupDSA: false
    property bool moveDSA: false
    property bool deleteDSA: false
    property bool ohdConnectedDSA: false
    function sync() {}
}
