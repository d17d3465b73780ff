// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "code_pages.hpp"
#include "finder_fixtures.hpp"
#include "language_model.hpp"
#include "languages.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {
namespace {

using testing::CaseName;
using testing::Iconv;
using testing::PlainProse1251;
using testing::ProseIn1251;
using testing::ReadTestFile;

std::vector<unsigned char> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Prose() { return ReadTestFile("russian_prose.txt"); }

struct RankCase {
    const char* made;      // how the fixture's bytes are made, as a chain
    const char* expected;  // the name that must come first
    std::size_t length;    // characters of the fixture
    // A text of its own (UTF-8) in place of the prose, and what it is.
    const char* text = nullptr;
    const char* about = nullptr;
};

class RankingTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankingTest, ExpectedChainComesFirst) {
    const auto chain = ParseChainName(GetParam().made);
    ASSERT_TRUE(chain);
    const std::string text = GetParam().text == nullptr
                                 ? PlainProse1251(GetParam().length)
                                 : Iconv(GetParam().text, "UTF-8", "CP1251").value_or("");
    auto bytes = Iconv(text, "CP1251", std::string(kCodePages[chain->pages[0]].iconvName));
    ASSERT_TRUE(bytes);
    for (std::size_t i = 1; i + 1 < chain->pages.size(); i += 2) {
        bytes = Iconv(*bytes, std::string(kCodePages[chain->pages[i]].iconvName),
                      std::string(kCodePages[chain->pages[i + 1]].iconvName));
        ASSERT_TRUE(bytes);
    }
    const Ranking ranking = RankCandidates(AsBytes(*bytes), 5);
    ASSERT_EQ(ranking.refusal, Refusal::None);
    ASSERT_FALSE(ranking.candidates.empty());
    EXPECT_EQ(ranking.candidates.front().name, GetParam().expected);
    EXPECT_TRUE(std::is_sorted(ranking.candidates.begin(), ranking.candidates.end(),
                               [](const auto& a, const auto& b) { return a.score > b.score; }));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RankingTest,
    ::testing::Values(RankCase{"cp1251", "cp1251", 120}, RankCase{"koi8-r", "koi8-r", 120},
                      RankCase{"cp866", "cp866", 120},
                      RankCase{"mac-cyrillic", "mac-cyrillic", 300},
                      RankCase{"cp1251:koi8-r:cp1251", "cp1251:koi8-r:cp1251", 300},
                      RankCase{"koi8-r:cp1251:cp866", "koi8-r:cp1251:cp866", 300},
                      // A short line reads a little better under a chain of
                      // two more wrong steps; the price of each step keeps
                      // the plain page first.
                      RankCase{"koi8-r", "koi8-r", 0, "ашивают, с кем я разговариваю. Я отвечаю",
                               "short_line"}),
    [](const auto& param) {
        const RankCase& c = param.param;
        std::string name = testing::CaseName(c.made);
        if (c.about != nullptr) name.append("_").append(c.about);
        return name;
    });

