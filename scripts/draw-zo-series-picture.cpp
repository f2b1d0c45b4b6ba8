// Draws the built-in wide picture of the ZO libraries in the colours of the program's Style:
// the dark background, sound-wave arcs in the primary blue and the ZO slate, and the series
// name in the product-name face. Built and run by scripts/draw-zo-series-picture.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

// Returns 2 for a wrong argument count, 1 when the font cannot be loaded or the picture cannot be
// saved, and 0 once the JPEG is written.
int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME-FONT OUTPUT.jpg\n", argv[0]);
        return 2;
    }
    // Font loading and text painting need a QGuiApplication, so it is created before the first
    // QFontDatabase call.
    QGuiApplication application(argc, argv);
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (fontId < 0) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const QColor background("#202022"), deep("#020d21"), primary("#3b82f6"), variant("#60a5fa"), slate("#64748B");
    const QSize size(1200, 450);
    // A new QImage holds uninitialised pixels, so the opaque ground gradient has to cover the
    // whole image before the translucent layers go on.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ground(0, 0, size.width(), size.height());
    ground.setColorAt(0, deep);
    ground.setColorAt(1, background);
    painter.fillRect(image.rect(), ground);
    QRadialGradient glow(QPointF(size.width() * 0.78, size.height() * 0.5), size.height() * 0.9);
    QColor glowColour = primary;
    glowColour.setAlphaF(0.28);
    glow.setColorAt(0, glowColour);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(image.rect(), glow);

    // Arcs spreading from the right, like a sound from an instrument.
    const QPointF centre(size.width() * 0.78, size.height() * 0.5);
    // Each arc is wider, thinner and fainter than the one before: i = 0 gives radius 40, pen 3.0
    // and alpha 0.55, i = 13 gives 482, 1.44 and 0.095. From i = 16 on the alpha would turn
    // negative.
    for (int i = 0; i < 14; ++i) {
        QColor colour = i % 3 == 0 ? variant : (i % 3 == 1 ? primary : slate);
        colour.setAlphaF(0.55 - i * 0.035);
        painter.setPen(QPen(colour, 3.0 - i * 0.12, Qt::SolidLine, Qt::RoundCap));
        const double radius = 40 + i * 34;
        // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock: the
        // arc runs from 110 to 250 degrees, the side facing the lettering.
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 110 * 16, 140 * 16);
    }
    // A waveform along the lower edge.
    QPainterPath wave;
    for (int x = 0; x <= size.width(); x += 4) {
        const double t = x / double(size.width());
        // The slow sine, whose argument ends at 3.1 and so just short of pi, brings the swing to
        // nearly zero at both edges; the last factor shrinks it from full to 0.4 towards the
        // right.
        const double y = size.height() * 0.82 + std::sin(t * 38) * 18 * std::sin(t * 3.1) * (1 - t * 0.6);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    QColor waveColour = slate;
    waveColour.setAlphaF(0.8);
    painter.setPen(QPen(waveColour, 2));
    painter.drawPath(wave);

    QFont name(QFontDatabase::applicationFontFamilies(fontId).value(0));
    name.setPixelSize(120);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(80, 90, 700, 160), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZO"));
    QFont series = name;
    series.setPixelSize(34);
    series.setLetterSpacing(QFont::AbsoluteSpacing, 14);
    painter.setFont(series);
    painter.setPen(variant);
    painter.drawText(QRectF(86, 240, 700, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SERIES"));
    painter.fillRect(QRectF(88, 312, 120, 4), primary);
    painter.end();

    return image.save(QString::fromLocal8Bit(argv[2]), "JPG", 82) ? 0 : 1;
}
