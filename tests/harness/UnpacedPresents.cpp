// Linked into every window test: frames are presented as fast as the tests
// draw them, never held to the display's refresh by the rendering layer, so
// that suites drawing many frames stay quick. The suite that tests the
// pacing turns it on for itself.
#include <D3D9Testing.h>

namespace {
const bool kUnpaced = (D3D9PacePresentsForTesting(0), true);
}  // namespace
