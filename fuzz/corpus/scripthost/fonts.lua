loadFont("data/gfx/font/vagron.ttf", 20, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, "BOLD")
loadFont("data/gfx/font/vagron.ttf", -5, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, "NOPE") loadFont("nowhere.ttf", 12)
createText("T") setFont(0) setNbChar(12) createOption("O") setFont(1)