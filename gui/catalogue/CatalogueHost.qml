import QtQml

// What the catalogue's views ask of the window: the location question's flag, the task view's
// attention and the dialogs. The window's instance answers each with its own dialog.
QtObject {
    property bool alwaysChooseLocation: false
    function flashDownloads() {}
    function copyDialog(product) {}
    function existingProductDialog(product) {}
    // startFolder: where "Browse" opens (by default the content location).
    function chooseLocation(header, onChosen, startFolder) {}
    function chooseContentLocation(onChosen) {}
}
