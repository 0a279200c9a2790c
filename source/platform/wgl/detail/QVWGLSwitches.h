// The WGL layer's failure switches, shared by its source files.
#pragma once

namespace qvwgl {

// True when the next call of `function` is to fail; counts the switch down.
bool ShouldFail(const char* function);

}  // namespace qvwgl
