// The registry's part of the layer's reset.
#pragma once

namespace qvwin32 {

// Forgets every open key and the models read from the files; keeps where the files are.
void ResetRegistryForTesting();

}  // namespace qvwin32
