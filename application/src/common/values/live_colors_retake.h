#pragma once

namespace app {

// Every view that keeps colours of the mode (live_color.h) takes the current mode's values;
// FColors::setColors() calls it once the colours and the application palette are set.
void retakeLiveColors();

}  // namespace app
