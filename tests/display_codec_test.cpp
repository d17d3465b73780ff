// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_codec.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QApplication>
#include <QLineEdit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runeshift {
namespace {

using namespace std::literals;

// glibc's iconv: a Windows-1251 decoder independent of the program's table.
class IconvCp1251 {
public:
    // Naming the byte order keeps a byte order mark out of the output, so one input byte gives
    // just its own character. A failed open is not reported here; callers ask Valid first.
    IconvCp1251() : cd_(iconv_open("UTF-16LE", "CP1251")) {}
    ~IconvCp1251() {
        // After a failed open there is no descriptor to close.
        if (Valid()) iconv_close(cd_);
    }
    // A copy would hold the same descriptor, and the two destructors would close it twice.
    IconvCp1251(const IconvCp1251&) = delete;
    IconvCp1251& operator=(const IconvCp1251&) = delete;

    [[nodiscard]] bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The code point iconv gives a byte, or nothing where it has none.
    [[nodiscard]] std::optional<char16_t> Decode(unsigned char byte) const {
        char in[1] = {static_cast<char>(byte)};
        unsigned char out[8] = {};
        char* in_ptr = in;
        char* out_ptr = reinterpret_cast<char*>(out);
        std::size_t in_left = sizeof in;
        std::size_t out_left = sizeof out;
        // A call without input puts the converter back into its initial state, so no byte is
        // affected by the one decoded before it.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // An undefined byte makes iconv return -1. Output of any length other than one UTF-16 unit
        // also counts as no answer.
        if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
            sizeof out - out_left != 2) {
            return std::nullopt;
        }
        // The low byte comes first: for 0xC0 the output is 0x10, 0x04, which joins to 0x0410.
        return static_cast<char16_t>(out[0] | out[1] << 8);
    }

private:
    iconv_t cd_;
};

constexpr DisplayMode kModes[] = {DisplayMode::Pane, DisplayMode::Cell};

QString Q(std::u16string_view units) {
    // The length is passed explicitly, so a NUL inside the units is kept; one of the read cases
    // consists of just that.
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

std::u16string Units(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

Text EveryByte() {
    Text text;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
    return text;
}

// Line-break mixtures: how each mode shows them.
struct BreakCase {
    std::string_view text;
    std::u16string_view pane;
    std::u16string_view cell;
};
// A pane shows a CR LF pair as a line break and a lone CR or LF as its picture; a cell shows
// pictures for both. In "\r\r\n\n" the pane gives a picture for the first CR, a break for the pair
// and a picture for the last LF.
constexpr BreakCase kBreakCases[] = {
    {"a\r\nb", u"a\nb", u"a\u240D\u240Ab"},
    {"\r", u"\u240D", u"\u240D"},
    {"\n", u"\u240A", u"\u240A"},
    {"\r\n\r", u"\n\u240D", u"\u240D\u240A\u240D"},
    {"\n\r", u"\u240A\u240D", u"\u240A\u240D"},
    {"\r\r\n\n", u"\u240D\n\u240A", u"\u240D\u240D\u240A\u240A"},
    {"\r\n\r\n", u"\n\n", u"\u240D\u240A\u240D\u240A"},
    {"x\r\n", u"x\n", u"x\u240D\u240A"},
    {"\t\x01\x1F", u"\t\u2401\u241F", u"\u2409\u2401\u241F"},
    {"", u"", u""},
};

Text Mixtures() {
    Text text;
    // The bar keeps neighbours apart: without it the lone CR of one case and the lone LF of the
    // next would join into a CR LF pair.
    for (const BreakCase& c : kBreakCases) text += std::string(c.text) + "|";
    return text;
}

TEST(DisplayCodec, EveryByteShowsAsIconvDecodesIt) {
    const IconvCp1251 iconv;
    ASSERT_TRUE(iconv.Valid());
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto byte = static_cast<unsigned char>(b);
        char16_t expected = 0;
        if (b < 0x20 && b != '\t') {
            // For example, 0x1F shows as U+241F. The tab is excluded above and takes its expected
            // value from iconv.
            expected = static_cast<char16_t>(0x2400 + b);  // control picture
        } else if (b == 0x98) {
            expected = 0x98;  // undefined in the charset and in iconv: kept as U+0098
        } else {
            // A byte that iconv cannot decode is expected as U+0000, so it shows up as a mismatch
            // instead of being skipped.
            expected = iconv.Decode(byte).value_or(0);
        }
        const Text text(1, static_cast<char>(byte));
        for (const DisplayMode mode : kModes) {
            const QString shown = ToDisplay(text, mode);
            // A cell shows even a tab as its picture: it has no room for its width.
            const char16_t shownAs =
                (b == '\t' && mode == DisplayMode::Cell) ? u'\u2409' : expected;
            EXPECT_EQ(Units(shown), std::u16string(1, shownAs));
            EXPECT_EQ(FromDisplay(shown, mode), text);
        }
    }
}

TEST(DisplayCodec, LineBreaksAndControlCodesShowPerMode) {
    for (const BreakCase& c : kBreakCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Units(ToDisplay(c.text, DisplayMode::Pane)), c.pane);
        EXPECT_EQ(Units(ToDisplay(c.text, DisplayMode::Cell)), c.cell);
        EXPECT_EQ(FromDisplay(Q(c.pane), DisplayMode::Pane), c.text);
        EXPECT_EQ(FromDisplay(Q(c.cell), DisplayMode::Cell), c.text);
    }
}

