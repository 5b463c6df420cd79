createButton("B") loadMesh("data/gfx/menu/button.3ds") setTexture("data/gfx/menu/button.png", "ID_BUTTON_OVER", 1)
createGraphic("G") loadMesh("data/gfx/menu/panel.3ds") setTexture("data/gfx/menu/panel.png")
createSwitch("S") setTexture("data/gfx/menu/title.png", "ID_BUTTON_NORMAL") loadMesh("missing.3ds")