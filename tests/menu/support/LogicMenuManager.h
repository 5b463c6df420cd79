// A menu manager without a renderer or fonts, for the suites that drive the
// object tree, the actions and the widgets through input alone. It records
// every SetObjectText call.
#pragma once

#include <string>
#include <vector>

#include "MenuManager.h"

class LogicMenuManager : public MenuManager {
public:
    struct TextCall {
        std::u16string text;
        TextId id;
        int font;
        int nbChar;
    };
    std::vector<TextCall> textCalls;

    ~LogicMenuManager() override { Clear(); }
    void Render() override {}
    void SetObjectText(const char16_t* text, TextId* id, int font, int nbChar) override {
        textCalls.push_back({text ? std::u16string(text) : std::u16string(), *id, font, nbChar});
    }
    Engine3D* GetRenderer() override { return nullptr; }
    Font* GetFont(int) override { return nullptr; }

    // Handles the queued events and returns their (id, type, param) in order,
    // without running any action: for checking what widgets posted.
    std::vector<Event> TakeEvents() {
        std::vector<Event> taken(events.begin(), events.end());
        events.clear();
        return taken;
    }
};

inline bool operator==(const Event& a, const Event& b) {
    return a.id == b.id && a.type == b.type && a.param == b.param;
}

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.id << ", " << e.type << ", " << e.param << "}";
}
