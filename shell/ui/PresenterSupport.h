// Small helpers shared by the files of the form presenter.
#pragma once

#include <QIcon>
#include <QString>

#include "platform/rtl/String.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "shell/ui/Glyphs.h"
#include "shell/ui/QtText.h"

namespace shell::ui::presenter {

// Captions mark their mnemonic with '&' ("&&" for the character itself).
// Buttons and menus keep that; labels show the plain text.
inline QString WithoutMnemonic(rtl::StringView caption) {
    QString out;
    const QString text = ToQString(caption);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// A hint may carry a short and a long text separated by '|'.
inline QString ShortHint(rtl::StringView hint) {
    const size_t bar = hint.find(u'|');
    return ToQString(bar == rtl::StringView::npos ? hint : hint.substr(0, bar));
}

inline Qt::Alignment ToQtAlignment(vcl::TAlignment alignment) {
    switch (alignment) {
        case vcl::TAlignment::taRightJustify:
            return Qt::AlignRight;
        case vcl::TAlignment::taCenter:
            return Qt::AlignHCenter;
        case vcl::TAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft;
}

inline int BevelCount(const vcl::TPanel& panel) {
    return (panel.BevelOuter() != vcl::TBevelCut::bvNone ? 1 : 0) +
           (panel.BevelInner() != vcl::TBevelCut::bvNone ? 1 : 0);
}

inline QIcon ButtonIcon(const vcl::TBitmap& glyph, rtl::StringView glyphName, const QStyle* style) {
    if (!glyph.Empty()) {
        return QIcon(QPixmap::fromImage(ToQImage(glyph)));
    }
    return GlyphIcon(glyphName, style);
}

inline vcl::TCustomGrid* AsGrid(vcl::TControl* control) {
    return dynamic_cast<vcl::TCustomGrid*>(control);
}

// Scoped count of model-to-widget updates in progress.
class Syncing {
  public:
    explicit Syncing(int& count) : count_(count) { ++count_; }
    ~Syncing() { --count_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

  private:
    int& count_;
};

}  // namespace shell::ui::presenter
