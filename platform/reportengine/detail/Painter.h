// Draws prepared pages with a QPainter on any paint device (PDF writer,
// printer, image). Private to the engine.
#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <vector>

#include "platform/reportengine/PreparedReport.h"

namespace report::detail {

class PagePainter {
  public:
    explicit PagePainter(const PreparedReport& report);
    // Paints one page in device pixels at `dpi`, from the device's corner.
    void Paint(QPainter& painter, int pageIndex, double dpi);

  private:
    const QFont& FontAt(uint16_t index);
    const QImage& ImageAt(uint32_t index, bool transparent);

    const PreparedReport& report_;
    std::vector<QFont> fonts_;
    std::vector<bool> fontReady_;
    // Decoded once per output, so the PDF writer embeds each image once.
    static constexpr qsizetype kMaxCachedImageBytes = qsizetype{256} << 20;
    std::vector<QImage> images_;
    std::vector<bool> imageReady_;
    qsizetype cachedBytes_ = 0;
};

// The page layout (paper, orientation, no margins) of a page as printed.
QPageLayout PageLayoutFor(double widthMm, double heightMm);
// That of the given page, or of the report's settings when it has no pages.
QPageLayout PageLayoutFor(const PreparedReport& report, int pageIndex);

}  // namespace report::detail
