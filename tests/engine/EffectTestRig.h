// Stand-in effects for the engine's effect suites on the recording device.
//
// The recording device cannot create effects, so the suites put a factory
// in place of D3DXCreateEffect that makes LoggedEffects. A LoggedEffect
// reads its techniques and their passes from the text it was made from
// ("TECHNIQUE name" and "PASS name" lines), validates the techniques the
// test allows, and writes every call into the recording session's log as
// "effectN.Method(args)", so that the engine's device and effect calls can
// be checked in one sequence.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineEffects.h"
#include "EngineTesting.h"
#include "RendererTestRig.h"

class LoggedEffect : public ID3DXEffect {
public:
    LoggedEffect(CallLog* log, std::string name, std::string text, const std::set<std::string>* invalid)
        : log_(log), name_(std::move(name)), text_(std::move(text)), invalid_(invalid) {
        std::istringstream lines(text_);
        std::string word;
        while (lines >> word) {
            if (word == "TECHNIQUE" && lines >> word) {
                techniques_.push_back(word);
                passes_[word] = 0;
            } else if (word == "PASS" && !techniques_.empty() && lines >> word) {
                passes_[techniques_.back()] += 1;
            }
        }
    }

    const std::string& Name() const { return name_; }
    const std::string& Text() const { return text_; }
    const std::vector<std::string>& Techniques() const { return techniques_; }
    std::string CurrentTechnique() const { return current_ ? current_ : ""; }
    int references = 1;
    // Parameter values last set, by parameter name.
    std::map<std::string, D3DXVECTOR4> vectors;
    std::map<std::string, D3DXMATRIX> matrices;
    std::map<std::string, IDirect3DBaseTexture9*> textures;
    std::map<std::string, int> ints;

    ULONG AddRef() override { return ULONG(++references); }
    ULONG Release() override {
        Log("Release", {});
        return ULONG(--references);
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE, LPCSTR name) override { return name; }
    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        Log("GetTechniqueByName", {name ? name : "null"});
        return Handle(name);
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < techniques_.size() ? techniques_[index].c_str() : nullptr;
    }
    D3DXHANDLE GetCurrentTechnique() override { return current_; }
    HRESULT ValidateTechnique(D3DXHANDLE technique) override {
        return technique && Handle(technique) && !invalid_->count(technique) ? D3D_OK : E_FAIL;
    }
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
        Log("FindNextValidTechnique", {technique ? technique : "null"});
        *next = nullptr;
        size_t i = 0;
        if (technique) {
            while (i < techniques_.size() && techniques_[i] != technique) ++i;
            ++i;
        }
        for (; i < techniques_.size(); ++i) {
            if (!invalid_->count(techniques_[i])) {
                *next = techniques_[i].c_str();
                return D3D_OK;
            }
        }
        return E_FAIL;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        Log("SetTechnique", {technique ? technique : "null"});
        current_ = Handle(technique);
        return current_ || !technique ? D3D_OK : E_FAIL;
    }
    HRESULT SetBool(D3DXHANDLE p, BOOL value) override {
        Log("SetBool", {p, std::to_string(value)});
        ints[p] = value;
        return D3D_OK;
    }
    HRESULT SetInt(D3DXHANDLE p, INT value) override {
        Log("SetInt", {p, std::to_string(value)});
        ints[p] = value;
        return D3D_OK;
    }
    HRESULT SetFloat(D3DXHANDLE p, FLOAT) override {
        Log("SetFloat", {p});
        return D3D_OK;
    }
    HRESULT SetVector(D3DXHANDLE p, const D3DXVECTOR4* v) override {
        Log("SetVector", {p});
        vectors[p] = *v;
        return D3D_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE p, const D3DXMATRIX* m) override {
        Log("SetMatrix", {p});
        matrices[p] = *m;
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE p, IDirect3DBaseTexture9* texture) override {
        const RecordingObjectBase* object = dynamic_cast<const RecordingObjectBase*>(texture);
        Log("SetTexture", {p, object ? object->Name() : "null"});
        textures[p] = texture;
        return D3D_OK;
    }
    HRESULT Begin(UINT* passes, DWORD) override {
        Log("Begin", {});
        *passes = current_ ? UINT(passes_[current_]) : 0;
        return D3D_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        Log("BeginPass", {std::to_string(pass)});
        return D3D_OK;
    }
    HRESULT CommitChanges() override {
        Log("CommitChanges", {});
        return D3D_OK;
    }
    HRESULT EndPass() override {
        Log("EndPass", {});
        return D3D_OK;
    }
    HRESULT End() override {
        Log("End", {});
        return D3D_OK;
    }
    HRESULT OnLostDevice() override {
        Log("OnLostDevice", {});
        return D3D_OK;
    }
    HRESULT OnResetDevice() override {
        Log("OnResetDevice", {});
        return D3D_OK;
    }

