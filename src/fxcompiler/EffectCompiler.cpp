// The compiler's entry points for its callers, each one call on the class.
#include "EffectCompiler.h"

#include "EffectDescription.h"

EffectDescription* CreateEffectDescription() { return new EffectDescription(); }

void DestroyEffectDescription(EffectDescription* description) { delete description; }

void ResetEffectDescription(EffectDescription* description) { description->Reset(); }

bool CompileEffectDescription(EffectDescription* description, const char* text, uint32_t flags) {
    return description->Compile(text, flags);
}

const std::vector<std::string>& EffectDescriptionErrorLines(const EffectDescription* description) {
    return description->ErrorLines();
}

// The returned buffer is separate from the description: neither Free nor the destructor releases
// it, so it stays valid after both.
char* GetEffectDescriptionText(EffectDescription* description) { return description->GetEffectText(); }

// Empties the object but leaves it allocated, so DestroyEffectDescription must still follow; the
// second Free in the destructor then finds empty containers.
void FreeEffectDescription(EffectDescription* description) { description->Free(); }
