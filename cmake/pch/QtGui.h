// Qt Gui headers that most units of a Qt Gui target parse.
#pragma once
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVector3D>