private:
    void Log(const std::string& method, std::vector<std::string> args) {
        log_->calls.push_back(RecordedCall(name_, method, std::move(args)));
    }
    D3DXHANDLE Handle(const char* name) const {
        if (!name) return nullptr;
        for (const std::string& t : techniques_) {
            if (t == name) return t.c_str();
        }
        return nullptr;
    }

    CallLog* log_;
    std::string name_;
    std::string text_;
    const std::set<std::string>* invalid_;
    std::vector<std::string> techniques_;
    std::map<std::string, int> passes_;
    D3DXHANDLE current_ = nullptr;
};

// A recording engine whose effect factory makes LoggedEffects (or fails as
// the test asks). Every effect made must be released by the end of the test.
class EffectEngineTest : public RecordedEngine {
protected:
    void SetUp() override {
        RecordedEngine::SetUp();
        current_ = this;
        SetEffectFactoryForTesting(&Factory);
    }

    void TearDown() override {
        for (ID3DXEffect*& effect : engine.effects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        for (ID3DXEffect*& effect : engine.envMapEffects) {
            if (effect) effect->Release();
            effect = nullptr;
        }
        SetEffectFactoryForTesting(nullptr);
        current_ = nullptr;
        RecordedEngine::TearDown();
        for (const std::unique_ptr<LoggedEffect>& effect : made) {
            EXPECT_EQ(effect->references, 0) << effect->Name() << " is not released once";
        }
    }

    // The effect made from the text that contains `marker`, or null.
    LoggedEffect* Made(size_t i) { return i < made.size() ? made[i].get() : nullptr; }
    static LoggedEffect* Logged(ID3DXEffect* effect) { return static_cast<LoggedEffect*>(effect); }

    // A 2x2 texture of zero bytes in the engine's container.
    TextureId MakeTexture() {
        const uint8_t pixels[16] = {};
        return engine.textures->CreateTexture(2, 2, pixels, 2, 2, 0);
    }

    // The recording name of a bound texture, "null" when none is bound.
    static std::string NameOf(IDirect3DBaseTexture9* texture) {
        const RecordingObjectBase* object = dynamic_cast<const RecordingObjectBase*>(texture);
        return object ? object->Name() : "null";
    }

    // The texts of the factory calls, in order, including the failed ones.
    std::vector<std::string> texts;
    std::vector<std::unique_ptr<LoggedEffect>> made;
    // Techniques that do not validate on the pretended device.
    std::set<std::string> invalid;
    // Factory results, consumed one per call; D3D_OK when empty.
    std::vector<HRESULT> results;
    bool handOutNull = false;

private:
    static HRESULT Factory(IDirect3DDevice9*, const char* text, UINT length, ID3DXEffect** effect) {
        EffectEngineTest* self = current_;
        self->texts.emplace_back(text, length);
        HRESULT hr = D3D_OK;
        if (!self->results.empty()) {
            hr = self->results.front();
            self->results.erase(self->results.begin());
        }
        if (FAILED(hr) || self->handOutNull) return hr;
        self->made.push_back(std::make_unique<LoggedEffect>(&self->rec.log,
                                                            "effect" + std::to_string(self->made.size() + 1),
                                                            std::string(text, length), &self->invalid));
        *effect = self->made.back().get();
        return D3D_OK;
    }

    static inline EffectEngineTest* current_ = nullptr;
};
