// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace runeshift {

// The accessible face of every TextPane, for QAccessible::installFactory:
// assistive tools read its text, caret, selection, words and lines.
QAccessibleInterface* TextPaneAccessibleFactory(const QString& key, QObject* object);

}  // namespace runeshift
