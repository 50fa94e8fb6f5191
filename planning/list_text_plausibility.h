#pragma once
// How much a decoded text looks like real Chinese or Japanese titles. A list in a legacy code page
// usually decodes without error in the wrong code pages too, into rare characters, private-use
// code points and half-width katakana; the right reading is full of everyday characters and kana.

#include <QStringView>

// Higher is more plausible. ASCII counts nothing, so the score compares readings of the same bytes
// only.
int text_plausibility(QStringView text);
