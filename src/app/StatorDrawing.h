#pragma once
// The stator drawing behind the winding calculator's picture: part of a stator
// with three teeth, seen along the shaft, and its side view, with the dimensions
// that the calculator's fields name by letter: a slot depth, b inner slot width,
// c outer slot width, d tooth width, e stator height. 200 x 112 pixels.

#include <QImage>

QImage DrawStator();
