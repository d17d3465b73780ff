// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runeshift::finder {

// The languages the finder reads text as: those written in Cyrillic whose
// letters Windows-1251 holds.
enum class Language : std::uint8_t {
    Russian,
    Ukrainian,
    Belarusian,
    Bulgarian,
    Serbian,
    Macedonian,
};

inline constexpr std::size_t kLanguageCount = 6;
inline constexpr std::array<Language, kLanguageCount> kLanguages{
    Language::Russian,   Language::Ukrainian, Language::Belarusian,
    Language::Bulgarian, Language::Serbian,   Language::Macedonian,
};

// The ISO 639-1 code: "ru", "uk", "be", "bg", "sr", "mk".
[[nodiscard]] std::string_view LanguageCode(Language language);
// The name as the window shows it, in Russian: "русский", "украинский", ...
[[nodiscard]] std::string_view LanguageName(Language language);
// The language of a code, ignoring case.
[[nodiscard]] std::optional<Language> FindLanguage(std::string_view code);

}  // namespace runeshift::finder
