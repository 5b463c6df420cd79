createGraphic("G") setTexture("data/gfx")
createGraphic("H") setTexture("/dev/zero")
