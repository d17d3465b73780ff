// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "temp_folder.hpp"

namespace runeshift::testing {

// Permission bits do not stop root. Run as root (as CI does), `body` runs in
// a child process that first hands `folder` to the user nobody and becomes
// that user; its expectations decide the child's exit status. Run as anyone
// else, `body` simply runs.
template <typename Body>
void AsOrdinaryUser(const TempFolder& folder, Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    EXPECT_EXIT(
        {
            bool handedOver = ::chown(folder.Root().c_str(), kNobody, kNobody) == 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
                handedOver = handedOver && ::chown(entry.path().c_str(), kNobody, kNobody) == 0;
            if (!handedOver || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                ::setuid(kNobody) != 0) {
                std::fputs("cannot become the user nobody\n", stderr);
                std::_Exit(2);
            }
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace runeshift::testing
