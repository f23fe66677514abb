#include <gtest/gtest.h>
TEST(ElfLibrary, Placeholder) {}
