// SPDX-License-Identifier: GPL-3.0-or-later
#include "repairs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "finder_fixtures.hpp"
#include "mojibake.hpp"
#include "repair_ranking.hpp"

namespace runeshift::finder {
namespace {

using testing::CaseName;
using testing::Iconv;
using testing::MisreadAndKept;
using testing::MisreadToUtf8;
using testing::ReadTestFile;
using testing::Undefined;

// The span only points into `s`, so the string must outlive it. A temporary passed straight into a
// call is fine, since it lives to the end of the full expression; keeping the span of one would
// leave it dangling.
std::span<const unsigned char> Bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Taken as UTF-8 throughout: the cases damage it from that encoding, and the repaired text is
// compared with these same bytes.
std::string Prose() { return ReadTestFile("russian_prose.txt"); }

std::string Utf8Of(const std::vector<char32_t>& text) {
    std::string out;
    AppendUtf8(text, out);
    return out;
}

// The prose as it reaches the file through each kind of repair.
struct RepairCase {
    // Used twice over: parsed into the repair to apply, and expected word for word as the name of
    // the best candidate.
    const char* name;
    // Does the damage that the repair must undo. A plain function pointer, so the lambdas in the
    // table can capture nothing.
    std::string (*make)(const std::string& utf8);
};

// A name lists the encodings in the order the damage happened: the text's own, then the page it
// was misread as, then the one it was saved in, and so on. In "utf-8:cp1251:utf-8:cp1252:utf-8"
// the cp1251 misreading came first, so it is the inner call.
const RepairCase kCases[] = {
    {"utf-8", [](const std::string& t) { return t; }},
    {"utf-8:cp1251:utf-8", [](const std::string& t) { return MisreadToUtf8(t, "cp1251"); }},
    {"utf-8:cp1252:utf-8", [](const std::string& t) { return MisreadToUtf8(t, "cp1252"); }},
    {"utf-8:iso-8859-1:utf-8", [](const std::string& t) { return MisreadToUtf8(t, "iso-8859-1"); }},
    {"utf-8:koi8-r:utf-8", [](const std::string& t) { return MisreadToUtf8(t, "koi8-r"); }},
    {"utf-8:cp866:utf-8", [](const std::string& t) { return MisreadToUtf8(t, "cp866"); }},
    {"utf-8:mac-cyrillic:utf-8",
     [](const std::string& t) { return MisreadToUtf8(t, "mac-cyrillic"); }},
    {"utf-8:cp1251:utf-8:cp1252:utf-8",
     [](const std::string& t) { return MisreadToUtf8(MisreadToUtf8(t, "cp1251"), "cp1252"); }},
    {"utf-8:cp1252:utf-8:cp1252:utf-8",
     [](const std::string& t) { return MisreadToUtf8(MisreadToUtf8(t, "cp1252"), "cp1252"); }},
    {"koi8-r:cp1251:utf-8",
     [](const std::string& t) {
         // The one case whose text was not UTF-8 to begin with: KOI8-R bytes read as Windows-1251.
         // A failed conversion gives an empty string here.
         return MisreadToUtf8(Iconv(t, "UTF-8", "KOI8-R").value_or(""), "cp1251");
     }},
};

class RepairKindTest : public ::testing::TestWithParam<RepairCase> {};

// None of these misreadings may lose anything, so the repaired text must equal the prose byte for
// byte, with a loss count of zero.
TEST_P(RepairKindTest, GivesTheTextBackWhole) {
    const std::string prose = Prose();
    const std::string file = GetParam().make(prose);
    // `substr(0, 0)` is the empty string: a case that produced no file stops here and is not taken
    // for a repair.
    ASSERT_NE(file, prose.substr(0, 0));
    const auto repair = ParseRepairName(GetParam().name);
    ASSERT_TRUE(repair);
    const RepairedText repaired = RepairWhole(*repair, Bytes(file));
    EXPECT_EQ(Utf8Of(repaired.text), prose);
    EXPECT_EQ(repaired.lost, 0u);
}

// The ranking sees only the bytes, not how they were damaged. The right chain must come before the
// plain tables and before shorter or longer repairs, and `RepairOf` must recognise the winner as a
// repair.
TEST_P(RepairKindTest, IsOfferedFirst) {
    const std::string file = GetParam().make(Prose());
    const Ranking ranking = RankTablesAndRepairs(Bytes(file));
    ASSERT_FALSE(ranking.candidates.empty());
    EXPECT_EQ(ranking.candidates.front().name, GetParam().name);
    EXPECT_TRUE(RepairOf(ranking.candidates.front()));
}

// `RepairWhole` is the yardstick: wherever the input is cut, the stream must give the same
// characters and the same loss count. The seed is fixed, so a failing round can be repeated.
TEST_P(RepairKindTest, StreamedInRandomPiecesGivesTheWholeResult) {
    const std::string file = GetParam().make(Prose());
    const Repair repair = ParseRepairName(GetParam().name).value();
    const RepairedText whole = RepairWhole(repair, Bytes(file));
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        RepairStream stream(repair);
        std::vector<char32_t> text;
        std::size_t at = 0;
        while (at < file.size()) {
            // Pieces of 0 to 7 bytes cut every sequence somewhere.
            const std::size_t n = std::min<std::size_t>(random() % 8, file.size() - at);
            // `Feed` appends to `text`, which gathers the output of the whole round. An empty
            // piece is fed too and must change nothing.
            stream.Feed(Bytes(file).subspan(at, n), text);
            at += n;
        }
        // Comes after the last piece and before the comparison, since it may still append to
        // `text`.
        stream.End(text);
        ASSERT_EQ(text, whole.text) << "round " << round;
        EXPECT_EQ(stream.Lost(), whole.lost);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the colons and hyphens
// cannot go in as they are.
INSTANTIATE_TEST_SUITE_P(Kinds, RepairKindTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return CaseName(param.param.name); });

TEST(RepairTest, SavedAsThePageItWasReadAsLosesOnlyWhatThePageLacks) {
    // Windows-1251 has no 0x98, the second byte of "И": saved back, it became '?'.
    const std::string file = MisreadAndKept("Иван и Ира, Ёж", "cp1251");
    // The text itself has no question mark, so one found here proves that the page really lost a
    // byte.
    ASSERT_NE(file.find('?'), std::string::npos);
    // The name ends in cp1251, not utf-8, because the misread text was saved back in the page
    // itself. Each "И" is 0xD0 0x98 and comes back as 0xD0 '?', which makes one lost character,
    // two in all.
    const RepairedText repaired = RepairWhole(ParseRepairName("utf-8:cp1251").value(), Bytes(file));
    EXPECT_EQ(Utf8Of(repaired.text), "\uFFFDван и \uFFFDра, Ёж");
    EXPECT_EQ(repaired.lost, 2u);
}

TEST(RepairTest, CharacterLostForGoodStaysVisiblyLostAndIsCounted) {
    // A decoder that wrote U+FFFD for the 0x98 of "И", then saved as UTF-8.
    const std::string file = MisreadToUtf8("Иван сказал: где Ира?", "cp1251", Undefined::Replace);
    const Repair repair = ParseRepairName("utf-8:cp1251:utf-8").value();
    const RepairedText repaired = RepairWhole(repair, Bytes(file));
    EXPECT_EQ(Utf8Of(repaired.text), "\uFFFDван сказал: где \uFFFDра?");
    EXPECT_EQ(repaired.lost, 2u);
    // A decoder that wrote '?' loses it the same way, the question mark kept.
    const std::string asked = MisreadToUtf8("Иван?", "cp1251", Undefined::Question);
    // The first '?' stands for the missing 0x98 and goes into the lost character; the last one is
    // the text's own and stays.
    EXPECT_EQ(Utf8Of(RepairWhole(repair, Bytes(asked)).text), "\uFFFDван?");
    // In Windows-1251 the loss shows as the shipped pages' placeholder.
    const RepairedSource source = RepairToWindows1251(repair, Bytes(file));
    // The placeholder is plain ASCII, so the expected text converts to Windows-1251. A failed
    // conversion would be an empty optional and compare unequal.
    EXPECT_EQ(source.text, Iconv("{U+FFFD}ван сказал: где {U+FFFD}ра?", "UTF-8", "CP1251"));
    EXPECT_EQ(source.lost, 2u);
}

TEST(RepairTest, UndefinedWindows1252BytesPassedThroughAreTakenBack) {
    // Ё, с, э, я, А and Н end in 0x81, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
    // Windows-1252 leaves undefined and decoders pass through as U+0081...
    const std::string text = "Ёлка, сэр, моя Аня. Нос!";
    const std::string file = MisreadToUtf8(text, "cp1252", Undefined::PassThrough);
    // Makes sure that all five undefined bytes are in the file, each as the two-byte UTF-8 form of
    // its control character, such as 0xC2 0x81 for U+0081.
    for (const char* passed : {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"})
        ASSERT_NE(file.find(passed), std::string::npos) << passed;
    const RepairedText repaired =
        RepairWhole(ParseRepairName("utf-8:cp1252:utf-8").value(), Bytes(file));
    EXPECT_EQ(Utf8Of(repaired.text), text);
    EXPECT_EQ(repaired.lost, 0u);
}

TEST(RepairTest, Windows1251KeepsWhatItHoldsAndMarksTheRest) {
    Text out;
    const std::u32string text = U"Да é€\uFFFD\U0001F600";
    AppendWindows1251(text, out);
    // "Д", "а" and the euro sign have bytes of their own: 0xC4, 0xE0 and 0x88. The others are
    // written out by code point, with at least four hexadecimal digits and five where needed.
    EXPECT_EQ(out, "\xC4\xE0 {U+00E9}\x88{U+FFFD}{U+1F600}");
}

TEST(RepairTest, NamesParseIgnoringCaseAndRefuseWhatIsNoRepair) {
    struct Case {
        const char* name;
        const char* parsed;  // nullptr: refused
    };
    const Case cases[] = {
        {"utf-8", "utf-8"},
        {"UTF-8:CP1252:Utf-8", "utf-8:cp1252:utf-8"},
        {"utf-8:cp1251", "utf-8:cp1251"},
        {"utf-8:koi8-r:utf-8:cp1252:utf-8", "utf-8:koi8-r:utf-8:cp1252:utf-8"},
        {"koi8-r:cp1251:utf-8", "koi8-r:cp1251:utf-8"},
        {"cp1251", nullptr},               // a table, not a repair
        {"cp1251:utf-8:cp1251", nullptr},  // read as UTF-8: not a single-byte reading
        {"utf-8:utf-8", nullptr},
        {"utf-8:nope:utf-8", nullptr},
        {"", nullptr},
        {"utf-8:", nullptr},
    };
    for (const Case& c : cases) {
        const auto repair = ParseRepairName(c.name);
        if (c.parsed == nullptr) {
            EXPECT_FALSE(repair) << c.name;
        } else {
            ASSERT_TRUE(repair) << c.name;
            // Back to a name, which comes out in lower case whatever the case it was given in.
            EXPECT_EQ(RepairName(*repair), c.parsed);
        }
    }
}

TEST(RepairRankingTest, TextThatWasNeverUtf8GetsNoRepair) {
    for (const char* page : {"CP1251", "KOI8-R", "CP866"}) {
        const std::string file = Iconv(Prose(), "UTF-8", page).value();
        const Ranking ranking = RankTablesAndRepairs(Bytes(file));
        // Without a candidate the loop below would check nothing and pass.
        ASSERT_FALSE(ranking.candidates.empty()) << page;
        for (const Candidate& candidate : ranking.candidates)
            EXPECT_FALSE(RepairOf(candidate)) << page << ": " << candidate.name;
    }
}

TEST(RepairRankingTest, BrokenUtf8ThatIsNeitherTextNorMojibakeIsRefused) {
    // UTF-8 sequences of random characters, every tenth byte broken.
    std::mt19937 random(3);
    std::string file;
    // The code points run from 0x100 to 0x7FF, two bytes each in UTF-8, so the file has 4000
    // bytes.
    for (int i = 0; i < 2000; ++i) file += EncodeUtf8(static_cast<char32_t>(0x100 + random() % 0x700));
    // 0xFF occurs nowhere in UTF-8. Offsets 0, 10, 20 and so on are all lead bytes here, so 400 of
    // the 2000 sequences are broken.
    for (std::size_t i = 0; i < file.size(); i += 10) file[i] = static_cast<char>(0xFF);
    const Ranking ranking = RankTablesAndRepairs(Bytes(file));
    EXPECT_TRUE(ranking.candidates.empty());
    EXPECT_NE(ranking.refusal, Refusal::None);
    // Nearly UTF-8, two sequences broken, and no Russian: refused as UTF-8.
    std::string french;
    for (int i = 0; i < 4; ++i) french += "Café crème, très élégant, à la française. ";
    // Two bad bytes among 196: too few to hide that this is UTF-8, but enough that it is not
    // valid.
    french[10] = '\xFF';
    french[60] = '\xFF';
    const Ranking broken = RankTablesAndRepairs(Bytes(french));
    EXPECT_TRUE(broken.candidates.empty());
    EXPECT_EQ(broken.refusal, Refusal::Utf8);
}

TEST(RepairRankingTest, ValidUtf8OfAnyLanguageIsOfferedAsUtf8) {
    const Ranking french = RankTablesAndRepairs(Bytes("Café crème, très élégant, à la française."));
    ASSERT_EQ(french.candidates.size(), 1u);
    EXPECT_EQ(french.candidates[0].name, "utf-8");
}

TEST(RepairRankingTest, MergeKeepsTheOrderOfScoresAndTheLimit) {
    Ranking tables;
    // Scores are negative and the higher one is better, so each list is already in order, best
    // first.
    tables.candidates = {{Chain{{0}}, "cp1251", -2.0}, {Chain{{1}}, "koi8-r", -3.0}};
    Ranking repairs;
    repairs.candidates = {{Chain{}, "utf-8", -2.5}, {Chain{}, "utf-8:cp1252:utf-8", -3.5}};
    // By score the four run -2.0, -2.5, -3.0, -3.5, tables and repairs in turn; the limit of 3
    // drops the last.
    const Ranking merged = MergeRankings(tables, repairs, 3);
    ASSERT_EQ(merged.candidates.size(), 3u);
    EXPECT_EQ(merged.candidates[0].name, "cp1251");
    EXPECT_EQ(merged.candidates[1].name, "utf-8");
    EXPECT_EQ(merged.candidates[2].name, "koi8-r");
    Ranking none;
    none.refusal = Refusal::NotRussian;
    Ranking utf8;
    utf8.refusal = Refusal::Utf8;
    // With no candidates on either side a refusal remains, and that of the repairs, which names
    // UTF-8, wins over the tables' NotRussian.
    EXPECT_EQ(MergeRankings(none, utf8).refusal, Refusal::Utf8);
}

}  // namespace
}  // namespace runeshift::finder
