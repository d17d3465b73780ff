// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_style.hpp"

#include <QMenu>
#include <algorithm>

namespace runeshift {

namespace {

// The menu icon is 15 x 15; the column takes it at its own size, unscaled.
constexpr int kMenuIconSize = 16;

}  // namespace

MenuStyle::MenuStyle(QStyle* base) : QProxyStyle(base) {}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_SmallIconSize && qobject_cast<const QMenu*>(widget) != nullptr)
        return std::max(value, kMenuIconSize);
    return value;
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    switch (hint) {
        case SH_UnderlineShortcut:
            return 0;  // no item has a mnemonic
        case SH_MenuBar_AltKeyNavigation:
            return 1;
        case SH_Menu_SpaceActivatesItem:
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

}  // namespace runeshift
