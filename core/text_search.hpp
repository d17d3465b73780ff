// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace runeshift {

// Whether a search tells the capitals of Windows-1251 (Latin, Cyrillic, Ё and
// the other Slavic letters) from their small letters.
enum class SearchCase { Ignore, Match };

// The offset of the first occurrence of `needle` in `text` that starts at or
// after `from`, going on from the start of the text past its end; nullopt for
// an empty needle or one that does not occur. One pass over the text at most.
[[nodiscard]] std::optional<std::size_t> FindText(std::string_view text, std::string_view needle,
                                                  std::size_t from,
                                                  SearchCase letterCase = SearchCase::Ignore);

// The first occurrence that starts within [begin, end - needle.size()], or nullopt.
[[nodiscard]] std::optional<std::size_t> FindTextIn(std::string_view text, std::string_view needle,
                                                    std::size_t begin, std::size_t end,
                                                    SearchCase letterCase = SearchCase::Ignore);

}  // namespace runeshift
