createNull("ROOT") createButton("B") setFather("ROOT") setFather("B") setFather("NONE")
setPosition(1, 2, 3) setRotation(1e9, -1e9, 0/0) setScale() setColor(1, 1, 1, 2)
setTransformation("COLOR_A", 0.5) setTransformation("NOPE", 1) setFont(7) setNbChar(-3)