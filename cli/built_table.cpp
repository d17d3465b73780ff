// SPDX-License-Identifier: GPL-3.0-or-later
#include "built_table.hpp"

#include <cstddef>
#include <utility>

#include "charset_file.hpp"
#include "controls.hpp"
#include "file_io.hpp"
#include "headless_controls.hpp"
#include "layout_pairs.hpp"

namespace runeshift::cli {

Result<BuiltTable> BuildTable(const DecodeOptions& options, const RunSettings& settings) {
    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    BuiltTable built;
    built.byteTexts = ReadByteTexts(state);

    for (const TableStep& step : options.steps) {
        switch (step.kind) {
            case TableStep::Kind::Preset:
                // The menu command decodes too, but there is no pane to show it.
                ApplyPreset(state, step.preset);
                break;
            case TableStep::Kind::Charset: {
                Result<InputFile> file = OpenOperand(step.path, settings);
                // Like the menu command, loading a charset does not decode.
                const Status loaded =
                    file ? LoadCharset(state, file.value()) : Status(file.error());
                if (!loaded && loaded.error().kind == ErrorKind::TooLarge) {
                    return Error{ErrorKind::TooLarge, ShownName(step.path), 0,
                                 "more than " + std::to_string(kMaxCharsetStreamBytes >> 20) +
                                     " MiB from a stream, which no charset is"};
                }
                if (!loaded) return loaded.error();
                break;
            }
            case TableStep::Kind::Layout:
                ApplyLayoutPairs(state, step.layout);
                break;
            case TableStep::Kind::Substitute:
                controls.SetText(ControlId::SubstitutionField, step.text);
                ApplySubstitutionString(state);
                break;
            case TableStep::Kind::Table:
                // Taken as the window takes a chosen table: like a charset load.
                ApplyCharsetLines(state, step.lines);
                break;
            case TableStep::Kind::Repair:
                // As the window takes a chosen repair: the text is replaced
                // and shown through the plain set.
                ApplyPreset(state, PresetKind::Plain);
                if (const auto repair = finder::ParseRepairName(step.path))
                    built.repairs.push_back(*repair);
                break;
            case TableStep::Kind::Best:
            case TableStep::Kind::Solve:
                break;  // found per file, where they become a Table
        }
    }
    built.table = std::move(state.table);  // a long entry is not held a third time
    return built;
}

std::array<Text, 256> ByteOutputs(const BuiltTable& built) {
    // A byte's text is a few characters: their entries are joined directly,
    // rather than through the whole-text decoder, which sizes every result
    // by a pass over all 256 entries.
    std::array<Text, 256> outputs;
    for (std::size_t b = 0; b < 256; ++b) {
        for (const char c : built.byteTexts[b])
            outputs[b] += built.table[static_cast<unsigned char>(c)];
    }
    return outputs;
}

}  // namespace runeshift::cli
