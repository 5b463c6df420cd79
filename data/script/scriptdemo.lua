-- Kestrane's menus.
--
-- One scene: a camera on +z looking down -z at the menu plates, a backdrop
-- far behind them, and one root per page ("MENUMAIN", "MENUPLAY", ...), a plain
-- grouping node whose children are the page's panel, buttons, option
-- selectors, labels and name fields. A page is shown and hidden by the
-- visibility of its root and fades in when shown. Every object whose press
-- the game acts on stores an event carrying its name.
--
-- Units: the camera sees about 600 units from the bottom of the screen to
-- the top at the plates' depth, and texts are drawn one unit per pixel of
-- their font, reading left to right as the camera sees them. The models are
-- plates centred on their origin, their front half a unit behind it and
-- facing the camera, their picture the right way round from the camera's
-- side, sized in the same units:
--   button.3ds  224 x 48   buttons, option selectors, name fields
--   title.3ds   512 x 128  the game's name
--   panel.3ds   512 x 384  the page panel and, scaled up, the backdrop
-- The camera sees as many units across as up and down, whatever the
-- window's shape, so a panel stays within about 560 units of width.
-- Captions, option choices and labels come from the menu texts file.

local MENU = "data/gfx/menu/"
local BUTTON_MODEL = MENU .. "button.3ds"
local TITLE_MODEL = MENU .. "title.3ds"
local PANEL_MODEL = MENU .. "panel.3ds"
local FONT = "data/gfx/font/vagron.ttf"

local CAPTIONS = 0  -- font numbers, in loading order
local LABELS = 1
local NAME1 = 2
local NAME2 = 3

local HOVER_TIME = 0.12
local SHOW_TIME = 0.3

-- Fonts: white-to-gold captions with a dark shadow; pale labels.
loadFont(FONT, 22, 1, 1, 1, 0.95, 0.82, 0.45, 0, 0, 0, 2, -2, 1, "NORMAL")
loadFont(FONT, 18, 0.95, 0.93, 0.85, 0.80, 0.78, 0.70, 0, 0, 0, 1, -1, 1, "NORMAL")
-- Each name field has a font of its own, in the captions' look. An edited
-- text is kept in a slot its font reserves for it, shorter than the strings
-- the font renders (1.1 times the point size), so a name, with the
-- underscore shown while it is typed, spills into the rows below its slot:
-- alone in its font, a field never spills into the other field's name. At 17
-- points ten of the widest letters and the underscore fit inside the
-- field's frame.
loadFont(FONT, 17, 1, 1, 1, 0.95, 0.82, 0.45, 0, 0, 0, 2, -2, 1, "NORMAL")
loadFont(FONT, 17, 1, 1, 1, 0.95, 0.82, 0.45, 0, 0, 0, 2, -2, 1, "NORMAL")

-- The camera comes first: the widgets' hit tests use the object numbered 1.
createCamera("CAMERA", 1, 3000, 0, 60)
setPosition(0, 0, 520)

-- One light far behind the camera. The plates' material takes its alpha
-- from the page's colour only when lit, so without a light a page's plates
-- would stand at full strength while its texts fade in. The light is bright
-- enough to saturate the plates' material (a diffuse 0.4 and an ambient of
-- the page's colour), so that a lit plate shows its picture as it stands,
-- whatever ambient light the round left behind.
createLight("LIGHT", 0, 0, 100000)
setPosition(0, 0, 20000)
setColor(3, 3, 3, 1)

createGraphic("BACKDROP")
loadMesh(PANEL_MODEL)
setTexture(MENU .. "backdrop.png")
setPosition(0, 0, -400)
setScale(3.8, 3.8, 1)

-- ---- Building blocks -----------------------------------------------------

local hoverKey = 100

