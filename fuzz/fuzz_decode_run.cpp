// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of runeshift-decode, in-process over in-memory files: at any
// chunk size they must write what the whole-text steps give, and the UTF-8
// output must be the same text.
//
// Input: a flags byte (bit 0: --utf8, bits 1..2: the kind of width, bits
// 3..7: the read chunk, 1..31 bytes or 128 KiB for 31), a width byte, a count
// byte of table steps (modulo 6), each a kind byte with its argument (preset
// or layout in the higher bits; a substitution adds a length byte, modulo 32,
// and its Windows-1251 bytes; a charset step loads the charset file), two
// bytes of the charset file's length (little-endian, at most 256), the
// charset file, and the rest is the source file. Standard input is the source
// backwards.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "built_table.hpp"
#include "decode_options.hpp"
#include "decode_run.hpp"
#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "reference_decode.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {
namespace {

// Small inputs reach every branch and keep the runs fast.
constexpr std::size_t kMaxCharset = 256;
constexpr std::size_t kMaxSource = 256;

struct Files {
    fuzz::MemoryFile charset;
    fuzz::MemoryFile source;
    fuzz::MemoryFile input;  // standard input
    fuzz::MemoryFile output;
};

std::string Run(const DecodeOptions& options, Files& files, std::size_t chunkSize) {
    files.output.Replace({});
    // "-" reads standard input from where its offset stands.
    FUZZ_CHECK(::lseek(files.input.Fd(), 0, SEEK_SET) == 0);
    RunSettings settings;
    settings.inputFd = files.input.Fd();
    settings.outputFd = files.output.Fd();
    settings.chunkSize = chunkSize;
    std::vector<std::string> messages;
    settings.reportError = [&](const std::string& message) { messages.push_back(message); };
    const int status = RunDecode(options, settings);
    FUZZ_CHECK_MSG(status == 0 && messages.empty(),
                   messages.empty() ? std::string("no message") : messages.front());
    return files.output.Contents();
}

// What a run writes, made whole: each file expanded, decoded, wrapped and
// encoded on its own.
std::string Expected(const DecodeOptions& options, const std::vector<std::string>& contents) {
    const Result<BuiltTable> built = BuildTable(options, RunSettings{});
    FUZZ_CHECK(built.ok());
    std::string out;
    for (const std::string& bytes : contents)
        out += testing::ReferenceDecode(options, built.value(), bytes).output;
    return out;
}

}  // namespace
}  // namespace runeshift::cli

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    using namespace runeshift::cli;
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::uint8_t widthByte = input.Byte();

    // Four descriptors for the process rather than four per input.
    static Files files;
    DecodeOptions options;
    switch ((flags >> 1) & 3) {
        case 0:
            options.width = 0;
            break;
        case 1:
            options.width = 1 + widthByte % 16;
            break;
        case 2:
            options.width = widthByte;
            break;
        case 3:
            // Beyond an int: wider than any text, and than the split's own type.
            options.width = widthByte % 2 != 0 ? std::numeric_limits<std::uint64_t>::max()
                                               : std::uint64_t{INT_MAX} + 1 + widthByte;
            break;
    }
    const bool utf8 = (flags & 1) != 0;
    options.utf8 = utf8;
    const std::size_t chunk =
        (flags >> 3) == 31 ? std::size_t{1} << 17 : std::size_t{1} + (flags >> 3);

    for (int steps = input.Byte() % 6; steps > 0; --steps) {
        TableStep step;
        const std::uint8_t argument = input.Byte();
        switch (argument % 4) {
            case 0:
                step.kind = TableStep::Kind::Preset;
                step.preset = static_cast<PresetKind>((argument >> 2) % 4);
                break;
            case 1:
                step.kind = TableStep::Kind::Layout;
                step.layout =
                    (argument >> 2) % 2 != 0 ? LayoutMode::LowerCase : LayoutMode::UpperCase;
                break;
            case 2: {
                step.kind = TableStep::Kind::Substitute;
                step.text = Text(input.Bytes(input.Byte() % 32));
                // As --substitute makes it from UTF-8: never byte 0.
                std::erase(step.text, '\0');
                break;
            }
            default:
                step.kind = TableStep::Kind::Charset;
                step.path = files.charset.Path();
                break;
        }
        options.steps.push_back(step);
    }
    const std::size_t charsetLength = input.Byte() | (std::size_t{input.Byte()} << 8);
    files.charset.Replace(input.Bytes(std::min(charsetLength, kMaxCharset)));
    const std::string source(input.Rest(kMaxSource));
    files.source.Replace(source);
    // Standard input gets the source backwards, so that the two differ.
    files.input.Replace(std::string(source.rbegin(), source.rend()));
    options.files = {files.source.Path(), "-"};

    const std::vector<std::string> contents = {source, std::string(source.rbegin(), source.rend())};
    const std::string whole = Run(options, files, chunk);
    FUZZ_CHECK_EQ(whole, Expected(options, contents));

    options.utf8 = !utf8;
    const std::string other = Run(options, files, chunk);
    const std::string& utf8Output = utf8 ? whole : other;
    const std::string& plainOutput = utf8 ? other : whole;
    const Utf8Conversion back = Utf8ToWindows1251(utf8Output);
    FUZZ_CHECK_MSG(back.status == Utf8Conversion::Status::Ok,
                   "U+" + std::to_string(back.codePoint) + " at byte " +
                       std::to_string(back.offset) + " of " + fuzz::Describe(utf8Output));
    FUZZ_CHECK_EQ(back.text, plainOutput);
    FUZZ_CHECK_EQ(Windows1251ToUtf8(plainOutput), utf8Output);
    return 0;
}
