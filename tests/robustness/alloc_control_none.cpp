// alloc_control.h for builds whose allocator belongs to a sanitizer: nothing
// is counted and nothing fails.
#include "alloc_control.h"

namespace alloc_control {

bool available() { return false; }
void open(const Window &) {}
Tally close() { return Tally{}; }
size_t outstanding() { return 0; }

}  // namespace alloc_control
