// Draws the window's four pictures and the program icon, at every size and as an SVG, from the
// game's palette.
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
#include <vector>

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

// The icon's design: a rabbit's head, in the units of its 48 x 48 drawing. The bitmaps at every
// size and the SVG are all drawn from this one list.
struct IconShape {
    enum Kind { RoundedRect, Ellipse };
    Kind kind;
    QRectF rect;
    double radius;
    int fill;      // a palette index, or -1 for white
    bool outlined; // with the outline colour, 2 units wide, centred on the edge
};
constexpr int kIconUnits = 48;
constexpr int kIconOutline = 53;
const std::array<IconShape, 10> kIconShapes{{
    {IconShape::RoundedRect, {11, 2, 9, 24}, 4.5, 42, true}, // ears
    {IconShape::RoundedRect, {28, 2, 9, 24}, 4.5, 42, true},
    {IconShape::Ellipse, {7, 17, 34, 28}, 0, 42, true},       // head
    {IconShape::RoundedRect, {14, 6, 3, 15}, 1.5, 49, false}, // inner ears
    {IconShape::RoundedRect, {31, 6, 3, 15}, 1.5, 49, false},
    {IconShape::Ellipse, {15, 26, 6, 7}, 0, 36, false}, // eyes
    {IconShape::Ellipse, {27, 26, 6, 7}, 0, 36, false},
    {IconShape::Ellipse, {17, 27, 2, 2}, 0, -1, false}, // their highlights
    {IconShape::Ellipse, {29, 27, 2, 2}, 0, -1, false},
    {IconShape::Ellipse, {21.5, 34, 5, 4}, 0, 24, false}, // nose
}};

QColor ShapeFill(const Palette &palette, const IconShape &shape)
{
    return shape.fill < 0 ? QColor(Qt::white)
                          : QColor(palette[static_cast<std::size_t>(shape.fill)]);
}

