createButton("B") setAnimation("A", 2, 0.5, 1) animate("B") setCurve("SCALE_X", 3)
addKeyFrame(0, "SCALE_X", 1, "LINEAR") addKeyFrame(0.2, "SCALE_X", 2, "SMOOTH") addKeyFrame(0.5, "SCALE_X", 1, "CONSTANT")
addKeyFrame(0.9, "SCALE_X", 9, "LINEAR") animate("B") animate("NONE") setCurve("NOPE", 2) setCurve("COLOR_R", -1)
endAnim() setAnimation("Z", -4, -1, 9) endAnim() setAnimation("W", 100000, 1, 0) endAnim()