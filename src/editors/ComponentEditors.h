#pragma once
// Makes the component editors of this layer known to the main window: its pickers'
// "New ..." rows, its Edit menu items and ItemEditWindow then open them. Called once
// at start-up, before the first main window is built.

namespace ComponentEditors {

void Register();

}