// The palette's nearest colour, leaving out index 0, which is the transparent one.
int NearestIndex(const Palette &palette, QRgb colour)
{
    int best = 1;
    long bestDistance = -1;
    for (int index = 1; index < 256; ++index) {
        const QRgb c = palette[static_cast<std::size_t>(index)];
        const long dr = qRed(c) - qRed(colour);
        const long dg = qGreen(c) - qGreen(colour);
        const long db = qBlue(c) - qBlue(colour);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// The icon at SIZE x SIZE pixels in the game's own 256 colours; index 0 is the transparent one.
QImage Icon(const Palette &palette, int size)
{
    QImage drawing(size, size, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    {
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        const double scale = static_cast<double>(size) / kIconUnits;
        painter.scale(scale, scale);
        for (const IconShape &shape : kIconShapes) {
            painter.setPen(shape.outlined ? QPen(QColor(palette[kIconOutline]), 2)
                                          : QPen(Qt::NoPen));
            painter.setBrush(ShapeFill(palette, shape));
            if (shape.kind == IconShape::RoundedRect)
                painter.drawRoundedRect(shape.rect, shape.radius, shape.radius);
            else
                painter.drawEllipse(shape.rect);
        }
    }

    QImage icon(size, size, QImage::Format_Indexed8);
    QList<QRgb> table(palette.begin(), palette.end());
    table[0] = qRgba(0, 0, 0, 0);
    icon.setColorTable(table);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = drawing.pixel(x, y); // ARGB32 holds the colour unpremultiplied
            icon.scanLine(y)[x] =
                static_cast<uchar>(qAlpha(pixel) >= 128 ? NearestIndex(palette, pixel) : 0);
        }
    }
    return icon;
}

// The same drawing as an SVG, for desktops that scale the icon themselves; each colour is the
// palette's that the bitmaps show.
void WriteSvg(const Palette &palette, const QString &path)
{
    const auto colour = [&palette](const QColor &c) {
        return QColor(palette[static_cast<std::size_t>(NearestIndex(palette, c.rgb()))])
            .name(QColor::HexRgb);
    };
    const auto number = [](double value) {
        return QString::number(value, 'g', 6);
    };
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Drawn by tools/make_pictures.cpp from the game's palette -->\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconUnits << "\" height=\""
        << kIconUnits << "\" viewBox=\"0 0 " << kIconUnits << ' ' << kIconUnits << "\">\n";
    for (const IconShape &shape : kIconShapes) {
        const QRectF &r = shape.rect;
        out << "  ";
        if (shape.kind == IconShape::RoundedRect) {
            out << "<rect x=\"" << number(r.x()) << "\" y=\"" << number(r.y()) << "\" width=\""
                << number(r.width()) << "\" height=\"" << number(r.height()) << "\" rx=\""
                << number(shape.radius) << '"';
        } else {
            out << "<ellipse cx=\"" << number(r.center().x()) << "\" cy=\""
                << number(r.center().y()) << "\" rx=\"" << number(r.width() / 2) << "\" ry=\""
                << number(r.height() / 2) << '"';
        }
        out << " fill=\"" << colour(ShapeFill(palette, shape)) << '"';
        if (shape.outlined)
            out << " stroke=\"" << colour(QColor(palette[kIconOutline])) << "\" stroke-width=\"2\"";
        out << "/>\n";
    }
    out << "</svg>\n";
    out.flush();

    QFile file(path);
    const QByteArray bytes = svg.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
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

// One image of an .ico: an 8-bit bitmap, bottom row first, and its transparency mask.
QByteArray IcoImage(const QImage &icon)
{
    const auto size = static_cast<std::uint32_t>(icon.width());
    const std::uint32_t xorBytes = size * size; // rows of a multiple of 4 bytes need no padding
    const std::uint32_t andRow = (size + 31) / 32 * 4;
    QByteArray out;
    PutU32(out, 40);
    PutU32(out, size);
    PutU32(out, size * 2); // the colour rows and the mask rows
    PutU16(out, 1);
    PutU16(out, 8);
    PutU32(out, 0); // uncompressed
    PutU32(out, xorBytes + andRow * size);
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
        QByteArray mask(static_cast<int>(andRow), '\0');
        for (int x = 0; x < static_cast<int>(size); ++x) {
            if (icon.constScanLine(y)[x] == 0)
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

// Every size Windows picks from (the window's corner, the taskbar, Explorer's views, high DPI),
// each an 8-bit bitmap, the format every version of Windows and NSIS read.
void WriteIco(const std::vector<QImage> &icons, const QString &path)
{
    QByteArray directory;
    QByteArray images;
    PutU16(directory, 0); // reserved
    PutU16(directory, 1); // icon
    PutU16(directory, static_cast<std::uint16_t>(icons.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * icons.size());
    for (const QImage &icon : icons) {
        const QByteArray image = IcoImage(icon);
        const char side = static_cast<char>(icon.width() == 256 ? 0 : icon.width()); // 0 is 256
        directory.append(side);
        directory.append(side);
        directory.append('\0'); // 0 means 256 colours
        directory.append('\0');
        PutU16(directory, 1); // planes
        PutU16(directory, 8); // bits per pixel
        PutU32(directory, static_cast<std::uint32_t>(image.size()));
        PutU32(directory, offset);
        offset += static_cast<std::uint32_t>(image.size());
        images.append(image);
    }

    QFile file(path);
    const QByteArray out = directory + images;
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
        // The window's own icon, and the desktops' sizes that AppStream and the icon theme want.
        if (!Icon(palette, kIconUnits).save(out.filePath(QStringLiteral("furnelle.png")), "png"))
            throw std::runtime_error("cannot write furnelle.png");
        for (int size : {64, 128, 256}) {
            const QString name = QStringLiteral("furnelle-%1.png").arg(size);
            if (!Icon(palette, size).save(out.filePath(name), "png"))
                throw std::runtime_error("cannot write " + name.toStdString());
        }
        WriteSvg(palette, out.filePath(QStringLiteral("furnelle.svg")));
        std::vector<QImage> icons;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            icons.push_back(Icon(palette, size));
        WriteIco(icons, out.filePath(QStringLiteral("furnelle.ico")));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
