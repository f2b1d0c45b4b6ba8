/*
 * Answers the catalogue requests of the fake web service: product data, licences, changelogs and
 * product pictures. registerCatalogueRoutes installs the handlers, which read the service's
 * current catalogue on each request. A picture request passes a name check, then a lookup of the
 * product's texts in an index that all picture requests share, then drawing. If the lookup or the
 * drawing yields nothing, a fixed JPEG tagged with the file name is sent, so a well-formed picture
 * name gets an image whether or not the catalogue lists it.
 */
#include "tests/support/fakeservice/fakeservice.h"
#include "tests/support/fakeservice/routes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

#include <memory>

namespace fakeservice {

namespace {

// A small valid JPEG (32 x 36, a diagonal gradient): every product picture is this one, with
// the file's name in a comment segment so that each body names its file.
const char pictureJpeg[] =
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x01\x00\x64\x00\x64\x00\x00\xff\xdb\x00\x43"
    "\x00\x0d\x09\x0a\x0b\x0a\x08\x0d\x0b\x0a\x0b\x0e\x0e\x0d\x0f\x13\x20\x15\x13\x12\x12\x13\x27\x1c"
    "\x1e\x17\x20\x2e\x29\x31\x30\x2e\x29\x2d\x2c\x33\x3a\x4a\x3e\x33\x36\x46\x37\x2c\x2d\x40\x57\x41"
    "\x46\x4c\x4e\x52\x53\x52\x32\x3e\x5a\x61\x5a\x50\x60\x4a\x51\x52\x4f\xff\xdb\x00\x43\x01\x0e\x0e"
    "\x0e\x13\x11\x13\x26\x15\x15\x26\x4f\x35\x2d\x35\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f"
    "\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f"
    "\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\x4f\xff\xc0\x00\x11\x08\x00\x24\x00\x20\x03"
    "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00\x1f\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff\xc4\x00\xb5\x10\x00"
    "\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7d\x01\x02\x03\x00\x04\x11\x05\x12\x21"
    "\x31\x41\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xa1\x08\x23\x42\xb1\xc1\x15\x52\xd1\xf0\x24"
    "\x33\x62\x72\x82\x09\x0a\x16\x17\x18\x19\x1a\x25\x26\x27\x28\x29\x2a\x34\x35\x36\x37\x38\x39\x3a"
    "\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56\x57\x58\x59\x5a\x63\x64\x65\x66\x67\x68\x69\x6a"
    "\x73\x74\x75\x76\x77\x78\x79\x7a\x83\x84\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95\x96\x97\x98\x99"
    "\x9a\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2\xc3\xc4\xc5\xc6"
    "\xc7\xc8\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xf1"
    "\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xc4\x00\x1f\x01\x00\x03\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff\xc4\x00\xb5\x11\x00"
    "\x02\x01\x02\x04\x04\x03\x04\x07\x05\x04\x04\x00\x01\x02\x77\x00\x01\x02\x03\x11\x04\x05\x21\x31"
    "\x06\x12\x41\x51\x07\x61\x71\x13\x22\x32\x81\x08\x14\x42\x91\xa1\xb1\xc1\x09\x23\x33\x52\xf0\x15"
    "\x62\x72\xd1\x0a\x16\x24\x34\xe1\x25\xf1\x17\x18\x19\x1a\x26\x27\x28\x29\x2a\x35\x36\x37\x38\x39"
    "\x3a\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56\x57\x58\x59\x5a\x63\x64\x65\x66\x67\x68\x69"
    "\x6a\x73\x74\x75\x76\x77\x78\x79\x7a\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95\x96\x97"
    "\x98\x99\x9a\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2\xc3\xc4"
    "\xc5\xc6\xc7\xc8\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea"
    "\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\xe7"
    "\x29\x69\x69\x6b\xa9\xb3\x38\xc4\x29\x68\xa5\xa8\x6c\xe8\x8c\x46\xd2\xd1\x4b\x49\xb1\xc6\x21\x4b"
    "\x45\x2d\x43\x66\xf1\x88\xda\x5a\x28\xa6\xc9\x88\xb4\xb4\x51\x50\xcd\xe2\x7f\xff\xd9";

// Splices a JPEG comment segment holding the name into the fixed picture, which changes the bytes
// of the file but not the image a decoder shows.
QByteArray pictureBody(const QString &name)
{
    // The size is passed because the data contains zero bytes: read as a C string it would end
    // after four bytes. The subtraction drops the terminating zero of the literal.
    const QByteArray jpeg(pictureJpeg, sizeof(pictureJpeg) - 1);
    // The segment's length field has 16 bits, so the text is cut well below 65535 bytes.
    const QByteArray text = name.toUtf8().left(60000);
    // The JPEG length field counts its own two bytes but not the marker, and is written high byte
    // first. A thumbnail name of 50 characters gives 52, stored as 00 34.
    const int length = int(text.size()) + 2;
    QByteArray comment("\xff\xfe", 2);
    comment.append(char(length >> 8)).append(char(length & 0xff)).append(text);
    return jpeg.left(2) + comment + jpeg.mid(2); // after the start-of-image marker
}

// What a product's artwork shows: its name, and its product line (its series) above it.
struct PictureText
{
    // The index fills this struct by position, name first and line second; both are strings, so
    // swapping the fields would still compile and exchange the texts.
    QString name;
    QString line;
};

// The texts by picture id: the program asks for a product's pictures by the product's id, or
// by the id of its one owned component; both are listed. Made again when the catalogue changes.
struct PictureIndex
{
    // Holding a reference to the indexed data keeps its buffer alive, so a later catalogue cannot
    // turn up at the same address and be taken for this one.
    QByteArray source;
    QHash<QString, PictureText> texts;

