// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder streams its files; what it writes must be what the window's
// whole-text steps give, whatever the read chunk size. Run in-process on
// small inputs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built_table.hpp"
#include "cli_test_support.hpp"
#include "decode_options.hpp"
#include "decode_run.hpp"
#include "parse_outcome.hpp"
#include "reference_decode.hpp"

namespace runeshift::cli {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;

// Checks that decoding in chunks writes the same bytes as decoding the whole text at once. The
// fixture prepares one awkward input and one awkward charset file; the test builds the table for
// each option set, takes ReferenceDecode's output as the expected text, and lets Run stream the
// input through RunDecode at several chunk sizes. The ByteOutputs test at the end looks at the
// per-byte texts of a built table directly.
class DecodeRoads : public ::testing::Test {
protected:
    DecodeRoads() {
        // Every byte value, line breaks, runs of zero bytes.
        for (int round = 0; round < 3; ++round) {
            // As 37 is odd, b * 37 runs through all 256 values once per round in a scattered
            // order: 0, 37, 74 and so on, with b = 7 giving 259 % 256 = 3. Adding the round shifts
            // every value by one.
            for (int b = 0; b < 256; ++b) input += static_cast<char>((b * 37 + round) % 256);
            input += "\r\n\r\n";
            // The count is given because a string literal appended here would end at its first
            // zero byte.
            input += std::string(5, '\0');
            input += "abc\n\rxyz";
        }
        inputPath = folder.Write("input", input);
        // Entries longer than the short copies, empty ones, and lone breaks.
        charsetPath = folder.Write(
            "long.charset",
            "065=a rather long entry of text\r\n066=\r\n123=[\r\n125=]]\r\n010=\r\n013=[10]\r\n");
    }

    // The bytes a run writes and its status.
    static DecodeOptions Parse(const std::vector<std::string>& args) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        testing::ParseOutcome parsed = testing::Parse(args);
        EXPECT_EQ(parsed.action, testing::ParseOutcome::Action::Run) << parsed.error;
        return parsed.options;
    }

    // Streams the input three times, the middle one as standard input through "-", and returns the
    // bytes written with the status.
    std::pair<std::string, int> Run(const std::vector<std::string>& args, std::size_t chunkSize) {
        testing::ParseOutcome parsed = testing::Parse(args);
        parsed.options.files = {inputPath, "-", inputPath};
        const std::string outPath = folder.Path("out");
        const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Opened anew for each run, so that standard input starts at its first byte again.
        const int inFd = ::open(inputPath.c_str(), O_RDONLY);
        RunSettings settings;
        settings.inputFd = inFd;
        settings.outputFd = outFd;
        settings.chunkSize = chunkSize;
        // None of the option sets should give cause for a message, so any message fails the test.
        settings.reportError = [](const std::string& message) { ADD_FAILURE() << message; };
        const int status = RunDecode(parsed.options, settings);
        ::close(inFd);
        ::close(outFd);
        return {ReadFile(outPath), status};
    }

    ScratchFolder folder;
    std::string input;
    std::string inputPath;
    std::string charsetPath;
};

TEST_F(DecodeRoads, StreamingEqualsTheWholeTextSteps) {
    // The charset's entry for 065 is 27 characters long, so at width 7 a single input byte fills
    // more than three lines. The huge values probe the counters: 2147483647 is the largest signed
    // 32-bit number, 3000000000 lies beyond it, and 18446744073709551615 is the largest of 64
    // bits.
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"--layout", "lower"},
        {"--preset", "control-remove-keep-breaks"},
        {"--substitute", "Съешь"},
        {"--charset", charsetPath},
        {"--charset", charsetPath, "--width", "7"},
        {"--layout", "upper", "--width", "1"},
        {"--width", "80", "--utf8"},
        {"--charset", charsetPath, "--utf8", "--width", "3"},
        {"--width", "3000000000"},
        {"--width", "18446744073709551615", "--utf8"},
        {"--split", "5"},
        {"--split", "3", "--charset", charsetPath, "--width", "4"},
        {"--split", "2147483647", "--utf8"},
        {"--capitalise", "sentences"},
        {"--capitalise", "words", "--utf8"},
        {"--split", "7", "--capitalise", "words"},
        {"--split", "1", "--capitalise", "sentences", "--utf8"},
    };
    for (const auto& args : optionSets) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const DecodeOptions options = Parse(args);
        const auto built = BuildTable(options, RunSettings{});
        ASSERT_TRUE(built.ok());
        // The same bytes three times: as a file, as standard input, as a file.
        const std::string once = testing::ReferenceDecode(options, built.value(), input).output;
        // Two empty outputs would compare equal and prove nothing.
        ASSERT_FALSE(once.empty());
        // The input is 3 * 273 = 819 bytes: a chunk of 1 parts each CR from its LF, 64 needs 13
        // reads, and the last size takes the file in one.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{1} << 20}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            const auto streamed = Run(args, chunk);
            EXPECT_EQ(streamed.second, 0);
            // Plain repetition holds only if the column, the split position and the capitalisation
            // start afresh with each file.
            EXPECT_EQ(streamed.first, once + once + once);
        }
    }
}

TEST(ByteOutputs, MapsEachByteThroughItsStartUpTextAndTheFinalTable) {
    DecodeOptions options;
    options.steps.push_back(
        {TableStep::Kind::Layout, PresetKind::Plain, LayoutMode::LowerCase, {}, {}, {}});
    const auto built = BuildTable(options, RunSettings{});
    ASSERT_TRUE(built.ok());
    const auto outputs = ByteOutputs(built.value());
    // The literal is in two parts because "\xF80" would be read as one escape with three hex
    // digits.
    EXPECT_EQ(outputs[0],
              "\xF8"
              "0\xF9");  // "{0}" through ш, 0, щ
    EXPECT_EQ(outputs['a'], "\xE0");
    // The lower-case layout moves only the small letter; the capital and the line breaks stay
    // themselves.
    EXPECT_EQ(outputs['A'], "A");
    EXPECT_EQ(outputs['\n'], "\n");
    EXPECT_EQ(outputs['\r'], "\r");
}

}  // namespace
}  // namespace runeshift::cli
