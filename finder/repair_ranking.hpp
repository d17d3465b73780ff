// SPDX-License-Identifier: GPL-3.0-or-later
// Repairs as candidates beside the tables: ranked by the same model, and
// merged with the tables' own ranking into one list.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "repairs.hpp"
#include "table_finder.hpp"

namespace runeshift::finder {

// The repairs under which the input reads like Russian, best first, at most
// `limit`; their candidates carry no chain, only the repair's name. None when
// the input is not UTF-8 (a few characters lost aside), or is ASCII.
[[nodiscard]] Ranking RankRepairs(std::span<const unsigned char> bytes, std::size_t limit = 10);

// Two rankings as one, best first, at most `limit`; refused only when both
// are empty, as UTF-8 when either found the input to be UTF-8.
[[nodiscard]] Ranking MergeRankings(Ranking tables, Ranking repairs, std::size_t limit = 10);

// What the shells offer: the tables and the repairs, ranked together.
[[nodiscard]] Ranking RankTablesAndRepairs(std::span<const unsigned char> bytes,
                                           std::size_t limit = 10);

// The repair that a candidate stands for; nullopt for a table.
[[nodiscard]] std::optional<Repair> RepairOf(const Candidate& candidate);

}  // namespace runeshift::finder
