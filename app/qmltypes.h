/*
 * Declares one empty gadget per C++ class; the macros inside register the class it stands for, not
 * the gadget itself. The build reads them from moc's output to generate the registration, so no
 * code here creates or calls these structs. Each entry joins three things: the foreign class, the
 * name QML knows it by, and the error text for a view that tries to create one. That text also
 * tells where the existing object is found, which makes the entries a map from the root objects
 * down to single tasks.
 */
#pragma once

// The typed QML module "Orvane": the C++ types the views reach through the root objects
// "backend" and "utils", declared for QML here so that the folders below stay free of QML.
// None is made by QML; the program makes them and hands them over.

#include "account/apixqj.h"
#include "app/backend.h"
#include "base/utils.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/additionalsobject.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tasks/dorico/doricoinstaller.h"
#include "tasks/dorico/doricomodel.h"
#include "tasks/dorico/doricoobject.h"
#include "tasks/downloadwrapper.h"
#include "tasks/elicenser/elicenserlibmodel.h"
#include "tasks/elicenser/elicenserlibobject.h"
#include "tasks/elicenser/elicenserlibuninstaller.h"
#include "tasks/installers/libraryinstaller.h"
#include "tasks/installers/libraryuninstaller.h"
#include "tasks/installers/softwareinstaller.h"
#include "tasks/installers/vksinstaller.h"
#include "tasks/installers/vksuninstaller.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/storagemanagement.h"
#include "tasks/queue/storageobject.h"
#include "tasks/transfers/filedownload.h"
#include "tasks/transfers/torrentdownload.h"

#include <QtQml/qqml.h>

// The root objects and the web API client.
struct ForeignBackend
{
    // The QML macros store their data as class information, which moc records only for a type with
    // Q_GADGET. QML_FOREIGN needs the complete class, hence the full includes above instead of
    // forward declarations.
    Q_GADGET
    QML_FOREIGN(Backend)
    QML_NAMED_ELEMENT(Backend)
    QML_UNCREATABLE("The program's root object is the context property \"backend\"")
};

// "Utils" with a capital names the type in QML, while "utils" is the one instance; the two do not
// clash.
struct ForeignUtils
{
    Q_GADGET
    QML_FOREIGN(Utils)
    QML_NAMED_ELEMENT(Utils)
    QML_UNCREATABLE("The helper object is the context property \"utils\"")
};

struct ForeignApi
{
    // Views write the element name, so changing it breaks them; the struct's own name matters only
    // in C++.
    Q_GADGET
    QML_FOREIGN(APIXQJ)
    QML_NAMED_ELEMENT(APIXQJ)
    QML_UNCREATABLE("Reached through backend.apiXQJ")
};

// The catalogue.
struct ForeignObjectModel
{
    // Uncreatable types can still be named in a view, for example to declare a property of type
    // ObjectModel that receives a list from C++.
    Q_GADGET
    QML_FOREIGN(ObjectModel)
    QML_NAMED_ELEMENT(ObjectModel)
    QML_UNCREATABLE("Lists come from the models")
};

struct ForeignProductModel
{
    // A view that writes "ProductModel {}" gets this text as its error, so it has to follow a
    // rename of the backend property.
    Q_GADGET
    QML_FOREIGN(ProductModel)
    QML_NAMED_ELEMENT(ProductModel)
    QML_UNCREATABLE("Reached through backend.productModel")
};

struct ForeignProductObject
{
    Q_GADGET
    QML_FOREIGN(ProductObject)
    QML_NAMED_ELEMENT(ProductObject)
    QML_UNCREATABLE("Products come from the product model")
};

struct ForeignComponentObject
{
    Q_GADGET
    QML_FOREIGN(ComponentObject)
    QML_NAMED_ELEMENT(ComponentObject)
    QML_UNCREATABLE("Components come from their product")
};

// The last step of the catalogue's chain: the product model gives products, a product its
// components, and a component these.
struct ForeignSubComponentObject
{
    Q_GADGET
    QML_FOREIGN(SubComponentObject)
    QML_NAMED_ELEMENT(SubComponentObject)
    QML_UNCREATABLE("Sub-components come from their component")
};

// Reached from the backend directly, beside the product model and not through a product.
struct ForeignAdditionalsModel
{
    Q_GADGET
    QML_FOREIGN(AdditionalsModel)
    QML_NAMED_ELEMENT(AdditionalsModel)
    QML_UNCREATABLE("Reached through backend.additionalsModel")
};

