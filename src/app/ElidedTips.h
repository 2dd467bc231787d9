#pragma once
// Lists with fixed column widths cut long texts short with an ellipsis; a list given
// this help shows a cut text whole as its tooltip when the pointer rests on it.

class QAbstractItemView;

// Gives the view's cells the tooltip of their whole text wherever the column cuts it
// short; cells with a tooltip of their own keep it.
void ShowElidedTextsAsTooltips(QAbstractItemView* view);
