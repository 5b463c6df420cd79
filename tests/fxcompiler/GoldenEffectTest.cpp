// The intro's two effect descriptions compile to their known effect texts,
// byte for byte.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "FixtureText.h"

TEST(GoldenEffect, EnvironmentEffectCompilesToItsEffectText) {
  EXPECT_EQ(CompileToText(ReadFixture("intro_env.fxd")), ReadFixture("intro_env.fx"));
}

TEST(GoldenEffect, RayEffectCompilesToItsEffectText) {
  EXPECT_EQ(CompileToText(ReadFixture("intro_ray.fxd")), ReadFixture("intro_ray.fx"));
}

TEST(GoldenEffect, TextIsTheSameUnderACommaDecimalLocale) {
  // Only runs where such a locale is installed; the C locale result must not
  // depend on LC_NUMERIC either way.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  std::string text = CompileToText(ReadFixture("intro_env.fxd"));
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, ReadFixture("intro_env.fx")) << (switched ? "under a comma locale" : "in the C locale");
  EXPECT_NE(text.find("{ 0.5000f,0.0000f,0.0000f,0.0000f }"), std::string::npos);
}
