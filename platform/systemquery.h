#pragma once

#include <QByteArray>
#include <QString>

// The system-management classes that the program asks about processor, graphics, operating
// system and sound, answered from the kernel's and the distribution's files in the shapes that
// "Get-CimInstance -Class <name> | ConvertTo-Json" prints: one JSON object with the instance's
// properties when the class has one instance, a JSON array of such objects when it has several,
// and empty when it has none or its source cannot be read.
namespace platform {

// Known classes, their properties and sources (all below root, "/" on a real system):
//   "Win32_Processor"        Name: one instance per physical package of proc/cpuinfo, named by
//                            its "model name" (or "cpu model", "cpu", "Processor", "Hardware")
//   "Win32_VideoController"  Name: one instance per PCI display controller
//                            (sys/bus/pci/devices/*, class 0x03xxxx), vendor and model from the
//                            udev database (run/udev/data/+pci:SLOT), else from pci.ids
//                            (usr/share/misc/pci.ids, usr/share/hwdata/pci.ids), else the ids
//   "Win32_OperatingSystem"  Caption (PRETTY_NAME, else NAME and VERSION) and Version
//                            (VERSION_ID) of etc/os-release, else usr/lib/os-release
//   "Win32_SoundDevice"      Name: one instance per sound card of proc/asound/cards
// Any other class gives empty. Reads a few small files; may be called from any thread.
QByteArray cimInstancesJson(const QString &className, const QString &root = QStringLiteral("/"));

// The installed physical memory in bytes (sysinfo); 0 when the system does not say.
quint64 totalPhysicalMemory();

} // namespace platform
