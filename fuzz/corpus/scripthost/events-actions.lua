createButton("B") setAnimation("A", 1, 1, 0) animate("B") endAnim()
catchEvent("EVENT_BEGIN") loadAction("ACTION_ANIM", "A", 3) catchEvent("EVENT_STATE_PRESS", "B")
loadAction("ACTION_STORE", "X") loadAction("ACTION_CHGSTATE", "B", "PRESSED") catchEvent("EVENT_CHANGOPT", "B", 2)
loadAction("ACTION_VISIBLE", "B") catchEvent("EVENT_ANIM_END", "A") loadAction("ACTION_NOPE", "B") catchEvent("EVENT_NOPE", "B")