    // The id must be in lower case, as the keys are. The result points into the hash and is valid
    // only until a later call rebuilds it; an unknown id gives null.
    const PictureText *find(const QByteArray &productsInfo, const QString &id)
    {
        // Compares buffers, not contents, so the check costs the same for a large catalogue as for
        // a small one. Equal data in another buffer merely causes a rebuild.
        if (!source.isSharedWith(productsInfo)) {
            source = productsInfo;
            texts.clear();
            // Data that does not parse, or has no such array, gives an empty list and so an empty
            // index; it is not parsed again until the buffer changes.
            const QJsonArray series =
                QJsonDocument::fromJson(productsInfo).object().value(QLatin1String("Series")).toArray();
            for (const QJsonValue &seriesValue : series) {
                // The series is the product line.
                const QString line = seriesValue.toObject().value(QLatin1String("DisplayName")).toString();
                for (const QJsonValue &value : seriesValue.toObject().value(QLatin1String("Products")).toArray()) {
                    const QJsonObject product = value.toObject();
                    const PictureText text{product.value(QLatin1String("DisplayName")).toString(), line};
                    texts.insert(product.value(QLatin1String("Id")).toString().toLower(), text);
                    // Each listed component is entered, whether owned or not. If an id occurs
                    // twice, the later entry replaces the earlier one.
                    for (const QJsonValue &component : product.value(QLatin1String("Components")).toArray())
                        texts.insert(component.toObject().value(QLatin1String("Id")).toString().toLower(), text);
                }
            }
        }
        const auto it = texts.constFind(id);
        return it == texts.cend() ? nullptr : &*it;
    }
};

// The artwork as the maker draws it: a gradient in a colour of the product's own, its line in
// small capitals and its name large. Text needs a GUI application (fonts); without one the
// plain picture stands in.
QByteArray drawnPicture(const PictureText &text, bool hero)
{
    // The empty result tells the caller to use the plain picture. The cast also fails when no
    // application object exists at all.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QSize size = hero ? QSize(800, 240) : QSize(240, 230);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The hash is unsigned, so the hue lies in 0 to 359, and a product's thumbnail and hero
    // picture share it. The second colour wraps round the circle: 350 becomes 30.
    const int hue = int(qHash(text.name) % 360);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 140, 120));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 40));
    painter.fillRect(image.rect(), gradient);

    // Integer division: 20 pixels for the hero picture, leaving 760 x 200 for text, and 19 for the
    // thumbnail, leaving 202 x 192.
    const int margin = size.height() / 12;
    const QRect area = image.rect().adjusted(margin, margin, -margin, -margin);
    QFont lineFont(QStringLiteral("Sans Serif"));
    lineFont.setPixelSize(size.height() / 14);
    lineFont.setCapitalization(QFont::AllUppercase);
    lineFont.setLetterSpacing(QFont::PercentageSpacing, 115);
    painter.setFont(lineFont);
    painter.setPen(QColor(255, 255, 255, 190));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.line);

    QFont nameFont(QStringLiteral("Sans Serif"));
    nameFont.setBold(true);
    // Pixel sizes keep the text in proportion whatever the screen's resolution: 48 for the hero
    // picture and 28 for the thumbnail.
    nameFont.setPixelSize(hero ? size.height() / 5 : size.height() / 8);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, text.name);
    // Painting must be finished before the image is encoded.
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding also returns empty, so the caller falls back instead of sending a partial
    // file.
    return image.save(&buffer, "JPG", 85) ? jpeg : QByteArray();
}

