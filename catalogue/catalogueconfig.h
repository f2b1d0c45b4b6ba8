#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// Built-in data of the maker's catalogue that the web service does not carry: the product
// GUIDs the code treats specially and the small tables of the catalogue. Kept here, in one
// place; every GUID is lower case, without braces.
namespace catalogue {

struct CatalogueConfig
{
    // A product with this id is skipped by the parse.
    QString excludedProductGuid;
    // A library whose related files are its torrent files as they stand; lossless content.
    QString plainFilesProductGuid;
    // Products the installed-state detection always hides.
    QStringList alwaysHiddenProductGuids;
    // Products the replacement check never treats as replaced.
    QStringList replacementSkipGuids;

    // Product-line renames, applied in this order to series, product and component names.
    QList<QPair<QString, QString>> productLineRenames;

    // Software product -> threshold build version above which a build needs "10.0.17763".
    QHash<QString, QString> minimumOsTable;
    // Product -> the older products it replaces.
    QHash<QString, QStringList> replacementTable;
    // Bundles whose pictures are those of their single owned component.
    QSet<QString> bundleProductGuids;
    // ZO libraries that keep their own wide picture.
    QSet<QString> ownHeroZoProductGuids;
    // Products for which no picture is downloaded.
    QSet<QString> noPictureProductGuids;
    // The library whose patch file names carry a product-specific prefix, and that prefix.
    QString patchPrefixProductGuid;
    QRegularExpression patchPrefixPattern;
    // Software product -> base names of the settings files the maker's software keeps.
    QHash<QString, QStringList> preferenceFileNames;

    // Products and components the task list and the product actions treat specially.
    // Two software products installed as a pair (each one's install brings the other; after
    // one is installed the catalogue evaluates the other's state again).
    QString companionSoftwareA;
    QString companionSoftwareB;
    // The mixer host, its channel sets and its second add-on.
    QString mixerHostGuid;
    QString mixerChannelSetsGuid;
    QString mixerAddOnGuid;
    // A software product that replaces an older one on install.
    QString replacingSoftwareGuid;
    QString replacedSoftwareGuid;
    // The library whose dependencies are the union of its components' lists.
    QString unionDependenciesGuid;
    // Installing one library removes the trumpet volumes of another from that one's folder.
    QString trumpetRemovalTriggerGuid;
    QString trumpetOwnerGuid;
    QString trumpetProductName;
    QStringList trumpetVolumeNames;
    // One component of one library whose removal also deletes three update volumes.
    QString extraVolumesProductGuid;
    QString extraVolumesComponentGuid;
    QStringList extraVolumeNames;
};

// The process-wide configuration, built on first use.
const CatalogueConfig &config();

// The two fixed Windows versions of the tables.
inline constexpr char windows1809[] = "10.0.17763";
inline constexpr char windows81[] = "6.3.9600";

} // namespace catalogue
