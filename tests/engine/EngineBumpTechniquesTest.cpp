// The bump technique choice of the mesh renderer, with stand-in effects that
// record the techniques they are given: which technique each of the three
// effects gets from the capabilities and "J", "a", "b", "c", and which
// effects become current. Effects that do not exist are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine3D.h"
#include "ParameterSinkEffect.h"

namespace {

// An effect with techniques "T0".."T<count-1>", of which `valid` validate.
class FakeEffect : public ParameterSinkEffect {
public:
    FakeEffect(int count, std::vector<int> valid) : valid_(std::move(valid)) {
        for (int i = 0; i < count; ++i) names_.push_back("T" + std::to_string(i));
    }

    // The name of each technique set, "null" for a null handle.
    std::vector<std::string> set;

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        for (const std::string& n : names_)
            if (name && n == name) return n.c_str();
        return nullptr;
    }
    D3DXHANDLE GetTechnique(UINT index) override { return index < names_.size() ? names_[index].c_str() : nullptr; }
    D3DXHANDLE GetCurrentTechnique() override { return current_; }
    HRESULT ValidateTechnique(D3DXHANDLE technique) override {
        for (int v : valid_)
            if (static_cast<size_t>(v) < names_.size() && names_[v].c_str() == technique) return D3D_OK;
        return E_FAIL;
    }
    // The next valid technique after `technique`, from the first when null.
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
        size_t start = 0;
        if (technique) {
            while (start < names_.size() && names_[start].c_str() != technique) ++start;
            ++start;
        }
        for (size_t i = start; i < names_.size(); ++i) {
            for (int v : valid_) {
                if (static_cast<size_t>(v) == i) {
                    *next = names_[i].c_str();
                    return D3D_OK;
                }
            }
        }
        *next = nullptr;
        return E_FAIL;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        current_ = technique;
        set.push_back(technique ? technique : "null");
        return D3D_OK;
    }
    HRESULT Begin(UINT*, DWORD) override { return D3D_OK; }
    HRESULT BeginPass(UINT) override { return D3D_OK; }
    HRESULT CommitChanges() override { return D3D_OK; }
    HRESULT EndPass() override { return D3D_OK; }
    HRESULT End() override { return D3D_OK; }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    std::string Current() const { return current_ ? current_ : "null"; }

private:
    std::vector<std::string> names_;
    std::vector<int> valid_;
    D3DXHANDLE current_ = nullptr;
};

struct Caps {
    unsigned char ps14, dot3, multiTexture;
};

class EngineBumpTechniques : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {EngineCaps::pixelShader14, EngineCaps::dot3, EngineCaps::multiTexture};
        engine.effects[kLightmapBumpEffect] = &lightmapBump;
        engine.effects[kLightmapBumpEffectVs] = &lightmapBumpVs;
        engine.effects[kHorizonEffect] = &horizon;
    }
    void TearDown() override {
        EngineCaps::pixelShader14 = saved_.ps14;
        EngineCaps::dot3 = saved_.dot3;
        EngineCaps::multiTexture = saved_.multiTexture;
        for (ID3DXEffect*& effect : engine.effects) effect = nullptr;
    }
    void SetCaps(Caps caps) {
        EngineCaps::pixelShader14 = caps.ps14;
        EngineCaps::dot3 = caps.dot3;
        EngineCaps::multiTexture = caps.multiTexture;
    }

    Engine3D engine;
    FakeEffect lightmapBump{6, {0, 1, 2, 3, 4, 5}};
    FakeEffect lightmapBumpVs{5, {0, 1, 2, 3, 4}};
    FakeEffect horizon{8, {2, 3, 5}};
    Caps saved_{};
};

TEST_F(EngineBumpTechniques, LightmapTechniqueFollowsTheCapabilities) {
    const struct {
        Caps caps;
        int a;
        const char* expected;
    } cases[] = {
        {{1, 1, 1}, 0, "T0"},
        {{0, 1, 1}, 0, "T1"},
        {{0, 0, 1}, 0, "T2"},
        {{0, 0, 0}, 0, "T3"},
        // "a" 1 or 2: two textures give "T2" whatever the shaders, one gives "T3"
        {{1, 1, 1}, 1, "T2"},
        {{1, 1, 1}, 2, "T2"},
        {{1, 1, 0}, 1, "T3"},
        {{1, 1, 1}, 3, "T0"},
    };
    for (const auto& c : cases) {
        SetCaps(c.caps);
        *engine.VarSlot("a") = c.a;
        engine.SelectBumpTechniques();
        EXPECT_EQ(lightmapBump.Current(), c.expected) << "a " << c.a;
        EXPECT_EQ(lightmapBumpVs.Current(), c.expected) << "a " << c.a;
    }
}

