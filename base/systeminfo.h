#pragma once

#include <QByteArray>

// A short identifier of this computer: the first eight lower-case hexadecimal digits of the
// SHA-256 of the serial number of the disk that holds the system ("/"). Where that disk reports
// no serial number (virtual machines, containers), the machine id of the installation
// (/etc/machine-id) stands in; without either it is the digest of no input ("e3b0c442").
// Never fails; the same on every run on the same computer.
QByteArray systemId();