struct ForeignAdditionalsObject
{
    Q_GADGET
    QML_FOREIGN(AdditionalsObject)
    QML_NAMED_ELEMENT(AdditionalsObject)
    QML_UNCREATABLE("Additional downloads come from their model")
};

// The task list and its locations.
struct ForeignDownloadModel
{
    Q_GADGET
    QML_FOREIGN(DownloadModel)
    QML_NAMED_ELEMENT(DownloadModel)
    QML_UNCREATABLE("Reached through backend.downloadModel")
};

struct ForeignStorageObject
{
    Q_GADGET
    QML_FOREIGN(StorageObject)
    QML_NAMED_ELEMENT(StorageObject)
    QML_UNCREATABLE("Locations come from the task list")
};

struct ForeignStorageManagement
{
    Q_GADGET
    QML_FOREIGN(StorageManagement)
    QML_NAMED_ELEMENT(StorageManagement)
    QML_UNCREATABLE("Owned by the task list")
};

// The tasks: the common base and the kinds whose own properties the views read.
struct ForeignDownloadWrapper
{
    // A view property of this type can hold a task of each derived kind. A kind needs an entry of
    // its own only when views name it or read what the base does not offer.
    Q_GADGET
    QML_FOREIGN(DownloadWrapper)
    QML_NAMED_ELEMENT(DownloadWrapper)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignFileDownload
{
    Q_GADGET
    QML_FOREIGN(FileDownload)
    QML_NAMED_ELEMENT(FileDownload)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignTorrentDownload
{
    Q_GADGET
    QML_FOREIGN(TorrentDownload)
    QML_NAMED_ELEMENT(TorrentDownload)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignLibraryInstaller
{
    Q_GADGET
    QML_FOREIGN(LibraryInstaller)
    QML_NAMED_ELEMENT(LibraryInstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignLibraryUninstaller
{
    Q_GADGET
    QML_FOREIGN(LibraryUninstaller)
    QML_NAMED_ELEMENT(LibraryUninstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignSoftwareInstaller
{
    Q_GADGET
    QML_FOREIGN(SoftwareInstaller)
    QML_NAMED_ELEMENT(SoftwareInstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

// The QML name follows the C++ class, so views write "VKSInstaller", not the mixed case of this
// struct's name.
struct ForeignVksInstaller
{
    Q_GADGET
    QML_FOREIGN(VKSInstaller)
    QML_NAMED_ELEMENT(VKSInstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignVksUninstaller
{
    Q_GADGET
    QML_FOREIGN(VKSUninstaller)
    QML_NAMED_ELEMENT(VKSUninstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

// Dorico resources and old-format libraries.
struct ForeignDoricoModel
{
    Q_GADGET
    QML_FOREIGN(DoricoModel)
    QML_NAMED_ELEMENT(DoricoModel)
    QML_UNCREATABLE("Reached through backend.doricoModel")
};

struct ForeignDoricoObject
{
    Q_GADGET
    QML_FOREIGN(DoricoObject)
    QML_NAMED_ELEMENT(DoricoObject)
    QML_UNCREATABLE("Endpoints come from the Dorico model")
};

// Grouped with Dorico by subject, but handed out like the other tasks, by the task list and not by
// the Dorico model.
struct ForeignDoricoInstaller
{
    Q_GADGET
    QML_FOREIGN(DoricoInstaller)
    QML_NAMED_ELEMENT(DoricoInstaller)
    QML_UNCREATABLE("Tasks come from the task list")
};

struct ForeignElicenserLibModel
{
    Q_GADGET
    QML_FOREIGN(ElicenserLibModel)
    QML_NAMED_ELEMENT(ElicenserLibModel)
    QML_UNCREATABLE("Reached through backend.elicenserLibModel")
};

struct ForeignElicenserLibObject
{
    Q_GADGET
    QML_FOREIGN(ElicenserLibObject)
    QML_NAMED_ELEMENT(ElicenserLibObject)
    QML_UNCREATABLE("Libraries come from their model")
};

// Unlike the library and VKS uninstallers, this one is not handed out by the task list: views
// reach it through a property of the old-format library model.
struct ForeignElicenserLibUninstaller
{
    Q_GADGET
    QML_FOREIGN(ElicenserLibUninstaller)
    QML_NAMED_ELEMENT(ElicenserLibUninstaller)
    QML_UNCREATABLE("Reached through elicenserLibModel.eliDeleteProgress")
};
