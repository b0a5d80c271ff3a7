// Build tool: writes the program's icon into a hicolor icon tree, PNG at every usual size and the
// scalable SVG, from the same drawing the window uses.
#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Each size gets its own folder named SIZExSIZE/apps, so the 16 px icon lands at
// ICON_TREE/16x16/apps/NAME.png.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The result is the stream's state after the write, so a file that cannot be opened or a failed
// write gives false.
bool WriteSvg(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << kestrova::gui::AppIconSvg();
    return static_cast<bool>(out);
}

bool WritePng(const std::filesystem::path& file, int size) {
    // Premultiplied ARGB filled transparent, so pixels the drawing leaves untouched stay
    // see-through in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    kestrova::gui::PaintAppIcon(painter, size);
    // The painter is ended before saving, so the drawing is complete on the image.
    painter.end();
    return image.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage exits with 2, kept apart from 1 for a file that could not be written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON_TREE NAME\n", argv[0]);
        return 2;
    }
    // The offscreen platform is always set, so the tool runs without a display, and the
    // QGuiApplication exists before any painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::filesystem::path tree = argv[1];
    const std::string name = argv[2];
    for (int size : kSizes) {
        const std::filesystem::path folder =
            tree / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder);
        // The first PNG that fails stops the run with 1; sizes written before it stay on disk.
        if (!WritePng(folder / (name + ".png"), size)) {
            std::fprintf(stderr, "cannot write the %d px icon in %s\n", size, folder.c_str());
            return 1;
        }
    }
    const std::filesystem::path scalable = tree / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    if (!WriteSvg(scalable / (name + ".svg"))) {
        std::fprintf(stderr, "cannot write the scalable icon in %s\n", scalable.c_str());
        return 1;
    }
    return 0;
}
