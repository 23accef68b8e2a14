#pragma once
// The application's font policy: the main family as the font system resolved it, and one user
// size delta that shifts a fixed ladder of point and pixel sizes. Sizes come out as numbers for
// QFont or as style-sheet text ("16px", "10.5pt"). GUI thread only.

#include <QString>

class QFont;

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {

class Fonts
{
public:
    // Rungs of the point ladder: 7.5, 8, 9, 10.5, 12, 13.5, 15 and 24 points.
    enum EFontPointSize : int
    {
        PointSize7_5 = 0,
        PointSize8,
        PointSize9,
        PointSize10_5,
        PointSize12,
        PointSize13_5,
        PointSize15,
        PointSize24,
    };

    // Each value is its size in pixels.
    enum EFontPixelSize : int
    {
        PixelSize10 = 10,
        PixelSize11 = 11,
        PixelSize12 = 12,
        PixelSize14 = 14,
        PixelSize16 = 16,
        PixelSize18 = 18,
        PixelSize20 = 20,
        PixelSize32 = 32,
    };

    // Pixels is 1; any other value means points. A fixed underlying type keeps such values valid.
    enum EFontSizeUnit : int
    {
        UnitPoint = 0,
        UnitPixel = 1,
    };

    Fonts();

    void Init();

    double FontSizeDelta() const;
    void SetFontSizeDelta(double delta);

    // Stores the family the font system matched for the name (the name itself while no GUI
    // application exists to ask).
    void SetMainFontFamily(QString const& family);
    QString const& MainFontFamily() const;
    QString const& MainFontFamilyInStyle() const;

    double ValidateFontPointSize(double size) const;
    int ValidateFontPixelSize(int size, QString family) const;

    double ToFontPointValue(EFontPointSize size) const;

    // The flag says whether the delta is applied. The 8-point rung stands for 10.5 points.
    double FontPointSize7_5Value(bool adjusted) const;
    double FontPointSize8Value(bool adjusted) const;
    double FontPointSize9Value(bool adjusted) const;
    double FontPointSize10_5Value(bool adjusted) const;
    double FontPointSize12Value(bool adjusted) const;
    double FontPointSize13_5Value(bool adjusted) const;
    double FontPointSize15Value(bool adjusted) const;
    double FontPointSize24Value(bool adjusted) const;

    QString FontPointSize7_5Text(bool adjusted) const;
    QString FontPointSize8Text(bool adjusted) const;
    QString FontPointSize9Text(bool adjusted) const;
    QString FontPointSize10_5Text(bool adjusted) const;
    QString FontPointSize12Text(bool adjusted) const;
    QString FontPointSize13_5Text(bool adjusted) const;
    QString FontPointSize15Text(bool adjusted) const;
    QString FontPointSize24Text(bool adjusted) const;

    // The family argument of the pixel operations is accepted and ignored.
    int FontPixelSizeValue(EFontPixelSize size, bool adjusted, QString family) const;
    int FontPixelSize10Value(bool adjusted, QString family) const;
    int FontPixelSize11Value(bool adjusted, QString family) const;
    int FontPixelSize12Value(bool adjusted, QString family) const;
    int FontPixelSize14Value(bool adjusted, QString family) const;
    int FontPixelSize16Value(bool adjusted, QString family) const;
    int FontPixelSize18Value(bool adjusted, QString family) const;
    int FontPixelSize20Value(bool adjusted, QString family) const;
    int FontPixelSize32Value(bool adjusted, QString family) const;

    QString FontPixelSizeText(EFontPixelSize size, bool adjusted, QString family) const;
    QString FontPixelSize10Text(bool adjusted, QString family) const;
    QString FontPixelSize11Text(bool adjusted, QString family) const;
    QString FontPixelSize12Text(bool adjusted, QString family) const;
    QString FontPixelSize14Text(bool adjusted, QString family) const;
    QString FontPixelSize16Text(bool adjusted, QString family) const;
    QString FontPixelSize18Text(bool adjusted, QString family) const;
    QString FontPixelSize20Text(bool adjusted, QString family) const;
    QString FontPixelSize32Text(bool adjusted, QString family) const;

    QString FormatFontSize(double size, EFontSizeUnit unit) const;

    // What the font system makes of a font of that family, weight and slant at a rung's size;
    // -1 while no GUI application exists.
    int ToFontPixelSize(EFontPointSize size, QString family, int weight, bool italic);
    int ToFontPixelSize(QFont font);
    double ToFontPointSize(EFontPixelSize size, QString family, int weight, bool italic);
    double ToFontPointSize(QFont font);

private:
    double AdjustedPointSize(double base, bool adjusted) const;
    QString PointText(double base, bool adjusted) const;

    double mFontSizeDelta;
    QString mMainFontFamily;
    QString mMainFontFamilyInStyle;
};

} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
