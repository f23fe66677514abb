#include <gtest/gtest.h>
TEST(TrustedPath, Placeholder) {}