-- Grows the widget a little while the pointer is over it, and back.
local function hoverAnimations(name)
    hoverKey = hoverKey + 1
    setAnimation(name .. "_GROW", 1, HOVER_TIME, 0)
    animate(name)
    setCurve("SCALE_X", 2)
    addKeyFrame(0, "SCALE_X", 1, "LINEAR")
    addKeyFrame(HOVER_TIME, "SCALE_X", 1.08, "SMOOTH")
    setCurve("SCALE_Y", 2)
    addKeyFrame(0, "SCALE_Y", 1, "LINEAR")
    addKeyFrame(HOVER_TIME, "SCALE_Y", 1.08, "SMOOTH")
    endAnim()
    setAnimation(name .. "_SHRINK", 1, HOVER_TIME, 0)
    animate(name)
    setCurve("SCALE_X", 2)
    addKeyFrame(0, "SCALE_X", 1.08, "LINEAR")
    addKeyFrame(HOVER_TIME, "SCALE_X", 1, "SMOOTH")
    setCurve("SCALE_Y", 2)
    addKeyFrame(0, "SCALE_Y", 1.08, "LINEAR")
    addKeyFrame(HOVER_TIME, "SCALE_Y", 1, "SMOOTH")
    endAnim()
    catchEvent("EVENT_STATE_OVER", name)
    loadAction("ACTION_ANIM", name .. "_GROW", hoverKey)
    catchEvent("EVENT_STATE_NORMAL", name)
    loadAction("ACTION_ANIM", name .. "_SHRINK", hoverKey)
end

-- A page root with its panel, scaled to the page's rows; the page fades in
-- and slides up when shown.
local function page(name, panelWidth, panelHeight, panelY)
    createNull(name)
    createGraphic(name .. "_PANEL")
    loadMesh(PANEL_MODEL)
    setTexture(MENU .. "panel.png")
    setPosition(0, panelY, -30)
    setScale(panelWidth, panelHeight, 1)
    setFather(name)
    setAnimation(name .. "_SHOW", 1, SHOW_TIME, 0)
    animate(name)
    setCurve("COLOR_A", 2)
    addKeyFrame(0, "COLOR_A", 0, "LINEAR")
    addKeyFrame(SHOW_TIME, "COLOR_A", 1, "LINEAR")
    setCurve("TRANSLATION_Y", 2)
    addKeyFrame(0, "TRANSLATION_Y", -24, "LINEAR")
    addKeyFrame(SHOW_TIME, "TRANSLATION_Y", 0, "SMOOTH")
    endAnim()
end

local function button(name, father, x, y)
    createButton(name)
    loadMesh(BUTTON_MODEL)
    setTexture(MENU .. "button.png", "ID_BUTTON_NORMAL")
    setTexture(MENU .. "button_over.png", "ID_BUTTON_OVER")
    setTexture(MENU .. "button_press.png", "ID_BUTTON_PRESS")
    setFont(CAPTIONS)
    setPosition(x, y, 0)
    setFather(father)
    hoverAnimations(name)
end

-- A selector stepping through its choices (the texts file gives them).
local function option(name, father, x, y, choiceCount)
    createOption(name)
    loadMesh(BUTTON_MODEL)
    setTexture(MENU .. "button.png", "ID_OPTION_NORMAL")
    setTexture(MENU .. "button_over.png", "ID_OPTION_OVER")
    setTexture(MENU .. "button_press.png", "ID_OPTION_PRESS")
    setFont(CAPTIONS)
    setPosition(x, y, 0)
    setFather(father)
    hoverAnimations(name)
    for choice = 0, choiceCount - 1 do
        catchEvent("EVENT_CHANGOPT", name, choice)
        loadAction("ACTION_STORE", name)
    end
end

local function nameField(name, father, x, y, font)
    createText(name)
    loadMesh(BUTTON_MODEL)
    setTexture(MENU .. "button.png", "ID_TEXT_NORMAL")
    setTexture(MENU .. "button_over.png", "ID_TEXT_OVER")
    setTexture(MENU .. "button_press.png", "ID_TEXT_PRESS")
    setTexture(MENU .. "button_over.png", "ID_TEXT_FOCUS")
    setFont(font)
    setNbChar(11)  -- ten characters, as a player's name holds
    setPosition(x, y, 0)
    setFather(father)
    catchEvent("EVENT_STATE_FOCUS", name)
    loadAction("ACTION_STORE", name)
