// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "chains.hpp"
#include "output_stream.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

namespace {

// --guess looks at the start of a file only; the ranking samples far less.
constexpr std::uint64_t kGuessBytes = std::uint64_t{1} << 20;
// The decoded start shown after each candidate.
constexpr std::size_t kPreviewCharacters = 40;

std::string RefusalText(finder::Refusal refusal) {
    switch (refusal) {
        case finder::Refusal::Empty:
            return "empty, no table to find";
        case finder::Refusal::Utf8:
            return "the text is UTF-8, which no single-byte table decodes";
        case finder::Refusal::NotText:
        case finder::Refusal::None:
            break;
    }
    return "no table makes it read as Russian, Ukrainian, Belarusian, Bulgarian, Serbian or "
           "Macedonian";
}

// The start of the bytes under the table, on one line: line breaks, tabs and
// other control codes become spaces.
Text Preview(std::span<const unsigned char> bytes, const SubstitutionTable& table) {
    Text preview;
    std::size_t characters = 0;
    for (const unsigned char b : bytes) {
        if (characters >= kPreviewCharacters) break;
        Text entry = table[b];
        for (char& c : entry) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        }
        preview += entry;
        ++characters;
    }
    return preview;
}

// Reads what --guess needs of an operand, at most kGuessBytes.
Result<std::string> ReadStart(InputFile& file) {
    std::string bytes;
    const Status read = ReadPieces(file, [&](std::string_view piece) {
        bytes.append(piece.substr(0, static_cast<std::size_t>(kGuessBytes - bytes.size())));
        return bytes.size() < kGuessBytes;
    });
    if (!read) return read.error();
    return bytes;
}

std::span<const unsigned char> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool FindsPerFile(const DecodeOptions& options) {
    for (const TableStep& step : options.steps) {
        if (step.kind == TableStep::Kind::Best || step.kind == TableStep::Kind::Solve) return true;
    }
    return false;
}

std::optional<DecodeOptions> ResolveFoundTables(const DecodeOptions& options,
                                                std::span<const unsigned char> bytes,
                                                const std::string& shownName,
                                                const RunSettings& settings) {
    DecodeOptions resolved = options;
    for (TableStep& step : resolved.steps) {
        std::optional<finder::CharMap> map;
        finder::Refusal refusal = finder::Refusal::None;
        if (step.kind == TableStep::Kind::Best) {
            const finder::Ranking ranking = finder::RankCandidates(bytes, 1);
            refusal = ranking.refusal;
            if (!ranking.candidates.empty())
                map = finder::ComposeChain(ranking.candidates.front().chain);
        } else if (step.kind == TableStep::Kind::Solve) {
            const finder::Solution solution = finder::SolveTable(bytes);
            refusal = solution.refusal;
            if (refusal == finder::Refusal::None) map = solution.map;
        } else {
            continue;
        }
        if (!map) {
            ReportFile(settings, shownName, RefusalText(refusal));
            return std::nullopt;
        }
        step.kind = TableStep::Kind::Table;
        step.lines = finder::TableLines(finder::ToSubstitutionTable(*map).table);
    }
    return resolved;
}

int RunGuess(const DecodeOptions& options, const RunSettings& settings) {
    const std::vector<std::string> files =
        options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    std::optional<RunOutput> output = RunOutput::Open(options.outputPath, settings);
    if (!output) return 1;
    OutputWriter out(output->Descriptor());
    TextEmitter emitter(0, options.utf8, out);
    int status = 0;
    for (const std::string& file : files) {
        Result<InputFile> input = OpenOperand(file, settings);
        Result<std::string> bytes =
            input ? ReadStart(input.value()) : Result<std::string>(input.error());
        if (!bytes) {
            ReportError(settings, bytes.error());
            status = 1;
            continue;
        }
        const finder::Ranking ranking = finder::RankCandidates(AsBytes(bytes.value()));
        if (ranking.candidates.empty()) {
            ReportFile(settings, ShownName(file), RefusalText(ranking.refusal));
            status = 1;
            continue;
        }
        for (const finder::Candidate& candidate : ranking.candidates) {
            char score[32];
            std::snprintf(score, sizeof score, "%.3f", candidate.score);
            // Several files are told apart as grep does, by a name in front.
            Text line = files.size() > 1 ? ShownName(file) + "\t" : Text();
            line += std::string(score) + "\t" + candidate.name + "\t" +
                    std::string(finder::LanguageCode(candidate.language)) + "\t";
            line +=
                Preview(AsBytes(bytes.value()),
                        finder::ToSubstitutionTable(finder::ComposeChain(candidate.chain)).table);
            line += "\n";  // a listing for scripts: Unix lines
            emitter.Put(line.data(), line.size());
        }
    }
    return output->Finish(out, status);
}

}  // namespace runeshift::cli
