// Renders an SVG picture into an image file: lumetra_svg2png <input.svg> <output> <size | WxH>
// A name ending in ".argb32" gets the bare pixels, row by row, as premultiplied 32-bit ARGB words
// in this machine's byte order: the layout the program paints from, so that it shows them
// where they lie, without decoding or converting; any other name a PNG.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input.svg> <output.png> <size | WxH>\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    // A single number makes a square.
    const QStringList edges = QString::fromLocal8Bit(argv[3]).split(u'x');
    bool okWidth = false;
    bool okHeight = false;
    const int width = edges.value(0).toInt(&okWidth);
    const int height = edges.size() == 2 ? edges.value(1).toInt(&okHeight) : width;
    if (edges.size() == 1) okHeight = okWidth;
    if (edges.size() > 2 || !okWidth || !okHeight || width < 1 || width > 4096 || height < 1 ||
        height > 4096) {
        std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[3]);
        return 2;
    }

    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    QDir().mkpath(QFileInfo(output).absolutePath());
    bool saved = false;
    if (output.endsWith(QLatin1String(".argb32"))) {
        QFile file(output);
        saved = file.open(QIODevice::WriteOnly) &&
                file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) ==
                    image.sizeInBytes() &&
                file.flush();
    } else {
        saved = image.save(output, "PNG");
    }
    if (!saved) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
