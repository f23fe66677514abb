#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace resources {

// The red heart crossed by a green heartbeat trace, 16 to 512 pixels.
QIcon ProgramIcon();
// The same for the windows, 16 to 64 pixels: the windowing system is sent every size the
// icon has each time a window is shown, and desktops take larger ones from the installed
// icon theme.
QIcon WindowIcon();
// 16 x 16 blue circular information sign.
QIcon InfoIcon();
// 16 x 16 blue floppy disk (save preset).
QIcon FloppyIcon();
// 16 x 16 small red cross (delete preset).
QIcon SmallCrossIcon();
// 24 x 24 white check mark on a green disc ("Рассчитать", "Ok").
QIcon CheckIcon();
// 24 x 24 red cross ("Закрыть").
QIcon CrossIcon();

inline constexpr int kBannerWidth = 740, kBannerHeight = 52;

// The banner at the top of the main window, rasterised once per device-pixel ratio and
// cached, so painting code can call this freely. A ratio that is not a finite positive
// number is treated as 1; very large ratios are capped.
QPixmap Banner(qreal devicePixelRatio = 1.0);

// Renders one of the compiled-in pictures (for example ":/lumetra/artwork/banner.svg") into a
// transparent image of the given pixel size. Returns a null image if the file is no valid SVG.
QImage RenderSvg(const QString& file, QSize pixels);

}  // namespace resources
