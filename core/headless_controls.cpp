// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_controls.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace runeshift {

// Keeps the texts of the table cells, two panes and one field in memory and routes calls by
// ControlId: cells first, where the id itself is the array index, then the panes through FindPane,
// then the field. An id that matches none of them reads as empty or zero, and a write to it is
// dropped. Both SetText overloads add to a per-control count, which TakePaneText and ScrollLines
// leave alone.
HeadlessControls::HeadlessControls() = default;

const HeadlessControls::Pane* HeadlessControls::FindPane(ControlId id) const {
    if (id == ControlId::SourcePane) return &source_;
    if (id == ControlId::DecodedPane) return &decoded_;
    return nullptr;
}

HeadlessControls::Pane* HeadlessControls::FindPane(ControlId id) {
    return const_cast<Pane*>(std::as_const(*this).FindPane(id));
}

Text HeadlessControls::GetText(ControlId id) const {
    if (IsTableCell(id)) return cells_[static_cast<std::size_t>(id)];
    if (const Pane* pane = FindPane(id)) return pane->text;
    if (id == ControlId::SubstitutionField) return field_;
    return {};
}

const Text& HeadlessControls::PaneText(ControlId pane) const {
    // The result is a reference, so the empty fallback has to outlive the call.
    static const Text kNone;
    const Pane* p = FindPane(pane);
    return p != nullptr ? p->text : kNone;
}

void HeadlessControls::SetText(ControlId id, const Text& text) {
    if (IsTableCell(id)) {
        cells_[static_cast<std::size_t>(id)] = text;
        ++cellWrites_[static_cast<std::size_t>(id)];
    } else if (Pane* pane = FindPane(id)) {
        // Like an edit box, a replaced text is shown from its first line; the
        // same text again leaves the view where it is.
        if (pane->text != text) {
            pane->text = text;
            pane->firstLine = 0;
        }
        ++pane->writes;
    } else if (id == ControlId::SubstitutionField) {
        field_ = text;
        ++fieldWrites_;
    }
}

void HeadlessControls::SetText(ControlId id, Text&& text) {
    Pane* pane = FindPane(id);
    // Cells, the field and an unchanged pane go through the copying overload, so an equal text
    // still counts as a write but keeps the scroll position.
    if (pane == nullptr || pane->text == text) {
        SetText(id, std::as_const(text));
        return;
    }
    pane->text = std::move(text);
    pane->firstLine = 0;
    ++pane->writes;
}

Text HeadlessControls::TakePaneText(ControlId id) {
    Pane* pane = FindPane(id);
    if (pane == nullptr) return {};
    Text text = std::move(pane->text);
    // A moved-from text may still hold characters; clearing it makes the pane surely empty.
    pane->text.clear();
    pane->firstLine = 0;
    return text;
}

int HeadlessControls::FirstVisibleLine(ControlId pane) const {
    const Pane* p = FindPane(pane);
    return p != nullptr ? p->firstLine : 0;
}

void HeadlessControls::ScrollLines(ControlId pane, int lines) {
    Pane* p = FindPane(pane);
    if (p == nullptr) return;
    const auto last = static_cast<long long>(
        std::min<std::size_t>(CountLines(p->text), std::numeric_limits<int>::max()) - 1);
    // In 64 bits: a scroll by INT_MAX from any line must not wrap around.
    const auto line = std::clamp<long long>(static_cast<long long>(p->firstLine) + lines, 0, last);
    p->firstLine = static_cast<int>(line);
}

int HeadlessControls::WriteCount(ControlId id) const {
    if (IsTableCell(id)) return cellWrites_[static_cast<std::size_t>(id)];
    if (const Pane* pane = FindPane(id)) return pane->writes;
    if (id == ControlId::SubstitutionField) return fieldWrites_;
    return 0;
}

}  // namespace runeshift
