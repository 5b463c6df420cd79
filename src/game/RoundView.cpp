/*
 * Sends the round's text, music and menu requests to whatever the view was given. A font the view
 * holds takes precedence over the text drawer's functions, and a request with neither draws
 * nothing.
 */
#include "RoundView.h"

#include "Font.h"
#include "MenuManager.h"

Font* RoundView::FontOf(RoundFont font) const { return font == RoundFont::Small ? smallFont : bigFont; }

void RoundView::DrawText(RoundFont font, TextId id, int x, int y, int w, int h, int centreX, int centreY) const {
    if (Font* f = FontOf(font)) {
        f->DrawText(id, x, y, w, h, centreX, centreY);
    } else if (text.drawText) {
        text.drawText(text.context, font, id, x, y, w, h, centreX, centreY);
    }
}

int RoundView::StringWidth(RoundFont font, TextId id) const {
    if (const Font* f = FontOf(font)) return f->GetStringWidth(id);
    return text.stringWidth ? text.stringWidth(text.context, font, id) : 0;
}

// At a width of 800 the last fallback takes 24 points and gives 28 pixels, as the integer division
// drops the rest of 28.8.
int RoundView::LineHeight(RoundFont font) const {
    if (const Font* f = FontOf(font)) return f->ttfFont ? TTF_FontHeight(f->ttfFont) : 0;
    if (text.lineHeight) return text.lineHeight(text.context, font);
    // DejaVu Sans Bold's lines are 1.2 of its point size.
    return Width() * 24 / 800 * 6 / 5;
}

TextId RoundView::Line(int n) const {
    // The table starts at firstLine, so that line sits at index 0.
    return lineIds && n >= firstLine && n - firstLine < lineCount ? lineIds[n - firstLine] : kNoText;
}

void RoundView::PlayMusic(int track) const {
    if (playMusic) playMusic(track, musicContext);
}

void RoundView::SetMenuVisible(const char* name, bool visible) const {
    if (!menus) return;
    Object* root = menus->FindObjectByName(name);
    if (!root) return;
    if (visible) {
        root->flags |= ObjectFlag::VISIBLE;
    } else {
        // The complement is computed as an int, hence the cast; the other flags stay as they are.
        root->flags &= static_cast<unsigned char>(~ObjectFlag::VISIBLE);
    }
}