TEST_F(EngineBumpTechniques, DefaultsOnAPixelShaderDevice) {
    SetCaps({1, 1, 1});
    engine.SelectBumpTechniques();
    EXPECT_EQ(lightmapBump.Current(), "T0");
    EXPECT_EQ(lightmapBumpVs.Current(), "T0");
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], &lightmapBump);
    // "c" 0 names no technique: the first valid one is taken.
    EXPECT_EQ(horizon.set, (std::vector<std::string>{"null", "T2"}));
    EXPECT_EQ(engine.currentEffects[kCurrentHorizonEffect], &horizon);
}

TEST_F(EngineBumpTechniques, VariableBChoosesTheVertexShaderEffect) {
    *engine.VarSlot("b") = 1;
    engine.SelectBumpTechniques();
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], &lightmapBumpVs);
    engine.ClearVars();  // a missing "b" counts as not 0
    engine.SelectBumpTechniques();
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], &lightmapBumpVs);
}

// The named technique is kept when the device validates it; only a named
// technique the device cannot run gives way to the next valid one after it.
TEST_F(EngineBumpTechniques, HorizonTechniqueIsTheNamedOneOrTheNextValidAfterIt) {
    const struct {
        int c, a;
        std::vector<std::string> set;
    } cases[] = {
        {2, 0, {"T1", "T2"}},  // "c" - 1 names T1, which does not validate; T2 does
        {3, 0, {"T2", "T2"}},  // "c" >= 3 with "a" 0 names T2, which validates
        {3, 1, {"T4", "T5"}},  // with another "a", T4, which does not; T5 does
        {1, 0, {"T0", "T2"}},    {7, 2, {"T4", "T5"}},
        {-1, 0, {"null", "T2"}},  // "T-2" names nothing: the first valid one
    };
    for (const auto& c : cases) {
        horizon.set.clear();
        *engine.VarSlot("c") = c.c;
        *engine.VarSlot("a") = c.a;
        engine.SelectBumpTechniques();
        EXPECT_EQ(horizon.set, c.set) << "c " << c.c << " a " << c.a;
        EXPECT_EQ(horizon.Current(), c.set.back()) << "c " << c.c << " a " << c.a;
    }
}

// The fault this catches: "c" = 2 on a device that runs the horizon pass
// ("T1") took the technique after it, which draws no horizon.
TEST_F(EngineBumpTechniques, AValidNamedHorizonTechniqueIsNotSkipped) {
    FakeEffect everyTechnique{8, {0, 1, 2, 3, 4, 5, 6, 7}};
    engine.effects[kHorizonEffect] = &everyTechnique;
    for (int c = 1; c <= 3; ++c) {
        everyTechnique.set.clear();
        *engine.VarSlot("c") = c;
        *engine.VarSlot("a") = 0;
        engine.SelectBumpTechniques();
        const std::string named = "T" + std::to_string(c == 3 ? 2 : c - 1);
        EXPECT_EQ(everyTechnique.Current(), named) << "c " << c;
    }
}

TEST_F(EngineBumpTechniques, ShadowPassTakesTheDepthOnlyTechniques) {
    SetCaps({1, 1, 1});
    *engine.VarSlot("J") = 19;
    engine.SelectBumpTechniques();
    EXPECT_EQ(lightmapBumpVs.Current(), "T4");
    EXPECT_TRUE(lightmapBump.set.empty());  // the renderer gives it "T5" itself
    // "T7" is named; neither it nor anything after it validates, so the
    // horizon effect does not become current.
    EXPECT_EQ(horizon.set, std::vector<std::string>{"T7"});
    EXPECT_EQ(engine.currentEffects[kCurrentHorizonEffect], nullptr);
}

TEST_F(EngineBumpTechniques, MissingEffectsAreSkipped) {
    engine.effects[kLightmapBumpEffect] = nullptr;
    engine.effects[kLightmapBumpEffectVs] = nullptr;
    engine.effects[kHorizonEffect] = nullptr;
    engine.SelectBumpTechniques();
    EXPECT_EQ(engine.currentEffects[0], nullptr);
    EXPECT_EQ(engine.currentEffects[1], nullptr);
    engine.SetState(EngineState::BumpMode, BumpModeValue::BOn);  // every bump mode ends with the choice
    EXPECT_EQ(engine.GetVar("b"), 1);
}

TEST_F(EngineBumpTechniques, BumpModeStateRunsTheChoice) {
    SetCaps({1, 1, 1});
    engine.SetState(EngineState::BumpMode, BumpModeValue::AOne);  // "a" = 1
    EXPECT_EQ(lightmapBump.Current(), "T2");
    engine.SetState(EngineState::BumpMode, BumpModeValue::BOn);  // "b" = 1
    EXPECT_EQ(engine.currentEffects[kCurrentLightmapEffect], &lightmapBumpVs);
}

}  // namespace