// A picture name of the image endpoint: "<guid>_thumbnail.jpg" or "<guid>_hero.jpg".
bool isPictureName(const QString &name)
{
    // Only lower-case hex digits match, which is what lets the name's id be looked up without
    // conversion. Compiled once and kept for later calls.
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}_(thumbnail|hero)\\.jpg$"));
    return re.match(name).hasMatch();
}

} // namespace

void registerCatalogueRoutes(FakeService &service)
{
    // The handlers keep this plain pointer, so the service must outlive its routes.
    FakeService *s = &service;
    s->server().route("GET", QStringLiteral("/data/products/info"),
                      [s](const Request &) { return Response::json(s->productsInfoBody()); });
    s->server().route("GET", QStringLiteral("/data/user/licenses"), [s](const Request &r) {
        // Only the scheme is compared; the list returned does not depend on the token.
        if (!r.header("Authorization").startsWith("Bearer"))
            return Response::error(401);
        return Response::json(s->catalogue().userLicenses);
    });
    s->server().route("GET", QStringLiteral("/data/products/changelog"), [s](const Request &r) {
        const QString prod = r.queryValue(QStringLiteral("prod"));
        // Asked first, so that a product without a changelog gives 404 and not a reply with an
        // empty text.
        if (!s->hasChangelog(prod))
            return Response::error(404);
        const QJsonObject reply{{QStringLiteral("En"), s->changelog(prod)}};
        return Response::json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    });
    // Every product has pictures: its name and line drawn on a gradient, or (without a GUI
    // application) a small JPEG named after the file.
    auto index = std::make_shared<PictureIndex>();
    // The handler holds the index through a shared pointer, so copies of the handler use one
    // index, and the lambda can update it without being mutable.
    s->server().routePrefix("GET", QStringLiteral("/images/v4/"), [s, index](const Request &r) {
        const QString name = r.path.mid(QStringLiteral("/images/v4/").size());
        if (!isPictureName(name))
            return Response::error(404);
        Response response;
        response.addHeader("Content-Type", "image/jpeg");
        // A GUID with its four hyphens is 36 characters long, so this is the id without the
        // suffix.
        const PictureText *text = index->find(s->catalogue().productsInfo, name.left(36));
        if (text)
            response.body = drawnPicture(*text, name.endsWith(QLatin1String("_hero.jpg")));
        // Reached for an id the catalogue does not list, without a GUI application, and after a
        // failed encoding.
        if (response.body.isEmpty())
            response.body = pictureBody(name);
        // JPEG data is already compressed, so compressing it again would gain next to nothing.
        response.compressible = false;
        return response;
    });
}

} // namespace fakeservice