// What each kind of input that no table decodes is refused as.
TEST(Refusals, InputsThatAreNoTextAreRefused) {
    std::mt19937 random(3);
    std::string binary(4000, '\0');
    for (char& c : binary) c = static_cast<char>(random() & 0xFF);
    std::string shortBinary(120, '\0');
    for (char& c : shortBinary) c = static_cast<char>(0x80 | (random() & 0x7F));
    const struct {
        const char* what;
        std::string bytes;
        Refusal refusal;
    } cases[] = {
        {"empty", "", Refusal::Empty},
        {"UTF-8", Prose().substr(0, 600), Refusal::Utf8},
        {"binary", binary, Refusal::NotText},
        {"short run of high bytes", shortBinary, Refusal::NotText},
        {"one repeated byte", std::string(500, '\xEE'), Refusal::NotText},
        {"two bytes in turn", std::string(250, '\xEE') + std::string(250, '\xF2'), Refusal::NotText},
        {"English", "The quick brown fox jumps over the lazy dog, again and again, all day long.",
         Refusal::NotText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ranking ranking = RankCandidates(AsBytes(c.bytes));
        EXPECT_EQ(ranking.refusal, c.refusal);
        EXPECT_TRUE(ranking.candidates.empty());
        if (std::string(c.what) != "English" && std::string(c.what) != "short run of high bytes") {
            EXPECT_EQ(SolveTable(AsBytes(c.bytes)).refusal, c.refusal);
        }
    }
}

// The first candidate's table gives back every character of `expected`
// from `bytes`.
::testing::AssertionResult FirstDecodesAs(const Ranking& ranking, const std::string& bytes,
                                          const std::string& expected1251) {
    if (ranking.candidates.empty()) return ::testing::AssertionFailure() << "refused";
    const FoundTable found = ToSubstitutionTable(ComposeChain(ranking.candidates.front().chain));
    std::string decoded;
    for (const char b : bytes) decoded += found.table[static_cast<unsigned char>(b)];
    if (decoded == expected1251) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ranking.candidates.front().name << " gives "
           << Iconv(decoded, "CP1251", "UTF-8").value_or("?") << " for "
           << Iconv(expected1251, "CP1251", "UTF-8").value_or("?");
}

std::string Utf8To(const std::string& utf8, const char* charset) {
    return Iconv(utf8, "UTF-8", charset).value_or("");
}

// Each language's text, in its own page and in Windows-1251, is found and
// named: the Ukrainian letters tell KOI8-U from KOI8-R, the Bulgarian DOS
// page is found for Bulgarian, and text already in Windows-1251 stays.
TEST(Languages, EachLanguageIsFoundInItsPagesAndNamed) {
    const struct {
        const char* file;
        Language language;
        const char* page;
    } cases[] = {
        {"russian_prose.txt", Language::Russian, "KOI8-R"},
        {"ukrainian_prose.txt", Language::Ukrainian, "KOI8-U"},
        {"ukrainian_prose.txt", Language::Ukrainian, "CP1125"},
        {"belarusian_prose.txt", Language::Belarusian, "ISO-8859-5"},
        {"bulgarian_prose.txt", Language::Bulgarian, "MIK"},
        {"serbian_prose.txt", Language::Serbian, "CP855"},
        {"macedonian_prose.txt", Language::Macedonian, "MAC-CYRILLIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.page);
        const std::string text = ReadTestFile(c.file);
        const std::string expected = Utf8To(text, "CP1251");
        ASSERT_FALSE(expected.empty());
        for (const char* page : {c.page, "CP1251"}) {
            const std::string bytes = Utf8To(text, page);
            ASSERT_FALSE(bytes.empty());
            const Ranking ranking = RankCandidates(AsBytes(bytes), 3);
            EXPECT_TRUE(FirstDecodesAs(ranking, bytes, expected)) << page;
            if (!ranking.candidates.empty()) {
                EXPECT_EQ(ranking.candidates.front().language, c.language) << page;
            }
        }
    }
}

// KOI8-R shows the Ukrainian letters of a KOI8-U text as box-drawing signs:
// the two pages read such a text apart.
TEST(Languages, KoiEightUIsToldFromKoiEightRByTheUkrainianLetters) {
    const std::string text = "Кількість позицій у списку: дві. Її ґанок і сусідні подвір'я.";
    const std::string bytes = Utf8To(text, "KOI8-U");
    const Ranking ranking = RankCandidates(AsBytes(bytes), 5);
    ASSERT_FALSE(ranking.candidates.empty());
    EXPECT_EQ(ranking.candidates.front().name, "koi8-u");
    EXPECT_TRUE(FirstDecodesAs(ranking, bytes, Utf8To(text, "CP1251")));
}

// Real text that is not prose: technical text with Latin words, a title
// in capitals, and names joined like file names, short and in odd pages.
TEST(ReadingAsText, TechnicalCapitalsAndFileNamesAreText) {
    const struct {
        const char* what;
        const char* text;
        const char* page;
    } cases[] = {
        {"Latin-heavy", "Опция -r (или --recursive) копирует каталоги; с ключом "
                        "--preserve=mode,ownership,timestamps команда cp сохраняет атрибуты, "
                        "а LC_ALL=C отключает локализацию: cp -a /etc/ssh/sshd_config ~/backup/",
         "KOI8-R"},
        {"capitals", "ВНИМАНИЕ! ПЕРЕД УСТАНОВКОЙ ПРОГРАММЫ ЗАКРОЙТЕ ВСЕ ОКНА И СОХРАНИТЕ ДОКУМЕНТЫ",
         "CP866"},
        {"a file name", "Протокол_собрания_жильцов_дома.docx", "CP866"},
        {"a file name of dots", "Отчёт.за.март.бухгалтерия.xls", "KOI8-R"},
        {"a file name of dashes", "Звіт-про-роботу-відділу-кадрів.pdf", "KOI8-U"},
        {"capitals in Bulgarian", "ЗАБРАНЕНО ПУШЕНЕТО В СГРАДАТА НА ГАРАТА", "MIK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Utf8To(c.text, c.page);
        ASSERT_FALSE(bytes.empty());
        const Ranking ranking = RankCandidates(AsBytes(bytes), 3);
        ASSERT_EQ(ranking.refusal, Refusal::None);
        EXPECT_TRUE(FirstDecodesAs(ranking, bytes, Utf8To(c.text, "CP1251")));
    }
}

// Written in CP866, read as KOI8-R and saved as CP866 again: seven capitals
// are lost to '?' on the way, but this text uses none of them, so the chain
// that made it must be offered and decode it.
TEST(Ranking, ALossyChainThatTheTextSurvivesIsOffered) {
    const std::string text =
        "Мой дед всю жизнь проработал на заводе, но больше всего любил свой небольшой огород "
        "за городом, где выращивал картошку, огурцы и помидоры. Летом он ездил туда каждый "
        "день на старом велосипеде, а осенью привозил домой мешки с яблоками.";
    const auto bytes = Iconv(Utf8To(text, "CP866"), "KOI8-R", "CP866");
    ASSERT_TRUE(bytes);
    const Ranking ranking = RankCandidates(AsBytes(*bytes), 3);
    EXPECT_TRUE(FirstDecodesAs(ranking, *bytes, Utf8To(text, "CP1251")));
}

// A chain that leaves a byte of the input without a character ranks below
// every one that does not, however well the rest reads.
TEST(Ranking, PlaceholdersForBytesOfTheInputRankLast) {
    std::string text;
    for (int i = 0; i < 7; ++i) text += "Загрузка ЦП составила " + std::to_string(10 * i + 5) + " %. ";
    for (const char* page : {"CP866", "KOI8-R", "CP1251"}) {
        SCOPED_TRACE(page);
        const std::string bytes = Utf8To(text, page);
        const Ranking ranking = RankCandidates(AsBytes(bytes), 10);
        ASSERT_FALSE(ranking.candidates.empty());
        EXPECT_EQ(ranking.candidates.front().placeholders, 0u);
        EXPECT_TRUE(FirstDecodesAs(ranking, bytes, Utf8To(text, "CP1251")));
        bool placeholders = false;
        for (const Candidate& candidate : ranking.candidates) {
            if (placeholders) {
                EXPECT_GT(candidate.placeholders, 0u) << candidate.name;
            }
            placeholders |= candidate.placeholders > 0;
        }
    }
}

// Of chains that give this input the same text, the simplest is named: a
// Russian text shows no letter that tells KOI8-U from KOI8-R.
TEST(Ranking, TheSimplestOfNamesThatReadTheInputAlikeIsListed) {
    const std::string bytes = Utf8To(ReadTestFile("russian_prose.txt").substr(0, 600), "KOI8-U");
    const Ranking ranking = RankCandidates(AsBytes(bytes), 10);
    ASSERT_FALSE(ranking.candidates.empty());
    EXPECT_EQ(ranking.candidates.front().name, "koi8-r");
    for (const Candidate& candidate : ranking.candidates) EXPECT_NE(candidate.name, "koi8-u");
}

std::size_t StepsOf(const Candidate& candidate) { return (candidate.chain.pages.size() - 1) / 2; }

// Every candidate's count of placeholders is what its chain's own table
// leaves without a character among the input's bytes, and no two
// candidates read the input alike; of candidates that score exactly alike,
// the one of fewer steps comes first. Inputs of every kind: prose through
// chains of one and two steps, a lossy chain, a byte no page of the text
// holds, capitals, a short line, and
// a sample that a lossy chain has left mostly '?', where chains of two and
// of no steps score alike to the last bit.
TEST(Ranking, CandidatesAgreeWithTheirChains) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const auto through = [](const std::string& text, const char* made) {
        const auto chain = ParseChainName(made);
        std::string bytes = Utf8To(text, std::string(kCodePages[chain->pages[0]].iconvName).c_str());
        for (std::size_t i = 1; i + 1 < chain->pages.size(); i += 2) {
            bytes = Iconv(bytes, std::string(kCodePages[chain->pages[i]].iconvName),
                          std::string(kCodePages[chain->pages[i + 1]].iconvName))
                        .value_or("");
        }
        return bytes;
    };
    const std::string prose = Iconv(PlainProse1251(400), "CP1251", "UTF-8").value_or("");
    const std::vector<Case> cases{
        {"koi8-r", through(prose, "koi8-r")},
        {"one step", through(prose, "cp1251:koi8-r:cp1251")},
        {"two steps", through(prose, "cp1251:koi8-r:cp1251:iso-8859-5:cp1251")},
        {"lossy", through("Мой дед всю жизнь проработал на заводе, но больше всего любил свой "
                          "небольшой огород за городом",
                          "cp866:koi8-r:cp866")},
        // Byte 0x98 is no character in Windows-1251.
        {"undefined byte", PlainProse1251(200) + "\x98" + PlainProse1251(200)},
        {"capitals", Utf8To("ЗАГРУЗКА ЦП СОСТАВИЛА ПЯТЬ ПРОЦЕНТОВ, ПАМЯТИ СВОБОДНО МНОГО", "KOI8-R")},
        {"short line", Utf8To("ашивают, с кем я разговариваю", "CP866")},
        {"mostly lost", "\x3F\x2C\x20\x3F\x3F\x20\x3F\x3F\x3F\x3F\x3F\x3F\xF5\xF2\x20\x3F\x3F\x3F\x2E\x0A"
                        "\x09\x09\x2D\x2D\x20\x3F\x3F\x3F\x3F\x3F\xF2\xF3\x20\xF4\x3F\x3F\x3F\x3F\x3F\x0A"
                        "\x3F\x3F\xF5\xF2\x20\xF4\xFB\xF5\xF2\x3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const Ranking ranking = RankCandidates(AsBytes(c.bytes), 10);
        ASSERT_FALSE(ranking.candidates.empty());
        std::vector<std::string> readings;
        for (const Candidate& candidate : ranking.candidates) {
            const CharMap map = ComposeChain(candidate.chain);
            std::size_t placeholders = 0;
            std::string reading;
            for (const char b : c.bytes) {
                const char32_t cp = map[static_cast<unsigned char>(b)];
                placeholders += cp == kUndefinedCodePoint;
                reading += std::to_string(cp) + ",";
            }
            EXPECT_EQ(candidate.placeholders, placeholders) << candidate.name;
            EXPECT_EQ(std::count(readings.begin(), readings.end(), reading), 0) << candidate.name;
            readings.push_back(reading);
        }
        for (std::size_t i = 1; i < ranking.candidates.size(); ++i) {
            const Candidate& before = ranking.candidates[i - 1];
            const Candidate& after = ranking.candidates[i];
            EXPECT_GE(before.score, after.score);
            if (before.score == after.score) {
                EXPECT_LE(StepsOf(before), StepsOf(after)) << after.name;
            }
        }
    }
    const Ranking lost = RankCandidates(AsBytes(cases.back().bytes), 10);
    const auto at = [&](const char* name) {
        return std::find_if(lost.candidates.begin(), lost.candidates.end(),
                            [&](const Candidate& c) { return c.name == name; });
    };
    const auto plain = at("cp1251");
    const auto twice = at("mac-cyrillic:iso-8859-5:koi8-r:cp1251:koi8-r");
    ASSERT_NE(plain, lost.candidates.end());
    ASSERT_NE(twice, lost.candidates.end());
    EXPECT_EQ(plain->score, twice->score);
    EXPECT_LT(plain, twice);
}

TEST(Languages, CodesAndNames) {
    std::vector<std::string> codes;
    for (const Language language : kLanguages) {
        codes.emplace_back(LanguageCode(language));
        EXPECT_EQ(FindLanguage(LanguageCode(language)), language);
        EXPECT_FALSE(LanguageName(language).empty());
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"ru", "uk", "be", "bg", "sr", "mk"}));
    EXPECT_EQ(FindLanguage("UK"), Language::Ukrainian);
    EXPECT_FALSE(FindLanguage("en"));
    EXPECT_FALSE(FindLanguage(""));
    // Each alphabet has its own letters, and ё, ґ, ў are told apart from е, г, у.
    EXPECT_TRUE(IsLetterOf(Language::Ukrainian, TokenOf(U'ґ')));
    EXPECT_FALSE(IsLetterOf(Language::Russian, TokenOf(U'ґ')));
    EXPECT_TRUE(IsLetterOf(Language::Belarusian, TokenOf(U'Ў')));
    EXPECT_TRUE(IsLetterOf(Language::Serbian, TokenOf(U'ђ')));
    EXPECT_FALSE(IsLetterOf(Language::Macedonian, TokenOf(U'ђ')));
    EXPECT_TRUE(IsLetterOf(Language::Macedonian, TokenOf(U'ќ')));
    EXPECT_FALSE(IsLetterOf(Language::Bulgarian, TokenOf(U'ы')));
    for (Token t = 0; t < kSpaceToken; ++t) EXPECT_EQ(TokenOf(LetterCodePoint(t)), t);
}

// Text that is no table's: scored as the language it reads best as.
TEST(Languages, ScoreTextNamesTheLanguageOfDecodedText) {
    const auto decoded = [](const std::string& utf8) {
        std::u32string text;
        const auto utf32 = Iconv(utf8, "UTF-8", "UTF-32LE").value_or("");
        for (std::size_t i = 0; i + 3 < utf32.size(); i += 4) {
            text += static_cast<char32_t>(static_cast<unsigned char>(utf32[i]) |
                                          static_cast<unsigned char>(utf32[i + 1]) << 8 |
                                          static_cast<unsigned char>(utf32[i + 2]) << 16);
        }
        return text;
    };
    const TextScore ukrainian = ScoreText(decoded(ReadTestFile("ukrainian_prose.txt")));
    EXPECT_TRUE(ukrainian.readsAsText);
    EXPECT_EQ(ukrainian.language, Language::Ukrainian);
    const TextScore bulgarian = ScoreText(decoded(ReadTestFile("bulgarian_prose.txt")));
    EXPECT_EQ(bulgarian.language, Language::Bulgarian);
    EXPECT_GT(ukrainian.score, -3.5);
    EXPECT_FALSE(ScoreText(decoded("Ѐ؟ЁЂЃЄЅІЇЈЉЊЋЌЍЎЏАБВГДЕЖЗИЙКЛМНОПР")).readsAsText);
    EXPECT_FALSE(ScoreText(U"").readsAsText);
}

TEST(Refusals, Utf8NeedsMoreThanAscii) {
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("plain ASCII")));
    EXPECT_TRUE(LooksLikeUtf8(AsBytes("\xD0\xB0")));
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xD0")));          // nothing but a cut sequence
    EXPECT_TRUE(LooksLikeUtf8(AsBytes("\xD0\xB0\xD0")));   // cut at the end of a sample
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xD0\xD0\xB0")));  // cut in the middle
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xC0\xB0")));      // overlong
    EXPECT_FALSE(LooksLikeUtf8(AsBytes(ProseIn1251(200))));
}

}  // namespace
}  // namespace runeshift::finder
