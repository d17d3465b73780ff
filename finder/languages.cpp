// SPDX-License-Identifier: GPL-3.0-or-later
#include "languages.hpp"

#include <algorithm>

#include "language_model.hpp"

namespace runeshift::finder {

namespace {

// Ties each language to its code, name, alphabet and trigram model. Both tables are indexed by the
// enumerator's numeric value, so their rows must keep the order of Language; a swapped row would
// pair a language with another's letters or scores.
struct LanguageRow {
    std::string_view code;
    std::string_view name;
    // The language's own letters, small.
    std::u32string_view letters;
};

constexpr std::array<LanguageRow, kLanguageCount> kRows{{
    {"ru", "русский", U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
    {"uk", "украинский", U"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя"},
    {"be", "белорусский", U"абвгдеёжзійклмнопрстуўфхцчшыьэюя"},
    {"bg", "болгарский", U"абвгдежзийклмнопрстуфхцчшщъьюя"},
    {"sr", "сербский", U"абвгдђежзијклљмнњопрстћуфхцчџш"},
    {"mk", "македонский", U"абвгдѓежзѕијклљмнњопрстќуфхцчџш"},
}};

// Read where they lie: the array is constant-initialised, so no model is
// built, at start-up or on first use.
constinit const std::array<LanguageModel, kLanguageCount> kModels{{
    {Language::Russian, data::kRussian},
    {Language::Ukrainian, data::kUkrainian},
    {Language::Belarusian, data::kBelarusian},
    {Language::Bulgarian, data::kBulgarian},
    {Language::Serbian, data::kSerbian},
    {Language::Macedonian, data::kMacedonian},
}};

const LanguageRow& RowOf(Language language) { return kRows[static_cast<std::size_t>(language)]; }

}  // namespace

std::string_view LanguageCode(Language language) { return RowOf(language).code; }

std::string_view LanguageName(Language language) { return RowOf(language).name; }

// Tries the languages in enum order and gives nullopt when no code matches, as for an empty
// string.
std::optional<Language> FindLanguage(std::string_view code) {
    for (const Language language : kLanguages) {
        const std::string_view own = LanguageCode(language);
        // The sizes are compared first because std::equal gets no end for code and would read past
        // a shorter one.
        if (own.size() == code.size() &&
            std::equal(own.begin(), own.end(), code.begin(), [](char a, char b) {
                // Only the caller's character is folded, and only A to Z, so "RU" matches "ru";
                // the codes in kRows must stay small.
                return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            return language;
        }
    }
    return std::nullopt;
}

const LanguageModel& LanguageModel::Of(Language language) {
    return kModels[static_cast<std::size_t>(language)];
}

bool IsLetterOf(Language language, Token token) {
    // LetterCodePoint indexes the letter list, so other tokens must stop here.
    if (!IsLetter(token)) return false;
    // The rows list small letters only: token 93 (Ґ) folds to 46 (ґ), found for Ukrainian but not
    // Russian.
    const char32_t small = LetterCodePoint(Folded(token));
    return RowOf(language).letters.find(small) != std::u32string_view::npos;
}

}  // namespace runeshift::finder
