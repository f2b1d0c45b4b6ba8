#pragma once

#include <QByteArray>
#include <QtGlobal>

// Catalogue data of the maker's web service, generated from a seed: the product data
// ("/products/info") and the owned-products list ("/user/licenses") of one account. Every
// product type's shape occurs, together with the products that the built-in catalogue
// tables name (excluded, plain-files, bundles, replacements, minimum OS, VKS dependencies).
namespace fakeservice {

struct CatalogueData
{
    QByteArray productsInfo;
    QByteArray userLicenses;
    int productCount = 0;
};

// productCount is the number of ordinary products; the products of the tables come on
// top: every row of every table, or (allTableRows false) one row of each table.
CatalogueData generateCatalogue(quint32 seed, int productCount, bool allTableRows = true);

// The small fixture of the tests and the large one of benchmarks and local trials.
inline CatalogueData smallCatalogue()
{
    return generateCatalogue(6, 14, false);
}
inline CatalogueData largeCatalogue()
{
    return generateCatalogue(6, 5000);
}

// The rows of the program's built-in tables that the small and the large catalogue need, as
// the resource files hold them: the install-folder table (one "GUID;Folder" line per ZO and
// Kalrion library, the GUID in upper case, the folder the library's name and " Library", by
// the small catalogue's name for a library of both; CR LF) and the ZO libraries' old-format
// data files (one line per ZO volume of the catalogue, its name with ".dat" for ".zovolume";
// CR CR LF, a note line first).
struct CatalogueTables
{
    QByteArray installFolders;
    QByteArray zoDataFiles;
};
CatalogueTables catalogueTables();

} // namespace fakeservice