TEST(DisplayCodec, WholeTextsSurviveRoundTrip) {
    const Text texts[] = {EveryByte(), Mixtures(), EveryByte() + Mixtures() + EveryByte()};
    for (const Text& text : texts) {
        for (const DisplayMode mode : kModes) {
            EXPECT_EQ(FromDisplay(ToDisplay(text, mode), mode), text);
        }
    }
}

// What a pasted text or a cell may hold besides what the codec wrote: other
// editors' separators, typed or pasted characters.
struct ReadCase {
    std::u16string_view display;
    std::string_view pane;
    std::string_view cell;
};
// In a pane each kind of line break reads as CR LF, while a cell keeps CR and LF as they stand and
// reads the two Unicode separators as question marks. A character without a byte becomes one
// question mark, even when it takes two UTF-16 units.
constexpr ReadCase kReadCases[] = {
    {u"a\u2029b", "a\r\nb", "a?b"},  // a paragraph separator
    {u"a\u2028b", "a\r\nb", "a?b"},  // Shift+Enter's line separator
    {u"a\nb", "a\r\nb", "a\nb"},
    {u"a\r\nb", "a\r\nb", "a\r\nb"},
    {u"a\rb", "a\r\nb", "a\rb"},
    {u"\x01\t\x1B", "\x01\t\x1B", "\x01\t\x1B"},  // raw control codes
    {u"\u2409", "\t", "\t"},
    {u"\u4E2D", "?", "?"},
    {u"\U0001F600", "?", "?"},  // a surrogate pair is one character
    {u"\xD83Dx", "?x", "?x"},   // lone high surrogate
    {u"x\xDE00", "x?", "x?"},   // lone low surrogate
    {u"\0"sv, "?", "?"},
    {u"\u2400", "?", "?"},
    {u"\u2420\u2421", "??", "??"},
    {u"\u20AC\u00A0\u0451\u0098", "\x88\xA0\xB8\x98", "\x88\xA0\xB8\x98"},
};

TEST(DisplayCodec, ReadsWhatControlsHoldBesidesItsOwnOutput) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(::testing::PrintToString(c.pane));
        EXPECT_EQ(FromDisplay(Q(c.display), DisplayMode::Pane), c.pane);
        EXPECT_EQ(FromDisplay(Q(c.display), DisplayMode::Cell), c.cell);
    }
}

// The third text puts CR LF at both ends, where a widget that trims its content would lose it.
const Text kWidgetTexts[] = {EveryByte(), Mixtures(), "\r\n" + EveryByte() + "\r\n"};

TEST(DisplayCodecWidgets, LineEditHoldsEveryText) {
    for (const Text& text : kWidgetTexts) {
        QLineEdit cell;
        cell.setText(ToDisplay(text, DisplayMode::Cell));
        EXPECT_EQ(FromDisplay(cell.text(), DisplayMode::Cell), text);
    }
}

TEST(DisplayCodecWidgets, TypedCharactersOutsideTheCharsetReadAsQuestionMarks) {
    const QString typed = Q(u"\u4E2D\U0001F600\u2400\u20AC");
    QLineEdit cell;
    cell.setText(ToDisplay("\r", DisplayMode::Cell));
    // Moves the cursor to the end without selecting, because insert replaces a selection and
    // writes at the cursor.
    cell.end(false);
    cell.insert(typed);
    // The first three typed characters have no byte and give one question mark each, the surrogate
    // pair included; the euro sign has one, 0x88.
    EXPECT_EQ(FromDisplay(cell.text(), DisplayMode::Cell), "\r???\x88");
}

}  // namespace
}  // namespace runeshift

// Replaces the stock test main because widgets need a QApplication to exist first. The platform
// variable is set before that object is built, since it is read during construction, and a value
// already given is respected.
int main(int argc, char** argv) {
    // Test discovery runs this outside ctest's environment as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
