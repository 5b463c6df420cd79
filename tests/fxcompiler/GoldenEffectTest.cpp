// The intro's two effect descriptions compile to their known effect texts,
// byte for byte.
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

#include <gtest/gtest.h>

#include "FixtureText.h"

TEST(GoldenEffect, EnvironmentEffectCompilesToItsEffectText) {
    EXPECT_EQ(CompileToText(ReadFixture("intro_env.fxd")), ReadFixture("intro_env.fx"));
}

TEST(GoldenEffect, RayEffectCompilesToItsEffectText) {
    EXPECT_EQ(CompileToText(ReadFixture("intro_ray.fxd")), ReadFixture("intro_ray.fx"));
}

TEST(GoldenEffect, TheIntroDescriptionsCompileWithoutAMessage) {
    // The engine makes no effect of a description that does not compile.
    for (const char* name : {"intro_env.fxd", "intro_ray.fxd"}) {
        EffectDescription effect;
        effect.Reset();
        EXPECT_TRUE(effect.Compile(ReadFixture(name).c_str(), 0x13802)) << name << ": " << effect.ErrorText();
        EXPECT_TRUE(effect.ErrorLines().empty()) << name;
        effect.Free();
    }
}

TEST(GoldenEffect, TextIsTheSameUnderACommaDecimalLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
            comma = name;
            break;
        }
    }
    // scripts/deps generates de_DE.UTF-8, so a missing locale is a broken set-up,
    // not a reason to pass without looking.
    ASSERT_NE(comma, nullptr) << "no locale with a decimal comma is installed: run scripts/deps";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%2.4f", 0.5);  // what a locale-bound formatter would write
    std::string env = CompileToText(ReadFixture("intro_env.fxd"));
    std::string ray = CompileToText(ReadFixture("intro_ray.fxd"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(probe, "0,5000");
    EXPECT_EQ(env, ReadFixture("intro_env.fx")) << comma;
    EXPECT_EQ(ray, ReadFixture("intro_ray.fx")) << comma;
}
