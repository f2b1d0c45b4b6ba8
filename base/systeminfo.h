#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What the computer is: processor, graphics, operating system, memory, sound, ASIO drivers,
// default folders, whether Dorico and Veltrane Host are installed, and a short identifier.
// Nothing is cached: every call asks the system again. All functions block their caller and
// may be called from any thread.

// The JSON text of every instance of a system-management class, in the shapes of
// platform::cimInstancesJson (one object, an array of objects, or nothing usable).
QByteArray runCimQuery(const QString &className);

// Replaces the answers of runCimQuery by fixed texts per class name (a class not listed
// answers empty), until called with std::nullopt. For tests.
void setFakeCimQueries(std::optional<QHash<QString, QByteArray>> answers);

// The "Name" of every processor package / graphics adapter, joined with " // "; empty when
// unknown.
QString cpuName();
QString gpuNames();

// The operating system's name (empty when unknown) and version ("Unknown" when unknown).
QString osCaption();
QString osVersion();

// The installed physical memory as a data size ("15.52 GB").
QString totalRamText();

// The names of the sound devices.
QStringList audioDeviceNames();

// Every value below the machine's ASIO key as "driver/value" (a driver with two values
// gives two entries); empty when the key is missing.
QStringList asioDriverNames();

// The default program-files and VST2 plug-in folders, as local-file URLs.
QUrl defaultProgramFilesFolder();
QUrl defaultVst2Folder();

// An uninstall entry of the machine's display name contains "Steinberg Dorico" (letter case
// counts).
bool isDoricoInstalled();

// The first uninstall entry whose display name is exactly "XQJ Veltrane Host" has an install
// location that exists.
bool findVeltraneHost();

// A short identifier of this computer: the first eight lower-case hexadecimal digits of the
// SHA-256 of the serial number of the disk that holds the system ("/"). Where that disk reports
// no serial number (virtual machines, containers), the machine id of the installation
// (/etc/machine-id) stands in; without either it is the digest of no input ("e3b0c442").
// Never fails; the same on every run on the same computer.
QByteArray systemId();

// --- Parsing, for tests and for the functions above ------------------------------------

// The "Name" texts of a query's JSON: of every element of an array, or of the one object.
// Elements without a text name are left out; anything else gives an empty list.
QStringList cimNames(const QByteArray &json);
// A text property of a query's JSON when it is one object; empty otherwise.
QString cimObjectText(const QByteArray &json, const QString &property);