end

-- A text without a model, drawn where it is placed.
local function label(name, father, x, y)
    createGraphic(name)
    setFont(LABELS)
    setPosition(x, y, 6)
    setFather(father)
end

-- What a press does: the game hears of it, the button settles, and a page
-- may give way to another.
local function onPress(name, hidePage, showPage)
    catchEvent("EVENT_STATE_PRESS", name)
    loadAction("ACTION_STORE", name)
    if hidePage then
        loadAction("ACTION_CHGSTATE", name, "NORMAL")
        loadAction("ACTION_INVISIBLE", hidePage)
    end
    if showPage then
        loadAction("ACTION_VISIBLE", showPage)
        loadAction("ACTION_ANIM", showPage .. "_SHOW", 0)
    end
end

local ROW = 60

-- ---- Pages ------------------------------------------------------------------

page("MENUMAIN", 1, 1, -30)
createGraphic("TITLE")
loadMesh(TITLE_MODEL)
setTexture(MENU .. "title.png")
setPosition(0, 190, 4)
setFather("MENUMAIN")
button("BUTTON_PLAY", "MENUMAIN", 0, 2 * ROW - 30)
button("BUTTON_OPTION", "MENUMAIN", 0, ROW - 30)
button("BUTTON_HELP", "MENUMAIN", 0, -30)
button("BUTTON_ABOUT", "MENUMAIN", 0, -ROW - 30)
button("BUTTON_QUIT", "MENUMAIN", 0, -2 * ROW - 30)

page("MENUPLAY", 1, 1, -30)
button("BUTTON_ONE_PLAYER", "MENUPLAY", 0, ROW)
button("BUTTON_CONFIG", "MENUPLAY", 0, 0)
button("BUTTON_LOAD", "MENUPLAY", 0, -ROW)
button("BUTTONPLAY_BACK", "MENUPLAY", 0, -2 * ROW - 30)

page("MENUCONFIG", 1.1, 1, -30)
label("LABEL_PLAYER1", "MENUCONFIG", -140, ROW)
nameField("TEXTEPLAYER1NAME", "MENUCONFIG", 90, ROW, NAME1)
label("LABEL_PLAYER2", "MENUCONFIG", -140, 0)
nameField("TEXTEPLAYER2NAME", "MENUCONFIG", 90, 0, NAME2)
button("BUTTONCONFIG_BACK", "MENUCONFIG", 0, -2 * ROW - 30)

page("MENUOPTION", 1.1, 1.45, -20)
label("LABEL_SOUND", "MENUOPTION", -140, 2 * ROW)
option("BUTTONOPTION_SOUND", "MENUOPTION", 90, 2 * ROW, 2)
label("LABEL_MUSIC", "MENUOPTION", -140, ROW)
option("BUTTONOPTION_MUSIC", "MENUOPTION", 90, ROW, 2)
label("LABEL_SHADOW", "MENUOPTION", -140, 0)
option("BUTTONOPTION_SHADOW", "MENUOPTION", 90, 0, 2)
label("LABEL_REFLECT", "MENUOPTION", -140, -ROW)
option("BUTTONOPTION_REFLECT", "MENUOPTION", 90, -ROW, 2)
label("LABEL_RES", "MENUOPTION", -140, -2 * ROW)
option("BUTTONOPTION_RES", "MENUOPTION", 90, -2 * ROW, 4)
button("BUTTONOPTION_BACK", "MENUOPTION", 0, -3 * ROW - 20)

