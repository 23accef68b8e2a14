// Shared by the model-task tests and the streamed-load benchmark: the core application the
// mesh file service's threads post back to, and a wavy grid mesh written as ASCII PLY.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <cmath>

namespace tgs_io_test {

inline void ensureCoreApplication()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// An n x n grid over [0, 100]^2 with a gentle wave in z: 2 (n - 1)^2 faces.
inline bool writeGridPly(const QString& path, int n)
{
    QFile file(path);
    if (n < 2 || !file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out << "ply\nformat ascii 1.0\nelement vertex " << n * n << "\nproperty float x\nproperty float y\nproperty float z\n"
        << "element face " << 2 * (n - 1) * (n - 1) << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = 100.0 * i / (n - 1), y = 100.0 * j / (n - 1);
            out << x << ' ' << y << ' ' << 5.0 * std::sin(x / 7.0) * std::cos(y / 9.0) << '\n';
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            out << "3 " << a << ' ' << b << ' ' << d << "\n3 " << a << ' ' << d << ' ' << c << '\n';
        }
    return true;
}

} // namespace tgs_io_test
