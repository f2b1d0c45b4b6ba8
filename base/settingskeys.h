#pragma once

// Keys of the program's settings store (the QSettings of organisation "XQJ" and application
// "Orvane Raduziver"; QML reaches the same store through Qt.labs.settings), with the value a
// reader takes when the key is absent. Defaults that are built at run time are named in the
// comment beside the key.
namespace settingskeys {

// --- Written and read by the program's code ------------------------------------------------

inline constexpr char eulaHash[] = "General/eulaHash"; // lower-case hex SHA-256; default empty
inline constexpr char databaseVersion[] = "General/databaseVersion";
inline constexpr int defaultDatabaseVersion = 3;
inline constexpr char doricoCount[] = "General/doricoCount";
inline constexpr int defaultDoricoCount = 67;
inline constexpr char lastDoricoPreset[] = "General/lastDoricoPreset"; // default empty
inline constexpr char doricoResourceVersion[] = "General/doricoResourceVersion";
inline constexpr int defaultDoricoResourceVersion = 1;

// Folder paths; a stored download or library folder that is not writable counts as absent.
inline constexpr char downloadLocation[] = "Paths/downloadLocation"; // default defaultDownloadLocation()
inline constexpr char libraryLocation[] = "Paths/libraryLocation";   // default defaultLibraryLocation()
inline constexpr char vstLocation[] = "Paths/vstLocation";           // default: the default VST2 folder
inline constexpr char favoritePaths[] = "Paths/favoritePaths";       // string list, built by the task settings
inline constexpr char ohdLocation[] = "Paths/ohdLocation";           // default empty

inline constexpr char speedLimit[] = "Options/speedlimit";         // int, default: the task model's initial value
inline constexpr char speedMbit[] = "Options/speedmbit";           // bool, default: the task model's initial value
inline constexpr char vksAutoInstall[] = "Options/vksAutoInstall"; // bool, default: Veltrane Host is installed

inline constexpr char hiddenProducts[] = "hiddenProducts"; // string list of product GUIDs, default empty

// --- Written and read by the QML side --------------------------------------------------------

inline constexpr char firstLogin[] = "firstLogin";
inline constexpr bool defaultFirstLogin = true;
inline constexpr char alwaysChooseLocation[] = "alwaysChooseLocation";
inline constexpr bool defaultAlwaysChooseLocation = false;
inline constexpr char updateWasInstalled[] = "updateWasInstalled";
inline constexpr bool defaultUpdateWasInstalled = false;

// "Don't ask again" flags of the popups; each defaults to false.
inline constexpr char downRunningDSA[] = "downRunningDSA";
inline constexpr char restoreDefDSA[] = "restoreDefDSA";
inline constexpr char resetDatabasePopupDSA[] = "resetDatabasePopupDSA";
inline constexpr char moveDSA[] = "moveDSA";
inline constexpr char deleteDSA[] = "deleteDSA";
inline constexpr char ohdConnectedDSA[] = "ohdConnectedDSA";
inline constexpr char bulkInstructionsDSA[] = "bulkInstructionsDSA";
inline constexpr char doricoInstructionsDSA[] = "doricoInstructionsDSA";
inline constexpr char doricoOldUninstallDSA[] = "doricoOldUninstallDSA";
inline constexpr char gdprPopupDSA[] = "gdprPopupDSA";
inline constexpr bool defaultDSA = false;

// The flags that resetting the popups sets back to false, in this order.
inline constexpr const char *resettablePopupFlags[] = {
    downRunningDSA,
    bulkInstructionsDSA,
    doricoInstructionsDSA,
    doricoOldUninstallDSA,
    restoreDefDSA,
    resetDatabasePopupDSA,
    moveDSA,
    deleteDSA,
    ohdConnectedDSA,
};

// The main window's geometry (numbers; defaults are the window's own).
inline constexpr char windowX[] = "Window/x";
inline constexpr char windowY[] = "Window/y";
inline constexpr char windowWidth[] = "Window/width";
inline constexpr char windowHeight[] = "Window/height";

inline constexpr char productViewSortProp[] = "View/productViewSortProp";
inline constexpr char defaultProductViewSortProp[] = "sortID";
inline constexpr char productViewSortOrder[] = "View/productViewSortOrder"; // descending
inline constexpr bool defaultProductViewSortOrder = false;
inline constexpr char addViewSortProp[] = "View/addViewSortProp";
inline constexpr char defaultAddViewSortProp[] = "priority";
inline constexpr char addViewSortOrder[] = "View/addViewSortOrder"; // descending
inline constexpr bool defaultAddViewSortOrder = false;

} // namespace settingskeys
