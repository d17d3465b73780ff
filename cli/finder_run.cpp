// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "batch_walk.hpp"
#include "chains.hpp"
#include "output_stream.hpp"
#include "repair_ranking.hpp"
#include "run_output.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

namespace {

// --guess looks at the start of a file only; the ranking samples far less.
constexpr std::uint64_t kGuessBytes = std::uint64_t{1} << 20;
// The decoded start shown after each candidate.
constexpr std::size_t kPreviewCharacters = 40;

// Why nothing is offered; `repaired` when the repairs were tried too.
std::string RefusalText(finder::Refusal refusal, bool repaired = true) {
    switch (refusal) {
        case finder::Refusal::Empty:
            return "empty, no table to find";
        case finder::Refusal::Utf8:
            // `repaired` is false just for a Solve step, which looks for a table and tries no
            // repair, so its message must not speak of repairs.
            return repaired ? "the text is UTF-8, and reads as text in none of the languages, as it "
                              "is or repaired"
                            : "the text is UTF-8, which no single-byte table decodes";
        // Both share the general sentence after the switch, so a caller left without a table and
        // without a particular reason still has something to report.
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
        // The limit counts source bytes, not characters shown: a cell holding three characters
        // adds three to the line but one to the count, and an empty cell still uses up one of the
        // 40.
        if (characters >= kPreviewCharacters) break;
        Text entry = table[b];
        for (char& c : entry) {
            // The cast matters where char is signed: the Windows-1251 letter 0xC0 would compare as
            // -64, below 0x20, and turn into a space.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        }
        preview += entry;
        ++characters;
    }
    return preview;
}

// The start of the repaired text, on one line as Preview's.
std::vector<char32_t> RepairPreview(std::span<const unsigned char> bytes,
                                    const finder::Repair& repair) {
    // A character takes at most a few bytes a step: this is more than enough.
    constexpr std::size_t kBytesLooked = 64 * kPreviewCharacters;
    // 64 * 40 gives 2560 bytes, so each candidate repairs a short start and not the whole mebibyte
    // read. The min is required because first() must not ask for more than the span holds.
    finder::RepairedText repaired =
        finder::RepairWhole(repair, bytes.first(std::min(bytes.size(), kBytesLooked)));
    std::vector<char32_t>& text = repaired.text;
    // Shrinks only. An unconditional resize would pad a short text with zero characters, which the
    // loop below would turn into trailing spaces.
    if (text.size() > kPreviewCharacters) text.resize(kPreviewCharacters);
    for (char32_t& c : text) {
        if (c < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

// Reads what --guess needs of an operand, at most kGuessBytes.
Result<std::string> ReadStart(InputFile& file) {
    std::string bytes;
    const Status read = ReadPieces(file, [&](std::string_view piece) {
        // The subtraction cannot wrap, since reading stops as soon as the limit is reached. With
        // 1,000,000 bytes held and a piece of 65,536, the first 48,576 are taken, the size becomes
        // 1,048,576 and the false returned ends the reading.
        bytes.append(piece.substr(0, static_cast<std::size_t>(kGuessBytes - bytes.size())));
        return bytes.size() < kGuessBytes;
    });
    if (!read) return read.error();
    return bytes;
}

// The language the solved table reads the text as, then one line for each
// byte that it is unsure of: its code, the character it was given (U+XXXX
// for a control code) and its margin, the score the text would lose with
// the next best choice.
void ExplainSolution(const RunSettings& settings, const std::string& shownName,
                     const finder::Solution& solution) {
    ReportFile(settings, shownName,
               "reads as " + std::string(finder::LanguageCode(solution.language)) +
                   (solution.wholeRange ? ", every byte solved" : ", the letters solved"));
    for (const int code : finder::UnsureBytes(solution)) {
        const char32_t c = solution.map[code];
        char line[96];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(line, sizeof line, "unsure: 0x%02X is U+%04X (margin %.1f of %.0f)", code,
                          static_cast<unsigned>(c), static_cast<double>(solution.margin[code]),
                          static_cast<double>(finder::kUnsureMargin));
        } else {
            // The temporary string from EncodeUtf8 lives until the end of this full expression, so
            // its c_str() stays valid for the whole snprintf call.
            std::snprintf(line, sizeof line, "unsure: 0x%02X is %s (margin %.1f of %.0f)", code,
                          EncodeUtf8(c).c_str(), static_cast<double>(solution.margin[code]),
                          static_cast<double>(finder::kUnsureMargin));
        }
        ReportFile(settings, shownName, line);
    }
}

// A view of the same memory, not a copy: the string behind it must outlive the span.
std::span<const unsigned char> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

// One Best or Solve step among the others is enough. DecodeInput then holds the file whole and
// builds its table anew; otherwise it streams the file through the run's table.
bool FindsPerFile(const DecodeOptions& options) {
    for (const TableStep& step : options.steps) {
        if (step.kind == TableStep::Kind::Best || step.kind == TableStep::Kind::Solve) return true;
    }
    return false;
}

// Works on a copy of the options and rewrites each Best or Solve step in place, so the steps keep
// their command-line order when BuildTable applies them. Each search looks at the file's original
// bytes, not at the effect of earlier steps. The first step that finds nothing ends the call with
// NoTable. With several such steps `found` keeps the latest success, and may hold an earlier one
// even when the call fails.
Result<DecodeOptions> ResolveFoundTables(const DecodeOptions& options,
                                         std::span<const unsigned char> bytes,
                                         const std::string& operand, const RunSettings& settings,
                                         FoundTable* found) {
    DecodeOptions resolved = options;
    FoundTable table;
    for (TableStep& step : resolved.steps) {
        std::optional<finder::CharMap> map;
        finder::Refusal refusal = finder::Refusal::None;
        if (step.kind == TableStep::Kind::Best) {
            const finder::Ranking ranking = finder::RankTablesAndRepairs(bytes, 1);
            refusal = ranking.refusal;
            if (!ranking.candidates.empty()) {
                const finder::Candidate& best = ranking.candidates.front();
                table.name = best.name;
                table.score = best.score;
                table.language = std::string(finder::LanguageCode(best.language));
                if (finder::RepairOf(best)) {
                    // The best is a repair of the text itself, not a table.
                    step.kind = TableStep::Kind::Repair;
                    step.path = best.name;
                    if (found != nullptr) *found = table;
                    // `map` is still empty for a repair, so going on to the check below would
                    // wrongly report NoTable.
                    continue;
                }
                map = finder::ComposeChain(best.chain);
            }
        } else if (step.kind == TableStep::Kind::Solve) {
            const finder::Solution solution = finder::SolveTable(bytes);
            refusal = solution.refusal;
            // After a refusal `map` stays empty, which leads to the error below, and nothing is
            // explained.
            if (refusal == finder::Refusal::None) {
                map = solution.map;
                if (options.explainSolve) ExplainSolution(settings, ShownName(operand), solution);
            }
            // Filled in even after a refusal, but `table` is copied to `found` only once `map` has
            // passed the check below.
            table.name = "solved";
            table.score = solution.score;
            table.language = std::string(finder::LanguageCode(solution.language));
        } else {
            continue;
        }
        // Has to come before the step's kind is overwritten, because the wording of the refusal
        // depends on whether it was Best or Solve.
        if (!map) {
            return Error{ErrorKind::NoTable, ShownName(operand), 0,
                         RefusalText(refusal, step.kind == TableStep::Kind::Best)};
        }
        if (found != nullptr) *found = table;
        step.kind = TableStep::Kind::Table;
        // The step now carries its own lines, like a shipped table. Once the loop ends no Best or
        // Solve is left, so FindsPerFile is false for the result.
        step.lines = finder::TableLines(finder::ToSubstitutionTable(*map).table);
    }
    return resolved;
}

// Lists the candidates of each file, one per line: score, name, language and preview, separated by
// tabs. A file that cannot be read or has no candidate is reported and makes the status 1, but the
// files after it are still listed.
int RunGuess(const DecodeOptions& options, const RunSettings& settings) {
    // Folders walked under -r, the patterns applied.
    std::vector<std::string> files;
    for (const BatchInput& input : ListInputs(options)) files.push_back(input.path);
    Result<RunOutput> output = RunOutput::Open(options.outputPath, settings);
    if (!output) {
        ReportError(settings, output.error());
        return 1;
    }
    OutputWriter out(output.value().Descriptor());
    // Width 0, so that --width does not break the listing. Lines are gathered in Windows-1251 and
    // the emitter encodes them when --utf8 is given.
    TextEmitter emitter(0, options.utf8, out);
    int status = 0;
    for (const std::string& file : files) {
        Result<InputFile> input = OpenOperand(file, settings);
        // An open error is carried over into the same Result, so one check below handles both
        // failures.
        Result<std::string> bytes =
            input ? ReadStart(input.value()) : Result<std::string>(input.error());
        if (!bytes) {
            ReportError(settings, bytes.error());
            status = 1;
            continue;
        }
        const finder::Ranking ranking = finder::RankTablesAndRepairs(AsBytes(bytes.value()));
        if (ranking.candidates.empty()) {
            ReportError(settings, Error{ErrorKind::NoTable, ShownName(file), 0,
                                        RefusalText(ranking.refusal)});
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
            if (const auto repair = finder::RepairOf(candidate)) {
                const std::vector<char32_t> preview = RepairPreview(AsBytes(bytes.value()), *repair);
                if (options.utf8) {
                    // Every character as it is: the emitter would know only
                    // those of Windows-1251.
                    emitter.Put(line.data(), line.size());
                    // The fields before the preview have already been put, so the line is emptied.
                    // What is put after the preview is then just the line end, and nothing appears
                    // twice.
                    line.clear();
                    std::string direct;
                    finder::AppendUtf8(preview, direct);
                    out.Append(direct.data(), direct.size());
                } else {
                    finder::AppendWindows1251(preview, line);
                }
            } else {
                line += Preview(
                    AsBytes(bytes.value()),
                    finder::ToSubstitutionTable(finder::ComposeChain(candidate.chain)).table);
            }
            line += "\n";  // a listing for scripts: Unix lines
            emitter.Put(line.data(), line.size());
        }
    }
    // Finish learns whether every file went well, since an --output target is replaced only after
    // a run without errors.
    if (const Status finished = output.value().Finish(out, status == 0); !finished) {
        ReportError(settings, finished.error());
        return 1;
    }
    return status;
}

// The repairs run as a chain in the order given, and the last one's Windows-1251 text goes to
// `source`. `repairs` must not be empty: Pass starts at stage 0 without checking. FilePipeline
// builds this object only when there are repairs.
RepairedInput::RepairedInput(const std::vector<finder::Repair>& repairs, Sink source)
    : source_(std::move(source)), texts_(repairs.size()) {
    for (const finder::Repair& repair : repairs) streams_.emplace_back(repair);
}

// The direct form: the last repair's characters are written to `out` as UTF-8 and do not pass
// through Windows-1251, so those outside that set survive.
RepairedInput::RepairedInput(const std::vector<finder::Repair>& repairs, std::uint64_t width,
                             OutputWriter& out)
    : out_(&out), width_(width), texts_(repairs.size()) {
    for (const finder::Repair& repair : repairs) streams_.emplace_back(repair);
}

void RepairedInput::Feed(const unsigned char* data, std::size_t n) { Pass(0, {data, n}, false); }

void RepairedInput::End() {
    // An empty piece with the end flag makes each stage give up what it still holds and hand it to
    // the next.
    Pass(0, {}, true);
    // Closes a last row that is short. With width 40, 100 characters leave column_ at 20 and get a
    // final CR LF; 80 characters end exactly on a row and get no second one.
    if (out_ != nullptr && column_ != 0) out_->Append("\r\n", 2);
}

std::uint64_t RepairedInput::Lost() const {
    std::uint64_t lost = 0;
    for (const finder::RepairStream& stream : streams_) lost += stream.Lost();
    return lost;
}

// Runs one stage and recurses into the next. With two repairs, stage 0 fills texts_[0], and stage
// 1 reads it and delivers the result to source_ or to Write.
void RepairedInput::Pass(std::size_t stage, std::span<const unsigned char> bytes, bool end) {
    const bool last = stage + 1 == streams_.size();
    if (last && out_ != nullptr) {
        characters_.clear();
        streams_[stage].Feed(bytes, characters_);
        if (end) streams_[stage].End(characters_);
        Write(characters_);
        return;
    }
    // Each stage needs a buffer of its own: the next stage reads from this one while filling its
    // own, and a shared buffer would be cleared under it.
    Text& text = texts_[stage];
    text.clear();
    streams_[stage].FeedWindows1251(bytes, text);
    if (end) streams_[stage].EndWindows1251(text);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    if (last) {
        if (!text.empty()) source_(data, text.size());
    } else {
        // Called even when this stage produced nothing, because the later stages must still see
        // the end flag.
        Pass(stage + 1, {data, text.size()}, end);
    }
}

// column_ carries over between calls, so the cuts fall in the same places however the input was
// divided into pieces.
void RepairedInput::Write(std::span<const char32_t> characters) {
    std::string& encoded = encoded_;
    encoded.clear();
    if (width_ == 0) {
        finder::AppendUtf8(characters, encoded);
    } else {
        // Pieces of `width` characters, each followed by CR LF, as --width cuts.
        while (!characters.empty()) {
            // The min is taken in 64 bits and is at most characters.size(), so the cast loses
            // nothing even for a huge width. It is at least 1, as column_ returns to 0 on reaching
            // width_. With width 5, column 3 and 8 characters, the pieces are 2, 5 and 1, and
            // column_ ends at 1.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(width_ - column_, characters.size()));
            finder::AppendUtf8(characters.first(n), encoded);
            characters = characters.subspan(n);
            column_ += n;
            if (column_ == width_) {
                encoded += "\r\n";
                column_ = 0;
            }
        }
    }
    out_->Append(encoded.data(), encoded.size());
}

// True when nothing after the repairs would change the text, so the table can be skipped. --split
// and --capitalise rule it out, as they work on the source text; --width does not, since Write
// cuts the rows itself.
bool WritesRepairedUtf8(const DecodeOptions& options, const BuiltTable& built) {
    if (built.repairs.empty() || !options.utf8 || options.splitLength || options.capitalise)
        return false;
    // Starts at 1, so the cell of byte 0 has no say in the choice.
    for (int b = 1; b < 256; ++b) {
        if (built.table[static_cast<std::size_t>(b)] != CharText(b)) return false;
    }
    return true;
}

// Called for each decoded file, repaired or not; a count of zero stays silent.
void ReportLost(const RunSettings& settings, const std::string& shownName, std::uint64_t lost) {
    if (lost == 0) return;
    ReportFile(settings, shownName,
               std::to_string(lost) + (lost == 1 ? " character was" : " characters were") +
                   " lost for good before the repair (shown as U+FFFD)");
}

// RunDecode calls this after the table has been written, so the message describes a file whose
// contents are already prepared.
void ReportPlainTableSaved(const RunSettings& settings, const std::string& path) {
    ReportFile(settings, path,
               "written with the plain table, since a repair changes the text and not the table");
}

}  // namespace runeshift::cli
