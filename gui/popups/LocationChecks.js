.pragma library
// The checks a chosen folder passes before it becomes a location, in this order.
//   kind "content": every check; "vst2": only the external-drive test; "none": no check.
//   checks: an object with isUSBDrive, checkValidDriveFormat, isNetworkDrive and
//   checkDirectoryWriteable, each taking the folder's URL (the program's "utils").
// Returns the first problem: "externalVst2", "format", "network", "unwritable", or "" when
// the folder is accepted. networkAccepted: the user chose "Use anyway" for a network drive.
function problem(kind, folder, checks, networkAccepted) {
    if (kind === "vst2" && checks.isUSBDrive(folder))
        return "externalVst2"
    if (kind !== "content")
        return ""
    if (!checks.checkValidDriveFormat(folder))
        return "format"
    if (!networkAccepted && checks.isNetworkDrive(folder))
        return "network"
    if (!checks.checkDirectoryWriteable(folder))
        return "unwritable"
    return ""
}

function message(problem) {
    switch (problem) {
    case "externalVst2":
        return qsTr("External drives cannot be used as VST2 location. Please choose another location.")
    case "format":
        return qsTr("The target drive is using an unsupported filesystem. Please install to an 'NTFS' drive.")
    case "network":
        return qsTr("The target drive is a network drive. Installing to this drive could be very slow. We suggest to install sample content to fast internal drives for best performance.")
    case "unwritable":
        return qsTr("The selected location is not valid for downloading or installing products. Please choose another location.")
    }
    return ""
}
