// The 3DS scene drawn for real and read back from the engine's screenshot:
// the lit, textured box stands where the transforms put it, its shadow lies
// on the table on the side away from the light, and the table is brightest
// under the light and darker towards its far corner.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SceneGlTestRig.h"

namespace {

class SceneGlTest : public SceneGlRig {};

}  // namespace

TEST_F(SceneGlTest, BoxShadowAndLightFalloffLandWhereTheyBelong) {
  ApplyLights();
  ASSERT_TRUE(DrawFrame());
  SDL_Surface* frame = Screenshot("scene_box_on_table");
  EndAndPresent();
  ASSERT_NE(frame, nullptr) << "no screenshot";
  ASSERT_EQ(frame->w, kWidth);
  ASSERT_EQ(frame->h, kHeight);

  struct Probe {
    const char* what;
    Vector3 at;  // engine frame: the table is y = 0, the light at (4, 8, 0)
  };
  const Probe probes[] = {
      {"box top", {0.0f, 2.0f, 0.0f}},
      {"shadow", {-1.8f, 0.0f, 0.0f}},
      {"table beside the shadow", {-1.8f, 0.0f, -3.0f}},
      {"table under the light", {4.0f, 0.0f, -1.5f}},
      {"far corner", {-7.0f, 0.0f, 7.0f}},
  };
  Rgb seen[5];
  for (int i = 0; i < 5; ++i) {
    int x, y;
    ASSERT_TRUE(Project(probes[i].at, &x, &y)) << probes[i].what << " lands at " << x << "," << y;
    seen[i] = PixelAt(frame, x, y);
    SCOPED_TRACE(probes[i].what);
    EXPECT_GT(seen[i].Sum(), 0) << x << "," << y;
  }
  const Rgb boxTop = seen[0], shadow = seen[1], beside = seen[2], underLight = seen[3], corner = seen[4];

  // The box shows its green texture, lit.
  EXPECT_GT(boxTop.g, boxTop.r + 40);
  EXPECT_GT(boxTop.g, boxTop.b + 40);
  // The table is grey; the shadow darkens it to 40 %.
  EXPECT_LT(std::abs(beside.r - beside.b), 12);
  EXPECT_LT(shadow.Sum() * 10, beside.Sum() * 6);
  EXPECT_LT(std::abs(shadow.r - shadow.b), 12);
  // The light's falloff: straight under the light the table faces it fully.
  EXPECT_GT(underLight.Sum(), corner.Sum() + 90);
  EXPECT_GT(underLight.Sum(), beside.Sum());

  // Outside the table the cleared background stays black.
  EXPECT_EQ(PixelAt(frame, 0, 0).Sum(), 0);
  SDL_FreeSurface(frame);
}
