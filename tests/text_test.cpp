#include <gtest/gtest.h>
#include "text.hpp"
TEST(Text, Placeholder) { EXPECT_EQ(runeshift::Substring("abc", 2, 1), "b"); }
