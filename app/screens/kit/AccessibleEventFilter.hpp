#pragma once

namespace stowlark {

/// quietenUnshownWidgets keeps changes of a widget that is not showing from the screen reader:
/// its name, description, value and state changes, and its caret and selection moved by a text
/// set before it shows, are dropped; everything else passes. Screens
/// build their content anew at each change of the model, a backup's progress included, and
/// every label made sends a name change while nobody can see it yet; once shown, a client
/// reads it whole. Nor does a change of a part of an element read as one reach it: only the
/// element's own. No description change reaches it at all: Qt 6.4's bridge sends the object in
/// place of the new text, which a screen reader speaks as nothing. A control taking the focus is
/// told as focused before its caret and its selection: a text field selects its text as the focus
/// arrives, before Qt tells the focus, and a screen reader that hears of the caret first takes the
/// focus as known and says nothing of the field. Called once, after the application is made; an
/// update handler installed before it receives what passes.
void quietenUnshownWidgets();

} // namespace stowlark
