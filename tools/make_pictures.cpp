// Draws the window's four pictures and the program icon from the game's palette.
//
//   furnelle_make_pictures PALETTE.txt OUTDIR
//
// Everything is computed from fixed numbers and Debian's DejaVu fonts, so the same machine
// always draws the same pixels. The output is committed under ui/pictures; run the `pictures`
// build target after changing this file.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using Palette = std::array<QRgb, 256>;

Palette ReadPalette(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    Palette palette{};
    std::array<bool, 256> seen{};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        const int index = fields.value(0).toInt();
        if (fields.size() != 4 || index < 0 || index > 255)
            throw std::runtime_error("bad palette line: " + line.toStdString());
        palette[static_cast<std::size_t>(index)] =
            qRgb(fields[1].toInt(), fields[2].toInt(), fields[3].toInt());
        seen[static_cast<std::size_t>(index)] = true;
    }
    for (bool present : seen) {
        if (!present)
            throw std::runtime_error("the palette needs all 256 indices");
    }
    return palette;
}

QFont DrawingFont(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Baseline JFIF: the picture class of the original decoded nothing else, and neither
// progressive scans nor arithmetic coding are needed for pictures this small.
void WriteJpeg(const QImage &image, const QString &path)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 writer.errorString().toStdString());
}

QColor Mix(const QColor &a, const QColor &b, double t)
{
    const auto channel = [t](int from, int to) {
        return static_cast<int>(std::lround(from + (to - from) * t));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

// Orange and purple swirls: a few vortices whose twisted rings add up into one phase.
QImage Background()
{
    struct Vortex {
        double x, y, twist, strength;
    };
    constexpr std::array<Vortex, 5> vortices{{
        {90, 120, 3.0, 1.0},
        {380, 260, -2.0, 0.9},
        {150, 520, 2.5, 1.1},
        {420, 700, -3.0, 0.8},
        {260, 390, 1.5, 0.7},
    }};
    const QColor purple(88, 24, 140);
    const QColor violet(150, 60, 190);
    const QColor orange(255, 140, 20);
    const QColor amber(255, 190, 70);

    QImage image(500, 842, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            double phase = 0;
            for (const Vortex &v : vortices) {
                const double dx = x - v.x;
                const double dy = y - v.y;
                const double r = std::sqrt(dx * dx + dy * dy);
                const double angle = std::atan2(dy, dx);
                phase += v.strength *
                         std::sin(angle * 2 + r / 16.0 + v.twist * std::exp(-r / 140.0)) *
                         std::exp(-r / 260.0);
            }
            const double t = 0.5 + 0.5 * std::sin(phase * 3.2);
            const QColor dark = Mix(purple, violet, 0.5 + 0.5 * std::sin(x / 57.0 + y / 83.0));
            const QColor light = Mix(orange, amber, 0.5 + 0.5 * std::cos(x / 71.0 - y / 47.0));
            line[x] = Mix(dark, light, t * t * (3 - 2 * t)).rgb();
        }
    }
    return image;
}

// Six rows of sixteen swatches, indices 0 to 95, each row captioned with its range.
QImage ColourChart(const Palette &palette)
{
    constexpr int swatch = 16;
    constexpr int pitch = 17;
    constexpr int rowPitch = 18;
    QImage image(376, 110, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(DrawingFont(11));
    for (int row = 0; row < 6; ++row) {
        const int top = 2 + row * rowPitch;
        for (int column = 0; column < 16; ++column) {
            const int index = row * 16 + column;
            painter.fillRect(2 + column * pitch, top, swatch, swatch,
                             QColor(palette[static_cast<std::size_t>(index)]));
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(2 + 16 * pitch + 8, top, 90, swatch),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 to %2").arg(row * 16).arg(row * 16 + 15));
    }
    return image;
}

// The words one to eight, each in the colour that a "|" gives the next character of a name.
QImage NameColours(const Palette &palette)
{
    constexpr std::array<int, 8> gradients{64, 72, 80, 16, 24, 32, 40, 48};
    const std::array<const char *, 8> words{"one",  "two", "three", "four",
                                            "five", "six", "seven", "eight"};
    QImage image(397, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(DrawingFont(11));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The second shade of each gradient: bright, and further from white than the first.
        painter.setPen(QColor(palette[static_cast<std::size_t>(gradients[i] + 1)]));
        const int left = static_cast<int>(i) * 397 / 8;
        const int right = static_cast<int>(i + 1) * 397 / 8;
        painter.drawText(QRect(left, 0, right - left, 16), Qt::AlignCenter,
                         QString::fromLatin1(words[i]));
    }
    return image;
}

// A rabbit's head in the game's own 256 colours; index 0 is the transparent one.
QImage Icon(const Palette &palette)
{
    QImage drawing(48, 48, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    {
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fur(palette[42]);
        const QColor inner(palette[49]);
        const QColor outline(palette[53]);
        painter.setPen(QPen(outline, 2));
        painter.setBrush(fur);
        painter.drawRoundedRect(QRectF(11, 2, 9, 24), 4.5, 4.5);
        painter.drawRoundedRect(QRectF(28, 2, 9, 24), 4.5, 4.5);
        painter.drawEllipse(QRectF(7, 17, 34, 28));
        painter.setPen(Qt::NoPen);
        painter.setBrush(inner);
        painter.drawRoundedRect(QRectF(14, 6, 3, 15), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(31, 6, 3, 15), 1.5, 1.5);
        painter.setBrush(QColor(palette[36]));
        painter.drawEllipse(QRectF(15, 26, 6, 7));
        painter.drawEllipse(QRectF(27, 26, 6, 7));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(17, 27, 2, 2));
        painter.drawEllipse(QRectF(29, 27, 2, 2));
        painter.setBrush(QColor(palette[24]));
        painter.drawEllipse(QRectF(21.5, 34, 5, 4));
    }

    QImage icon(48, 48, QImage::Format_Indexed8);
    QList<QRgb> table(palette.begin(), palette.end());
    table[0] = qRgba(0, 0, 0, 0);
    icon.setColorTable(table);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QRgb pixel = drawing.pixel(x, y);
            int best = 0;
            if (qAlpha(pixel) >= 128) {
                const QRgb opaque = pixel; // ARGB32 holds the colour unpremultiplied
                long bestDistance = -1;
                for (int index = 1; index < 256; ++index) {
                    const QRgb c = palette[static_cast<std::size_t>(index)];
                    const long dr = qRed(c) - qRed(opaque);
                    const long dg = qGreen(c) - qGreen(opaque);
                    const long db = qBlue(c) - qBlue(opaque);
                    const long distance = dr * dr + dg * dg + db * db;
                    if (bestDistance < 0 || distance < bestDistance) {
                        best = index;
                        bestDistance = distance;
                    }
                }
            }
            icon.scanLine(y)[x] = static_cast<uchar>(best);
        }
    }
    return icon;
}

void PutU16(QByteArray &out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void PutU32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

// One 48 x 48 8-bit image with its transparency mask: the icon format Windows shows everywhere.
void WriteIco(const QImage &icon, const QString &path)
{
    constexpr std::uint32_t size = 48;
    constexpr std::uint32_t xorBytes = size * size;
    constexpr std::uint32_t andRow = 8; // 48 bits, padded to whole 32-bit words
    constexpr std::uint32_t andBytes = andRow * size;
    constexpr std::uint32_t imageBytes = 40 + 256 * 4 + xorBytes + andBytes;

    QByteArray out;
    PutU16(out, 0); // reserved
    PutU16(out, 1); // icon
    PutU16(out, 1); // one image
    out.append(static_cast<char>(size));
    out.append(static_cast<char>(size));
    out.append('\0'); // 0 means 256 colours
    out.append('\0');
    PutU16(out, 1); // planes
    PutU16(out, 8); // bits per pixel
    PutU32(out, imageBytes);
    PutU32(out, 22); // offset of the image

    PutU32(out, 40);
    PutU32(out, size);
    PutU32(out, size * 2); // the colour rows and the mask rows
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0); // uncompressed
    PutU32(out, xorBytes + andBytes);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 256);
    PutU32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = icon.color(i);
        out.append(static_cast<char>(qBlue(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qRed(c)));
        out.append('\0');
    }
    for (int y = static_cast<int>(size) - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char *>(icon.constScanLine(y)), static_cast<int>(size));
    for (int y = static_cast<int>(size) - 1; y >= 0; --y) {
        std::array<std::uint8_t, andRow> mask{};
        for (int x = 0; x < static_cast<int>(size); ++x) {
            if (icon.constScanLine(y)[x] == 0)
                mask[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.append(reinterpret_cast<const char *>(mask.data()), static_cast<int>(mask.size()));
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PALETTE.txt OUTDIR\n", argv[0]);
        return 2;
    }
    try {
        const Palette palette = ReadPalette(QString::fromLocal8Bit(argv[1]));
        const QDir out(QString::fromLocal8Bit(argv[2]));
        if (!out.mkpath(QStringLiteral(".")))
            throw std::runtime_error("cannot make the output folder");
        WriteJpeg(Background(), out.filePath(QStringLiteral("background.jpg")));
        WriteJpeg(ColourChart(palette), out.filePath(QStringLiteral("colour-chart.jpg")));
        WriteJpeg(NameColours(palette), out.filePath(QStringLiteral("name-colours.jpg")));
        const QImage icon = Icon(palette);
        if (!icon.save(out.filePath(QStringLiteral("furnelle.png")), "png"))
            throw std::runtime_error("cannot write furnelle.png");
        WriteIco(icon, out.filePath(QStringLiteral("furnelle.ico")));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
