#pragma once
// Texts that fit their widgets in the fonts they are drawn in (the application font at the
// screen's resolution, or a style sheet's). A label or button wider than its text allows gets
// the text's width as its least width; one whose width is fixed elides its text and shows the
// whole text as its tool tip. A slider never gets less height than it needs to draw.

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace TextFit {

// Fits the texts under root once.
void Apply(QWidget* root);
// Fits them now and again each time root is shown (its texts may have changed meanwhile).
void Install(QWidget* root);

} // namespace TextFit

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
