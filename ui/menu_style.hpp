// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

namespace runeshift {

// The desktop's own style, with the menus the window needs: an icon column
// wide enough for the 15-pixel menu icon, the text after a tab drawn as the
// right-aligned key hint, no underlined mnemonics, and Alt alone taking the
// keyboard to the menu bar.
class MenuStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of `base`; null means the application's default style.
    explicit MenuStyle(QStyle* base = nullptr);

    [[nodiscard]] int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                                  const QWidget* widget = nullptr) const override;
    [[nodiscard]] int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                                const QWidget* widget = nullptr,
                                QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace runeshift
