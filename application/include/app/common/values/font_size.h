#pragma once

namespace app {

// The type scale in logical pixels, the same on every platform.
struct FontSize {
  static constexpr int xxSmall = 12;
  static constexpr int xSmall = 14;
  static constexpr int small = 16;
  static constexpr int medium = 18;
  static constexpr int big = 20;
  static constexpr int large = 22;
  static constexpr int xLarge = 24;
  static constexpr int xxLarge = 26;
};

}  // namespace app