-- The in-game menu, which the game shows when a round is paused.
page("MENUGAMEOPTION", 1, 0.8, 0)
button("BUTTONGAME_PLAY", "MENUGAMEOPTION", 0, ROW)
button("BUTTONGAME_SAVE", "MENUGAMEOPTION", 0, 0)
button("BUTTONGAME_MENU", "MENUGAMEOPTION", 0, -ROW)

-- The load and save pages: the game draws the five slot rows in 2D over the
-- middle of the panel (from 140 units above the centre to 100 below), under
-- the page's title. The game keeps no saved games: a note under the rows
-- says so, and a click on a row does nothing.
local function slotPage(name, title, note, backButton)
    page(name, 1.1, 1.28, -10)
    label(title, name, 0, 190)
    setFont(CAPTIONS)
    label(note, name, 0, -138)
    button(backButton, name, 0, -200)
end
slotPage("MENULOAD", "LABEL_LOAD", "LABEL_LOAD_NOTE", "BUTTONLOAD_BACK")
slotPage("MENUSAVE", "LABEL_SAVE", "LABEL_SAVE_NOTE", "BUTTONSAVE_BACK")

-- Pages the game draws in 2D over the whole screen keep only their back
-- button, below the lines the game draws there; they fade in when shown, and
-- the game fades its lines with them. The credits draw a line while its top
-- lies above five text lines from the bottom, so a title there reaches
-- about 90 per cent of the way down: the button, grown under the pointer,
-- stays between that and the bottom edge.
local function backPage(name, backButton)
    createNull(name)
    button(backButton, name, 0, -270)
    setAnimation(name .. "_SHOW", 1, SHOW_TIME, 0)
    animate(name)
    setCurve("COLOR_A", 2)
    addKeyFrame(0, "COLOR_A", 0, "LINEAR")
    addKeyFrame(SHOW_TIME, "COLOR_A", 1, "LINEAR")
    endAnim()
end
backPage("MENUHELP", "BUTTON_HELP_BACK")
backPage("MENUABOUT", "BUTTON_ABOUT_BACK")

-- ---- Where each press leads ---------------------------------------------

onPress("BUTTON_PLAY", "MENUMAIN", "MENUPLAY")
onPress("BUTTON_OPTION", "MENUMAIN", "MENUOPTION")
onPress("BUTTON_HELP", "MENUMAIN", "MENUHELP")
onPress("BUTTON_ABOUT", "MENUMAIN", "MENUABOUT")
onPress("BUTTON_QUIT")

onPress("BUTTON_ONE_PLAYER")
onPress("BUTTON_CONFIG", "MENUPLAY", "MENUCONFIG")
onPress("BUTTON_LOAD", "MENUPLAY", "MENULOAD")
onPress("BUTTONPLAY_BACK", "MENUPLAY", "MENUMAIN")

onPress("BUTTONCONFIG_BACK", "MENUCONFIG", "MENUPLAY")
onPress("BUTTONOPTION_BACK", "MENUOPTION", "MENUMAIN")

onPress("BUTTONGAME_PLAY")
onPress("BUTTONGAME_SAVE", "MENUGAMEOPTION", "MENUSAVE")
onPress("BUTTONGAME_MENU", "MENUGAMEOPTION", "MENUMAIN")

onPress("BUTTONLOAD_BACK", "MENULOAD", "MENUPLAY")
onPress("BUTTONSAVE_BACK", "MENUSAVE", "MENUGAMEOPTION")
onPress("BUTTON_HELP_BACK", "MENUHELP", "MENUMAIN")
onPress("BUTTON_ABOUT_BACK", "MENUABOUT", "MENUMAIN")

-- At the start only the main page shows, fading in.
catchEvent("EVENT_BEGIN")
local hidden = {"MENUPLAY", "MENUCONFIG", "MENUOPTION", "MENUGAMEOPTION",
                "MENULOAD", "MENUSAVE", "MENUHELP", "MENUABOUT"}
for i = 1, #hidden do
    loadAction("ACTION_INVISIBLE", hidden[i])
end
loadAction("ACTION_ANIM", "MENUMAIN_SHOW", 0)
