/*
 * Holds what a catalogue view shows of a product and what its sorting, searching and filtering
 * read. Values come in through the setters and go out through Qt properties, plain getters and
 * change signals. ProductProxyModel reads the getters directly and compares listingGeneration()
 * with the count it remembered, so it knows when its stored sort keys and search texts are out of
 * date. Two slots work out the sizes and the selection over the component tree. Code that changes
 * many parts at once holds both back with HeldPasses, lets go of it, and then runs them.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

#include "base/enums.h"

#include "catalogue/objectmodel.h"

// The record of one product of the user's catalogue, with its components. Besides its
// notifying properties it derives viewStatus from status, passes a whole-product
// selection on to its sub-components and keeps the sizes ProductSizes sums over its tree.
class ProductObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int sortID READ sortID WRITE setSortID NOTIFY sortIDChanged)
    Q_PROPERTY(QString objectID READ objectID WRITE setObjectID NOTIFY objectIDChanged)
    Q_PROPERTY(QString productID READ productID WRITE setProductID NOTIFY productIDChanged)
    Q_PROPERTY(StatusCodes::Value status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(StatusCodes::Value viewStatus READ viewStatus NOTIFY viewStatusChanged)
    Q_PROPERTY(
        StatusCodes::Value downloadStatus READ downloadStatus WRITE setDownloadStatus NOTIFY downloadStatusChanged)
    Q_PROPERTY(QString image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QString imageWide READ imageWide WRITE setImageWide NOTIFY imageWideChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString shortName READ shortName WRITE setShortName NOTIFY shortNameChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion WRITE setLatestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(QString sizeDownload READ sizeDownload WRITE setSizeDownload NOTIFY sizeDownloadChanged)
    Q_PROPERTY(QString sizeInstalled READ sizeInstalled WRITE setSizeInstalled NOTIFY sizeInstalledChanged)
    Q_PROPERTY(QString selectionSizeDownload READ selectionSizeDownload WRITE setSelectionSizeDownload NOTIFY
                   selectionSizeDownloadChanged)
    Q_PROPERTY(QString selectionSizeInstalled READ selectionSizeInstalled WRITE setSelectionSizeInstalled NOTIFY
                   selectionSizeInstalledChanged)
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(QString productLine READ productLine WRITE setProductLine NOTIFY productLineChanged)
    Q_PROPERTY(QString shopLink READ shopLink WRITE setShopLink NOTIFY shopLinkChanged)
    Q_PROPERTY(QString manualLink READ manualLink WRITE setManualLink NOTIFY manualLinkChanged)
    Q_PROPERTY(QString boughtOn READ boughtOn WRITE setBoughtOn NOTIFY boughtOnChanged)
    Q_PROPERTY(QString releaseDate READ releaseDate WRITE setReleaseDate NOTIFY releaseDateChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QString changelog READ changelog WRITE setChangelog NOTIFY changelogChanged)
    Q_PROPERTY(QString requiredPlayer READ requiredPlayer WRITE setRequiredPlayer NOTIFY requiredPlayerChanged)
    Q_PROPERTY(ObjectModel *components READ components WRITE setComponents NOTIFY componentsChanged)
    Q_PROPERTY(bool localSourceAvailable READ localSourceAvailable WRITE setLocalSourceAvailable NOTIFY
                   localSourceAvailableChanged)
    Q_PROPERTY(bool isBetaProduct READ isBetaProduct WRITE setIsBetaProduct NOTIFY isBetaProductChanged)
    Q_PROPERTY(int enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QObject *downloadInfo READ downloadInfo WRITE setDownloadInfo NOTIFY downloadInfoChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion WRITE setCurrentVersion NOTIFY currentVersionChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(QString uninstallString READ uninstallString WRITE setUninstallString NOTIFY uninstallStringChanged)
    Q_PROPERTY(ProductType::Value productType READ productType WRITE setProductType NOTIFY productTypeChanged)
    Q_PROPERTY(bool fullyInstalled READ fullyInstalled WRITE setFullyInstalled NOTIFY fullyInstalledChanged)
    Q_PROPERTY(bool hiddenInView READ hiddenInView WRITE setHiddenInView NOTIFY hiddenInViewChanged)
    Q_PROPERTY(bool userHiddenInView READ userHiddenInView WRITE setUserHiddenInView NOTIFY userHiddenInViewChanged)
    Q_PROPERTY(bool osVersionInsufficient READ osVersionInsufficient WRITE setOsVersionInsufficient NOTIFY
                   osVersionInsufficientChanged)
    Q_PROPERTY(qint64 internalSizeInstalled READ internalSizeInstalled NOTIFY internalSizeInstalledChanged)
    Q_PROPERTY(bool isLosslessContent READ isLosslessContent WRITE setIsLosslessContent NOTIFY isLosslessContentChanged)
    Q_PROPERTY(bool winEnabled READ winEnabled WRITE setWinEnabled NOTIFY winEnabledChanged)
    Q_PROPERTY(bool macEnabled READ macEnabled WRITE setMacEnabled NOTIFY macEnabledChanged)

public:
    explicit ProductObject(QObject *parent = nullptr);
    ~ProductObject() override;

    // Sorted as a number. Products of one line with equal sort numbers, such as two left at 0,
    // keep their order in the product list, in descending order too, because the proxy model sorts
    // stably.
    int sortID() const { return m_sortID; }
    void setSortID(int value);
    QString objectID() const { return m_objectID; }
    void setObjectID(const QString &value);
    QString productID() const { return m_productID; }
    void setProductID(const QString &value);
    // A status filter in ProductProxyModel lets a product through when it equals either this or
    // viewStatus. The bulk tasks look at this one alone: Update, for instance, is refused for task
    // 0 and accepted for task 1.
    StatusCodes::Value status() const { return m_status; }
    void setStatus(StatusCodes::Value value);
    // Has no setter because it follows from status; change it through setStatus.
    StatusCodes::Value viewStatus() const { return m_viewStatus; }
    // Anything but Null takes the product out of the lists for bulk tasks, whatever its status.
    // The ordinary lists do not look at it.
    StatusCodes::Value downloadStatus() const { return m_downloadStatus; }
    void setDownloadStatus(StatusCodes::Value value);
    QString image() const { return m_image; }
    void setImage(const QString &value);
    QString imageWide() const { return m_imageWide; }
    void setImageWide(const QString &value);
    // Returned by reference so that a pass over thousands of products copies no strings. The
    // reference shows later changes and ends with the product: copy the text to keep it.
    const QString &name() const { return m_name; }
    void setName(const QString &value);
    // Can be sorted by, but a search does not look at it: searchMatches() reads the name, the
    // product line and the tags.
    const QString &shortName() const { return m_shortName; }
    void setShortName(const QString &value);
    // Sorted by this property, versions compare as text, character by character: "10.0" comes
    // before "9.0".
    QString latestVersion() const { return m_latestVersion; }
    void setLatestVersion(const QString &value);
    QString sizeDownload() const { return m_sizeDownload; }
    void setSizeDownload(const QString &value);
    QString sizeInstalled() const { return m_sizeInstalled; }
    void setSizeInstalled(const QString &value);
    QString selectionSizeDownload() const { return m_selectionSizeDownload; }
    void setSelectionSizeDownload(const QString &value);
    QString selectionSizeInstalled() const { return m_selectionSizeInstalled; }
    void setSelectionSizeInstalled(const QString &value);
    // Each tag is searched as a text of its own. With the tags "Grand" and "Piano", a search for
    // "piano" finds the product, but "grand piano" does not, unless its name or line has those
    // words.
    const QStringList &tags() const { return m_tags; }
    void setTags(const QStringList &value);
    // Decides the product's row as well as its place: a row holds products of one line only. With
    // four items per row, six products of a line fill a row of four and one of two, and the next
    // line starts a new row. Lines follow the proxy's category list: with two categories a line
    // not among them gets place 2, after places 0 and 1.
    const QString &productLine() const { return m_productLine; }
    void setProductLine(const QString &value);
    // Counts the changes of any product's name, short name, tags, product line, sort number
    // or installed size: a view that lists many products reads them again only after one.
    static quint64 listingGeneration();
    QString shopLink() const { return m_shopLink; }
    void setShopLink(const QString &value);
    QString manualLink() const { return m_manualLink; }
    void setManualLink(const QString &value);
    // The date setters take the text already read back (on another thread) when there is
    // one; otherwise the text is read when first asked for.
    QString boughtOn() const { return m_boughtOn; }
    // The default readBack is an invalid QDateTime and stands for "not read yet". A caller that
    // passes a date must have read it from this same value, as nothing in the signature ties the
    // two together.
    void setBoughtOn(const QString &value, const QDateTime &readBack = QDateTime());
    QString releaseDate() const { return m_releaseDate; }
    void setReleaseDate(const QString &value, const QDateTime &readBack = QDateTime());
    // The two date texts read back in Qt's text date format; each text is read once.
    QDateTime boughtOnTime() const;
    // Not a Qt property, so sorting by property name cannot reach it: a sort by "releaseDate"
    // compares the texts, where a weekday name in front counts before the year.
    QDateTime releaseDateTime() const;
    QString description() const { return m_description; }
    void setDescription(const QString &value);
    QString changelog() const { return m_changelog; }
    void setChangelog(const QString &value);
    QString requiredPlayer() const { return m_requiredPlayer; }
    void setRequiredPlayer(const QString &value);
    ObjectModel *components() const { return m_components; }
    void setComponents(ObjectModel *value);
    bool localSourceAvailable() const { return m_localSourceAvailable; }
    void setLocalSourceAvailable(bool value);
    bool isBetaProduct() const { return m_isBetaProduct; }
    void setIsBetaProduct(bool value);
    int enabled() const { return m_enabled; }
    void setEnabled(int value);
    // Null when nothing was set and also once the object set here has been deleted, so check it at
    // each use rather than once.
    QObject *downloadInfo() const { return m_downloadInfo; }
    void setDownloadInfo(QObject *value);
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString &value);
    QString location() const { return m_location; }
    void setLocation(const QString &value);
    QString uninstallString() const { return m_uninstallString; }
    void setUninstallString(const QString &value);
    // Bulk tasks 3 and 4 take only products whose type producttype::isLibrary() accepts.
    ProductType::Value productType() const { return m_productType; }
    void setProductType(ProductType::Value value);
    // Matters for bulk task 0: an Installed product is still offered there while this is false,
    // and left out once it is true.
    bool fullyInstalled() const { return m_fullyInstalled; }
    void setFullyInstalled(bool value);
    // Stronger than userHiddenInView: a product with this set appears in no row, whichever filters
    // are chosen.
    bool hiddenInView() const { return m_hiddenInView; }
    void setHiddenInView(bool value);
    // Hides the product only while the status filter is NotInstalled and the hidden filter is off.
    // Under another status filter, Installed for instance, the product stays listed.
    bool userHiddenInView() const { return m_userHiddenInView; }
    void setUserHiddenInView(bool value);
    bool osVersionInsufficient() const { return m_osVersionInsufficient; }
    void setOsVersionInsufficient(bool value);
    // The number to sort sizes by, where sizeInstalled is a text: as texts "10" would come before
    // "9".
    qint64 internalSizeInstalled() const { return m_internalSizeInstalled; }
    bool isLosslessContent() const { return m_isLosslessContent; }
    void setIsLosslessContent(bool value);
    bool winEnabled() const { return m_winEnabled; }
    void setWinEnabled(bool value);
    bool macEnabled() const { return m_macEnabled; }
    void setMacEnabled(bool value);

    // From here to lastKnownLocation the values are no Qt properties and have no change signals. A
    // view cannot bind to them, and code that shows one has to read it again by itself.
    QStringList dependencies() const { return m_dependencies; }
    void setDependencies(const QStringList &value);
    QStringList vksDependencies() const { return m_vksDependencies; }
    void setVksDependencies(const QStringList &value);
    QStringList replacementGuids() const { return m_replacementGuids; }
    void setReplacementGuids(const QStringList &value);
    QString statusText() const { return m_statusText; }
    void setStatusText(const QString &value) { m_statusText = value; }
    // Compared for exact equality with the proxy's drive filter, so both must be written alike; an
    // empty filter lets every drive through.
    QString drive() const { return m_drive; }
    bool localSourceIsUpdate() const { return m_localSourceIsUpdate; }
    void setLocalSourceIsUpdate(bool value) { m_localSourceIsUpdate = value; }
    QString lastKnownLocation() const { return m_lastKnownLocation; }
    void setLastKnownLocation(const QString &value) { m_lastKnownLocation = value; }

    // The settings files the maker's software keeps for this product.
    QStringList preferenceFiles() const;

    // Sets userHiddenInView without writing the "hiddenProducts" setting.
    void initUserHiddenInView(bool value);

    // While one lives, the two size passes are not run, also not those that status and
    // selection changes trigger: for code that changes many parts of a product at once and
    // then runs both passes itself.
    class HeldPasses
    {
    public:
        // The product is not checked: it must not be null and must outlive this object, since the
        // destructor writes to it again.
        explicit HeldPasses(ProductObject *product)
            : m_product(product)
        {
            // A count, not a flag, so that holds can nest: two make 2, the end of the inner one
            // leaves 1 and the passes stay held, and only the end of the outer one brings back 0.
            ++m_product->m_passesHeld;
        }
        // Runs no pass itself. End the scope before calling the two slots, because a call made
        // while the hold still lives does nothing.
        ~HeldPasses() { --m_product->m_passesHeld; }
        // A copy would count down a second time for one count up, taking 1 to -1.
        HeldPasses(const HeldPasses &) = delete;
        HeldPasses &operator=(const HeldPasses &) = delete;

    private:
        ProductObject *m_product;
    };

public slots:
    // Sizes, internalSizeInstalled and each component's installed files.
    void updateInstalledSelection();
    // Selection bytes, skip lists, enabled states and the required parts of the selection.
    void updateSelectionSizes();

signals:
    // ProductProxyModel connects to none of these signals. It rebuilds on its source model's
    // dataChanged and then checks listingGeneration().
    void sortIDChanged();
    void objectIDChanged();
    void productIDChanged();
    void statusChanged();
    void viewStatusChanged();
    void downloadStatusChanged();
    void imageChanged();
    void imageWideChanged();
    void nameChanged();
    void shortNameChanged();
    void latestVersionChanged();
    void sizeDownloadChanged();
    void sizeInstalledChanged();
    void selectionSizeDownloadChanged();
    void selectionSizeInstalledChanged();
    void tagsChanged();
    void productLineChanged();
    void shopLinkChanged();
    void manualLinkChanged();
    void boughtOnChanged();
    void releaseDateChanged();
    void descriptionChanged();
    void changelogChanged();
    void requiredPlayerChanged();
    void componentsChanged();
    void localSourceAvailableChanged();
    void isBetaProductChanged();
    void enabledChanged();
    void downloadInfoChanged();
    void currentVersionChanged();
    void locationChanged();
    void uninstallStringChanged();
    void productTypeChanged();
    void fullyInstalledChanged();
    void hiddenInViewChanged();
    void userHiddenInViewChanged();
    void osVersionInsufficientChanged();
    void internalSizeInstalledChanged();
    void isLosslessContentChanged();
    void winEnabledChanged();
    void macEnabledChanged();

private:
    int m_sortID = 0;
    QString m_objectID;
    QString m_productID;
    StatusCodes::Value m_status = StatusCodes::Null;
    StatusCodes::Value m_viewStatus = StatusCodes::Null;
    StatusCodes::Value m_downloadStatus = StatusCodes::Null;
    QString m_image;
    QString m_imageWide;
    QString m_name;
    QString m_shortName;
    QString m_latestVersion;
    QString m_sizeDownload;
    QString m_sizeInstalled;
    QString m_selectionSizeDownload;
    QString m_selectionSizeInstalled;
    QStringList m_tags;
    QString m_productLine;
    QString m_shopLink;
    QString m_manualLink;
    QString m_boughtOn;
    QString m_releaseDate;
    // Mutable because the const getter fills it on the first call. No value means the text has not
    // been read, while an invalid date inside means it was read and gave none. It belongs to the
    // present m_boughtOn and must not outlast a change of that text.
    mutable std::optional<QDateTime> m_boughtOnTime;
    // The number of living HeldPasses objects; the size passes run only at 0.
    int m_passesHeld = 0;
    mutable std::optional<QDateTime> m_releaseDateTime;
    QString m_description;
    QString m_changelog;
    QString m_requiredPlayer;
    // A plain pointer, which does not turn null by itself when the model is deleted, unlike
    // m_downloadInfo.
    ObjectModel *m_components = nullptr;
    bool m_localSourceAvailable = false;
    bool m_isBetaProduct = false;
    int m_enabled = 0;
    // QPointer watches the object without owning it and resets itself to null when the object is
    // deleted.
    QPointer<QObject> m_downloadInfo;
    QString m_currentVersion;
    QString m_location;
    QString m_uninstallString;
    ProductType::Value m_productType = ProductType::Software;
    bool m_fullyInstalled = false;
    bool m_hiddenInView = false;
    bool m_userHiddenInView = false;
    bool m_osVersionInsufficient = false;
    // 64 bits wide because an int ends at 2,147,483,647, which in bytes is only about 2 GB.
    qint64 m_internalSizeInstalled = 0;
    bool m_isLosslessContent = false;
    // This and m_macEnabled start as true, unlike the other flags, so a product for which neither
    // is set counts as enabled on both systems.
    bool m_winEnabled = true;
    bool m_macEnabled = true;
    QStringList m_dependencies;
    QStringList m_vksDependencies;
    QStringList m_replacementGuids;
    QString m_statusText;
    QString m_drive;
    bool m_localSourceIsUpdate = false;
    QString m_lastKnownLocation;
};
