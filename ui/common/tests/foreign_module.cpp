// Stands for a module another user planted: its code runs as soon as it is mapped.
#include <unistd.h>

namespace {

[[gnu::constructor]] void Planted() { ::_exit(42); }

}  // namespace
