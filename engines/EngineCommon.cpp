#include "engines/EngineCommon.h"
#include "engines/InParallel.h"
#include "enginelink/ColmapLocation.h"
#include "enginelink/OutputLines.h"
#include "enginelink/PhotoCheck.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlFormatter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>

namespace LocalEngines {

CommandLine::CommandLine(const QStringList& arguments, const QStringList& flags)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String(">>") && i + 1 < arguments.size()) {
            mLogFile = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            const QString name = a.mid(2);
            if (!flags.contains(name) && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--")))
                mValues.insert(name, arguments.at(++i));
            else
                mValues.insert(name, QString());
        } else {
            mPositional << a;
        }
    }
}

QString ResolveBackslashPath(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0 || QFileInfo::exists(path))
        return path;
    const QString folder = path.left(cut);
    if (!QFileInfo(folder).isDir())
        return path;
    return folder + QLatin1Char('/') + path.mid(cut + 1);
}

bool Settings::Read(const QString& path)
{
    QStringList lines;
    if (!ReadLines(path, lines))
        return false;
    for (QString line : lines) {
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 3 || !words.at(1).startsWith(QLatin1String("--")))
            continue;
        mOptions[words.at(0)] << words.at(1) << words.at(2);
    }
    return true;
}

QString Colmap::Program()
{
    static const QString program = [] {
        const ColmapLocation location = LocateColmap();
        if (location.program.isEmpty())
            Log::Error(QStringLiteral("colmap not found (looked for %1)").arg(location.looked.join(QStringLiteral(", "))));
        else
            Log::Info(QStringLiteral("colmap: %1").arg(location.program));
        return location.program;
    }();
    return program;
}

int ThreadLimit()
{
    int processors = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        processors = CPU_COUNT(&set);
    if (processors <= 0)
        processors = std::max(1, QThread::idealThreadCount());
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("OMP_NUM_THREADS", &ok);
    return ok && limit > 0 ? std::min(limit, processors) : processors;
}

QList<QPair<int, int>> MatchingPairs(int photos, int exhaustiveUpTo, int window)
{
    std::set<std::pair<int, int>> pairs;
    auto add = [&](int a, int b) {
        if (a != b)
            pairs.emplace(std::min(a, b), std::max(a, b));
    };
    if (photos <= exhaustiveUpTo) {
        for (int i = 0; i < photos; ++i)
            for (int j = i + 1; j < photos; ++j)
                add(i, j);
    } else {
        window = std::max(1, window);
        for (int i = 0; i < photos; ++i) {
            for (int k = 1; k <= window; ++k)
                add(i, (i + k) % photos);
            for (long long step = 2LL * window; step < photos; step *= 2)
                add(i, static_cast<int>((i + step) % photos));
        }
    }
    QList<QPair<int, int>> list;
    for (const auto& pair : pairs)
        list << qMakePair(pair.first, pair.second);
    return list;
}

namespace {
using DescriptorRows = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Whether the products of descriptors are taken with the processor's AVX2 instructions.
bool WideDots(const DescriptorMatching& options)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    return options.wideVectors && __builtin_cpu_supports("avx2");
#else
    (void)options;
    return false;
#endif
}

// A block of descriptors as their products are taken: rows of floats, or with the wide
// instructions rows of 16-bit integers.
struct Descriptors
{
    Eigen::Index rows = 0;
    DescriptorRows floats;
    std::vector<std::int16_t> shorts;
};

Descriptors ToRows(const QByteArray& bytes, bool wide)
{
    Descriptors block;
    block.rows = bytes.size() / 128;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (wide) {
        block.shorts.assign(data, data + block.rows * 128);
        return block;
    }
    block.floats.resize(block.rows, 128);
    for (Eigen::Index i = 0; i < block.rows * 128; ++i)
        block.floats.data()[i] = data[i];
    return block;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
// The sums of the four vectors' lanes, in their order.
inline __m128i LaneSums(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i sums = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
    return _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
}

inline __m256i Products(const std::int16_t* a, const std::int16_t* b)
{
    __m256i sum = _mm256_setzero_si256();
    for (int k = 0; k < 128; k += 16)
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k))));
    return sum;
}

// The products of `count` rows of `a` with every row of `b`, the row of `a` fastest (as the
// portable product lays them out): in whole numbers, so they are the same floats.
void WideProducts(const std::int16_t* a, Eigen::Index count, const std::int16_t* b, Eigen::Index rows, float* dots)
{
    // A few hundred rows of `b` at a time stay in the cache for all of `a`'s.
    constexpr Eigen::Index kTile = 256;
    for (Eigen::Index from = 0; from < rows; from += kTile) {
        const Eigen::Index to = std::min(rows, from + kTile);
        Eigen::Index i = 0;
        for (; i + 4 <= count; i += 4) {
            const std::int16_t* rows4 = a + i * 128;
            Eigen::Index j = from;
            // Four rows of `a` against two of `b` at a time.
            for (; j + 2 <= to; j += 2) {
                const std::int16_t* two = b + j * 128;
                __m256i sum[2][4];
                for (auto& column : sum)
                    for (__m256i& s : column)
                        s = _mm256_setzero_si256();
                // Kept rolled: unrolled, the sums leave the registers.
#pragma GCC unroll 1
                for (int k = 0; k < 128; k += 16) {
                    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(two + k));
                    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(two + 128 + k));
                    for (int r = 0; r < 4; ++r) {
                        const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows4 + r * 128 + k));
                        sum[0][r] = _mm256_add_epi32(sum[0][r], _mm256_madd_epi16(row, first));
                        sum[1][r] = _mm256_add_epi32(sum[1][r], _mm256_madd_epi16(row, second));
                    }
                }
                for (int c = 0; c < 2; ++c)
                    _mm_storeu_ps(dots + (j + c) * count + i, _mm_cvtepi32_ps(LaneSums(sum[c][0], sum[c][1], sum[c][2], sum[c][3])));
            }
            for (; j < to; ++j) {
                const std::int16_t* row = b + j * 128;
                __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 1
                for (int k = 0; k < 128; k += 16) {
                    const __m256i other = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
                    for (int r = 0; r < 4; ++r)
                        sum[r] = _mm256_add_epi32(
                            sum[r], _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows4 + r * 128 + k)), other));
                }
                _mm_storeu_ps(dots + j * count + i, _mm_cvtepi32_ps(LaneSums(sum[0], sum[1], sum[2], sum[3])));
            }
        }
        for (; i < count; ++i)
            for (Eigen::Index j = from; j < to; ++j) {
                const __m256i sum = Products(a + i * 128, b + j * 128);
                dots[j * count + i] = static_cast<float>(_mm_cvtsi128_si32(LaneSums(sum, sum, sum, sum)));
            }
    }
}
#pragma GCC pop_options
#endif

// The nearest and second nearest by the dot product (the descriptors have length 512): every
// product is a whole number below 2^24, so it is exact in single precision whatever the order
// of the sums.
struct Nearest
{
    float best = 0;
    float second = 0;
    int index = -1;
    void Take(float dot, int at)
    {
        if (dot > best) {
            second = best;
            best = dot;
            index = at;
        } else if (dot > second) {
            second = dot;
        }
    }
    int Passing(const DescriptorMatching& options) const
    {
        if (index < 0)
            return -1;
        const float norm = 1.0f / (512.0f * 512.0f);
        const float angle = std::acos(std::min(norm * best, 1.0f));
        const float secondAngle = std::acos(std::min(norm * second, 1.0f));
        if (angle > options.maxDistance || angle >= options.maxRatio * secondAngle)
            return -1;
        return index;
    }
};

QVector<QPair<int, int>> MatchRows(const Descriptors& a, const Descriptors& b, const DescriptorMatching& options)
{
    QVector<QPair<int, int>> matches;
    if (a.rows == 0 || b.rows == 0)
        return matches;
    const bool wide = !a.shorts.empty() && !b.shorts.empty();
    std::vector<Nearest> ofA(static_cast<std::size_t>(a.rows)), ofB(static_cast<std::size_t>(b.rows));
    // Blocks of rows keep the products small beside the descriptors.
    const Eigen::Index block = 256;
    std::vector<float> dots(static_cast<std::size_t>(std::min(block, a.rows) * b.rows));
    for (Eigen::Index start = 0; start < a.rows; start += block) {
        const Eigen::Index count = std::min(block, a.rows - start);
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        if (wide)
            WideProducts(a.shorts.data() + start * 128, count, b.shorts.data(), b.rows, dots.data());
        else
#endif
            Eigen::Map<Eigen::MatrixXf>(dots.data(), count, b.rows).noalias() = a.floats.middleRows(start, count) * b.floats.transpose();
        // Each row of `a` takes the rows of `b` in their order, and each row of `b` those of
        // `a`; a product at most a row's second nearest changes nothing of it.
        for (Eigen::Index j = 0; j < b.rows; ++j) {
            const float* column = dots.data() + j * count;
            Nearest nearest = ofB[static_cast<std::size_t>(j)];
            for (Eigen::Index i = 0; i < count; ++i) {
                const float dot = column[i];
                Nearest& row = ofA[static_cast<std::size_t>(start + i)];
                if (dot > row.second)
                    row.Take(dot, static_cast<int>(j));
                if (dot > nearest.second)
                    nearest.Take(dot, static_cast<int>(start + i));
            }
            ofB[static_cast<std::size_t>(j)] = nearest;
        }
    }
    for (int i = 0; i < int(ofA.size()); ++i) {
        const int j = ofA[static_cast<std::size_t>(i)].Passing(options);
        if (j < 0 || (options.crossCheck && ofB[static_cast<std::size_t>(j)].Passing(options) != i))
            continue;
        matches << qMakePair(i, j);
    }
    return matches;
}

// Descriptors of the database's images by name; false (logged) when it cannot be read.
bool ReadDescriptors(const QString& database, QHash<QString, QByteArray>& descriptors)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        Log::Error(QStringLiteral("cannot open %1: %2").arg(database, QString::fromUtf8(db ? sqlite3_errmsg(db) : "")));
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "SELECT images.name, descriptors.rows, descriptors.cols, descriptors.data "
                                 "FROM images JOIN descriptors ON images.image_id = descriptors.image_id",
                                 -1, &statement, nullptr)
              == SQLITE_OK;
    bool logged = false;
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const qint64 rows = sqlite3_column_int64(statement, 1);
        const qint64 cols = sqlite3_column_int64(statement, 2);
        const int size = sqlite3_column_bytes(statement, 3);
        const void* data = sqlite3_column_blob(statement, 3);
        if (cols != 128 || rows < 0 || rows * cols != size || (size > 0 && !data)) {
            Log::Error(QStringLiteral("the descriptors of %1 in %2 are not %3 rows of 128 bytes").arg(name, database).arg(rows));
            ok = false;
            logged = true;
            break;
        }
        descriptors.insert(name, QByteArray(static_cast<const char*>(data), size));
    }
    if (ok && step != SQLITE_DONE)
        ok = false;
    if (!ok && !logged)
        Log::Error(QStringLiteral("cannot read the descriptors of %1: %2").arg(database, QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

// The names of the database's images; false when it cannot be read.
bool ReadImageNames(const QString& database, QSet<QString>& names)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "SELECT name FROM images", -1, &statement, nullptr) == SQLITE_OK;
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(statement)) == SQLITE_ROW)
        names.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    ok = ok && step == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

bool Execute(sqlite3* db, const QByteArray& sql)
{
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QByteArray Quoted(const QString& table)
{
    return '"' + table.toUtf8().replace('"', "\"\"") + '"';
}

// Commits the database's transaction when `ok`, else rolls it back and logs `failure` with the
// database's path and error in place of its %1 and %2; closes the database either way. Whether
// it committed.
bool EndTransaction(sqlite3* db, bool ok, const QString& failure, const QString& database)
{
    if (ok)
        ok = Execute(db, "COMMIT");
    if (!ok) {
        Log::Warning(failure.arg(database, QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database")));
        if (db)
            Execute(db, "ROLLBACK");
    }
    sqlite3_close(db);
    return ok;
}

// Numbers the images of the database 1, 2, ... in the order of `names`, in every table that
// holds image numbers: the extractor numbers them in the order its threads finish them, and the
// mapper's choices follow the numbers. False (logged, the database as it was) when it cannot.
bool NumberImagesInOrder(const QString& database, const QStringList& names)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    QStringList tables, numbered;
    sqlite3_stmt* statement = nullptr;
    if (ok && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    for (const QString& table : qAsConst(tables)) {
        statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA table_info(" + Quoted(table) + ")", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "image_id") == 0
                    && table != QLatin1String("images"))
                    numbered << table;
        sqlite3_finalize(statement);
    }
    ok = ok && tables.contains(QStringLiteral("images")) && Execute(db, "BEGIN");
    // First all out of the way (the numbers stay below 2^31), then each to its place: the other
    // tables find an image's present number by its name, the images table goes last.
    const QByteArray aside = QByteArray::number(1 << 30);
    for (const QString& table : numbered + QStringList{QStringLiteral("images")})
        ok = ok && Execute(db, "UPDATE " + Quoted(table) + " SET image_id = image_id + " + aside);
    for (const QString& table : numbered + QStringList{QStringLiteral("images")}) {
        const QByteArray sql = table == QLatin1String("images")
                                   ? QByteArray("UPDATE images SET image_id = ?1 WHERE name = ?2")
                                   : "UPDATE " + Quoted(table)
                                         + " SET image_id = ?1 WHERE image_id = (SELECT image_id FROM images WHERE name = ?2)";
        statement = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < names.size(); ++i) {
            const QByteArray name = names.at(i).toUtf8();
            sqlite3_reset(statement);
            ok = sqlite3_bind_int64(statement, 1, i + 1) == SQLITE_OK
                 && sqlite3_bind_text(statement, 2, name.constData(), name.size(), SQLITE_TRANSIENT) == SQLITE_OK
                 && sqlite3_step(statement) == SQLITE_DONE;
        }
        sqlite3_finalize(statement);
    }
    return EndTransaction(db, ok, QStringLiteral("cannot number the images of %1 in order: %2"), database);
}
} // namespace

bool DropFeaturesAtTheBorder(const QString& database)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && Execute(db, "BEGIN");
    struct Features
    {
        qint64 image, width, height, rows, cols;
        QByteArray keypoints, descriptors;
    };
    std::vector<Features> all;
    sqlite3_stmt* statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "SELECT images.image_id, cameras.width, cameras.height, keypoints.rows, keypoints.cols, "
                                  "keypoints.data, descriptors.rows, descriptors.cols, descriptors.data FROM images "
                                  "JOIN cameras ON cameras.camera_id = images.camera_id "
                                  "JOIN keypoints ON keypoints.image_id = images.image_id "
                                  "JOIN descriptors ON descriptors.image_id = images.image_id",
                                  -1, &statement, nullptr)
                   == SQLITE_OK;
    while (ok && sqlite3_step(statement) == SQLITE_ROW) {
        Features f{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2),
                   sqlite3_column_int64(statement, 3), sqlite3_column_int64(statement, 4), QByteArray(), QByteArray()};
        const auto blob = [&](int column) {
            const void* data = sqlite3_column_blob(statement, column);
            return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, column)) : QByteArray();
        };
        f.keypoints = blob(5);
        f.descriptors = blob(8);
        // Only features whose shape gives their scale, one descriptor of 128 bytes to each.
        if ((f.cols == 4 || f.cols == 6) && sqlite3_column_int64(statement, 6) == f.rows && sqlite3_column_int64(statement, 7) == 128
            && f.keypoints.size() == f.rows * f.cols * qint64(sizeof(float)) && f.descriptors.size() == f.rows * 128)
            all.push_back(std::move(f));
    }
    sqlite3_finalize(statement);
    for (Features& f : all) {
        // A picture without features (plain, or a single pixel) has nothing to leave out.
        if (f.rows == 0)
            continue;
        std::vector<float> shape(static_cast<std::size_t>(f.rows * f.cols));
        std::memcpy(shape.data(), f.keypoints.constData(), static_cast<std::size_t>(f.keypoints.size()));
        QByteArray keypoints, descriptors;
        qint64 kept = 0;
        for (qint64 i = 0; i < f.rows; ++i) {
            const float* k = shape.data() + i * f.cols;
            const double scale = f.cols == 6 ? std::sqrt(std::abs(double(k[2]) * k[5] - double(k[3]) * k[4])) : k[2];
            if (!(k[0] >= scale && k[1] >= scale && k[0] <= f.width - scale && k[1] <= f.height - scale))
                continue;
            keypoints.append(f.keypoints.constData() + i * f.cols * qint64(sizeof(float)), int(f.cols * sizeof(float)));
            descriptors.append(f.descriptors.constData() + i * 128, 128);
            ++kept;
        }
        if (kept == f.rows)
            continue;
        for (const char* table : {"keypoints", "descriptors"}) {
            const QByteArray& data = qstrcmp(table, "keypoints") == 0 ? keypoints : descriptors;
            statement = nullptr;
            ok = ok && sqlite3_prepare_v2(db, QByteArray("UPDATE ") + table + " SET rows = ?1, data = ?2 WHERE image_id = ?3", -1,
                                          &statement, nullptr)
                           == SQLITE_OK
                 && sqlite3_bind_int64(statement, 1, kept) == SQLITE_OK
                 && sqlite3_bind_blob(statement, 2, data.constData(), data.size(), SQLITE_TRANSIENT) == SQLITE_OK
                 && sqlite3_bind_int64(statement, 3, f.image) == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
            sqlite3_finalize(statement);
        }
    }
    return EndTransaction(db, ok, QStringLiteral("cannot leave out the features at the border in %1: %2"), database);
}

QVector<QPair<int, int>> MatchDescriptors(const QByteArray& a, const QByteArray& b, const DescriptorMatching& options)
{
    if (a.size() % 128 != 0 || b.size() % 128 != 0)
        return {};
    const bool wide = WideDots(options);
    return MatchRows(ToRows(a, wide), ToRows(b, wide), options);
}

bool WriteDescriptorMatches(const QString& database, const QStringList& names, const QList<QPair<int, int>>& pairs,
                            const QString& path, const DescriptorMatching& options, int threads)
{
    QHash<QString, QByteArray> stored;
    if (!ReadDescriptors(database, stored))
        return false;
    // A photo the program could not read has no descriptors: its pairs are left out (the
    // importer would stop at a name it does not know).
    const bool wide = WideDots(options);
    std::vector<Descriptors> rows;
    std::vector<bool> present;
    for (const QString& name : names) {
        present.push_back(stored.contains(name));
        if (!present.back())
            Log::Warning(QStringLiteral("no features of %1").arg(name));
        rows.push_back(ToRows(stored.take(name), wide));
    }
    stored.clear();
    QList<QPair<int, int>> kept;
    for (const auto& pair : pairs) {
        if (pair.first < 0 || pair.second < 0 || pair.first >= names.size() || pair.second >= names.size()) {
            Log::Error(QStringLiteral("no photo %1 or %2 of %3 to match").arg(pair.first).arg(pair.second).arg(names.size()));
            return false;
        }
        if (present[static_cast<std::size_t>(pair.first)] && present[static_cast<std::size_t>(pair.second)])
            kept << pair;
    }
    // Each pair's matches land in its own place, so the file does not follow the threads.
    std::vector<QVector<QPair<int, int>>> found(static_cast<std::size_t>(kept.size()));
    Progress matching(QStringLiteral("matching"), found.size());
    InParallel(found.size(), threads, [&](std::size_t k) {
        const auto& pair = kept.at(static_cast<int>(k));
        found[k] = MatchRows(rows[static_cast<std::size_t>(pair.first)], rows[static_cast<std::size_t>(pair.second)], options);
        matching.Advance();
    });

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Log::Error(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    QByteArray text;
    for (int k = 0; k < kept.size(); ++k) {
        text += (names.at(kept.at(k).first) + QLatin1Char(' ') + names.at(kept.at(k).second) + QLatin1Char('\n')).toUtf8();
        for (const auto& match : found[static_cast<std::size_t>(k)])
            text += QByteArray::number(match.first) + ' ' + QByteArray::number(match.second) + '\n';
        text += '\n';
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        Log::Error(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

bool Colmap::Run(const QString& command, const QStringList& arguments, const Settings& settings,
                 const QString& workingDirectory, const std::function<void(const QByteArray& line)>& onLine)
{
    const QString program = Program();
    if (program.isEmpty()) {
        Log::Error(QStringLiteral("colmap not found"));
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList all = QStringList() << command << arguments << settings.Options(command);
    // The files of its own log go to the private folder, which goes with the run, instead of
    // staying in the temporary folder after every run; its errors still reach its output.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GLOG_log_dir"), workingDirectory);
    process.setProcessEnvironment(environment);
    Log::Info(QStringLiteral("colmap %1").arg(all.join(QLatin1Char(' '))));
    process.start(program, all, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        Log::Error(QStringLiteral("colmap %1 could not start: %2").arg(command, process.errorString()));
        return false;
    }
    // Its output goes to the log file when there is one; the tail is kept for a failure.
    QFile log(Log::File());
    if (!log.fileName().isEmpty())
        log.open(QIODevice::Append);
    QByteArray tail;
    OutputLines lines;
    auto take = [&] {
        const QByteArray chunk = process.readAll();
        if (log.isOpen())
            log.write(chunk);
        tail += chunk;
        if (tail.size() > (1 << 16))
            tail = tail.right(1 << 15);
        if (onLine)
            lines.Take(chunk, onLine);
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        take();
    }
    process.waitForFinished(-1);
    take();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QStringList lines = QString::fromLocal8Bit(tail).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines = lines.mid(qMax(0, lines.size() - 20));
        for (const QString& line : qAsConst(lines))
            Log::Info(QStringLiteral("colmap| %1").arg(line.trimmed()));
        Log::Error(QStringLiteral("colmap %1 failed (exit code %2)")
                       .arg(command)
                       .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1));
        return false;
    }
    return true;
}

QList<int> Calibration::Unregistered(const SparseModel& model) const
{
    QList<int> missing;
    for (int i = 0; i < names.size(); ++i)
        if (!names.at(i).isEmpty() && !model.Find(names.at(i)))
            missing << i;
    return missing;
}

namespace {
// The matching options of the settings' matcher lines.
DescriptorMatching MatchingOptions(const Settings& settings)
{
    DescriptorMatching options;
    for (const QString& command : {QStringLiteral("exhaustive_matcher"), QStringLiteral("matches_importer")}) {
        const QStringList given = settings.Options(command);
        for (int i = 0; i + 1 < given.size(); i += 2) {
            bool ok = false;
            const double value = given.at(i + 1).toDouble(&ok);
            if (!ok)
                continue;
            if (given.at(i) == QLatin1String("--SiftMatching.max_ratio") && value > 0)
                options.maxRatio = value;
            else if (given.at(i) == QLatin1String("--SiftMatching.max_distance") && value > 0)
                options.maxDistance = value;
            else if (given.at(i) == QLatin1String("--SiftMatching.cross_check"))
                options.crossCheck = value != 0;
        }
    }
    return options;
}
} // namespace

void CountWorkOfLine(Progress& step, const QByteArray& line)
{
    static const QRegularExpression counted(QStringLiteral("^(?:Processed file|Undistorting image) \\[(\\d+)/\\d+\\]"));
    static const QRegularExpression placed(QStringLiteral("^Registering image #\\d+ \\((\\d+)\\)"));
    static const QRegularExpression pair(QStringLiteral("^\\S+ - \\S+$"));
    const QString text = QString::fromUtf8(line);
    QRegularExpressionMatch match = counted.match(text);
    if (!match.hasMatch())
        match = placed.match(text);
    if (match.hasMatch())
        step.Reach(match.captured(1).toULongLong());
    else if (text.startsWith(QLatin1String("Initializing with image pair")))
        step.Reach(2);
    else if (pair.match(text).hasMatch())
        step.Advance();
}

namespace {
// Pixels a lens distortion must move the pictures' corners by to be weighed against none.
constexpr double kLeastCornerShift = 2.0;
// Observations of points a photo keeps when the points only two photos see are left out: as many
// as the program's mapper needs to place a photo.
constexpr int kLeastObservationsPerPhoto = 30;
// The share of the photos' spread their centres must move by, adjusted on the points three
// photos see, for the model to be taken as bent by the others.
constexpr double kLeastBend = 0.003;
} // namespace

bool Colmap::Reconstruct(const QStringList& photos, const QString& work, const Settings& settings,
                         Calibration& calibration)
{
    calibration = Calibration();
    const QDir dir(work);
    const QDir images(dir.filePath(QStringLiteral("images")));
    if (!QDir().mkpath(images.path())) {
        Log::Error(QStringLiteral("cannot create %1").arg(images.path()));
        return false;
    }
    // Each photo appears under a numbered name in the folder of its size: photos of the same
    // name from several folders, and names of any form, reach the program alike, and the
    // program gives each folder a camera of its own.
    QMap<QString, int> groups;
    QStringList listed;
    for (int i = 0; i < photos.size(); ++i) {
        const QFileInfo photo(photos.at(i));
        // Photos larger than the pictures' decode limit are not handed on.
        const PhotoCheck check = CheckPhoto(photo.absoluteFilePath());
        const QString folder = QStringLiteral("%1x%2").arg(check.size.width()).arg(check.size.height());
        const QString name = QStringLiteral("%1/%2.%3").arg(folder).arg(i, 4, 10, QLatin1Char('0')).arg(photo.suffix().toLower());
        if (check.verdict != PhotoCheck::Readable || !images.mkpath(folder)
            || !QFile::link(photo.absoluteFilePath(), images.filePath(name))) {
            Log::Warning(QStringLiteral("photo cannot be read: %1 (%2)")
                             .arg(photos.at(i), check.verdict == PhotoCheck::Readable ? QStringLiteral("it cannot be linked")
                                                                                      : check.Problem()));
            calibration.names << QString();
            calibration.unreadable << i;
            continue;
        }
        groups[folder] += 1;
        calibration.names << name;
        listed << name;
    }
    calibration.groups = groups.size();
    if (listed.isEmpty()) {
        Log::Error(QStringLiteral("none of the %1 photo(s) can be read").arg(photos.size()));
        return false;
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        Log::Info(QStringLiteral("camera %1: %2 photo(s)").arg(it.key()).arg(it.value()));

    const QString database = dir.filePath(QStringLiteral("database.db"));
    const QString list = dir.filePath(QStringLiteral("images.list"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Log::Error(QStringLiteral("cannot write %1").arg(list));
            return false;
        }
        for (const QString& name : qAsConst(listed))
            file.write(name.toUtf8() + '\n');
    }
    const QString sparse = dir.filePath(QStringLiteral("sparse"));
    if (!QDir().mkpath(sparse))
        return false;
    QStringList extraction{"--database_path", database, "--image_path", images.path(), "--image_list_path", list,
                           "--ImageReader.single_camera_per_folder", "1", "--SiftExtraction.use_gpu", "0"};
    QStringList matching{"--database_path", database, "--SiftMatching.use_gpu", "0"};
    QStringList mapper{"--database_path", database, "--image_path", images.path()};
    const QString threads = QString::number(ThreadLimit());
    extraction << "--SiftExtraction.num_threads" << threads;
    // The verification too keeps to the processors the process may use.
    matching << "--SiftMatching.num_threads" << threads;
    // One thread for the mapper: bundle adjustment on several sums its parts in the order they
    // finish, and the image registration's threads (one try of each focal length) draw from
    // random states that follow which thread took which try; either gives another model from
    // run to run, also with the adjustment alone kept to one thread.
    mapper << "--Mapper.num_threads" << "1";
    // Fewer adjustments on that thread: of the whole model again only once its photos or points
    // have doubled (not grown by a tenth), and of each new photo's neighbourhood once. The mapper
    // still ends with one of the whole model, so the cameras stay as close; at 100 photos it
    // takes 40 % less time.
    mapper << "--Mapper.ba_global_images_ratio" << "2" << "--Mapper.ba_global_points_ratio" << "2"
            << "--Mapper.ba_local_max_refinements" << "1";
    // The program's own counts of its work show how far its steps have come.
    Progress extracting(QStringLiteral("feature extraction"), static_cast<std::size_t>(listed.size()));
    if (!Run(QStringLiteral("feature_extractor"), extraction, settings, work,
             [&](const QByteArray& line) { CountWorkOfLine(extracting, line); }))
        return false;
    extracting.Finish();
    // A photo whose header reads but whose picture the program cannot decode is not readable
    // either: the program leaves it out of its database.
    QSet<QString> extracted;
    if (ReadImageNames(database, extracted)) {
        QMap<QString, int> cameras;
        QStringList decoded;
        for (int i = 0; i < calibration.names.size(); ++i) {
            const QString name = calibration.names.at(i);
            if (name.isEmpty())
                continue;
            if (!extracted.contains(name)) {
                Log::Warning(QStringLiteral("photo cannot be read: %1 (its picture cannot be decoded)").arg(photos.at(i)));
                calibration.names[i].clear();
                calibration.unreadable << i;
                continue;
            }
            decoded << name;
            cameras[name.section(QLatin1Char('/'), 0, 0)] += 1;
        }
        std::sort(calibration.unreadable.begin(), calibration.unreadable.end());
        listed = decoded;
        calibration.groups = cameras.size();
        if (listed.isEmpty()) {
            Log::Error(QStringLiteral("none of the %1 photo(s) can be read").arg(photos.size()));
            return false;
        }
    }
    // Numbered in the list's order, the same photos calibrate the same way again; where that
    // cannot be done the calibration still goes on.
    NumberImagesInOrder(database, listed);
    DropFeaturesAtTheBorder(database);
    // Every pair of a small set; of a larger one, the pairs near each other in the list (photos
    // are taken in turn around the object) and some far apart, so that the work grows little
    // faster than the photos.
    const QList<QPair<int, int>> pairs = MatchingPairs(listed.size());
    if (pairs.size() < listed.size() * (listed.size() - 1) / 2)
        Log::Info(QStringLiteral("matching %1 of the %2 pairs of photos").arg(pairs.size()).arg(listed.size() * (listed.size() - 1) / 2));
    // The descriptors are matched here and the program verifies the pairs one after another:
    // its own matcher gives other matches on every run, and its threads verify the pairs in the
    // order they happen to take them, each with its own random draws.
    const QString matchList = dir.filePath(QStringLiteral("matches.txt"));
    if (!WriteDescriptorMatches(database, listed, pairs, matchList, MatchingOptions(settings), ThreadLimit()))
        return false;
    matching << "--match_list_path" << matchList << "--match_type" << "raw";
    Progress verifying(QStringLiteral("verification"), static_cast<std::size_t>(pairs.size()));
    if (!Run(QStringLiteral("matches_importer"), matching, settings, work,
             [&](const QByteArray& line) { CountWorkOfLine(verifying, line); }))
        return false;
    verifying.Finish();
    Progress mapping(QStringLiteral("mapping"), static_cast<std::size_t>(listed.size()));
    const bool mapped = Run(QStringLiteral("mapper"), QStringList(mapper) << "--output_path" << sparse, settings, work,
                            [&](const QByteArray& line) { CountWorkOfLine(mapping, line); });
    // The mapper fails when no two photos make a start: that is a calibration without models.
    if (!mapped && !QDir(sparse).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return false;
    mapping.Finish();

    // The text models of the binary ones in `folder`, each read beside its folder.
    auto textModels = [&](const QString& folder, const QString& textFolder, QList<SparseModel>& models, QStringList& folders) {
        for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString text = dir.filePath(textFolder + QLatin1Char('/') + name);
            if (!QDir().mkpath(text)
                || !Run(QStringLiteral("model_converter"),
                        {"--input_path", folder + QLatin1Char('/') + name, "--output_path", text, "--output_type", "TXT"},
                        settings, work))
                return false;
            SparseModel model;
            if (model.Read(text)) {
                models << model;
                folders << text;
            }
        }
        return true;
    };
    QList<QPair<int, int>> order;
    if (!textModels(sparse, QStringLiteral("text"), calibration.models, calibration.modelFolders))
        return false;
    for (int m = 0; m < calibration.models.size(); ++m)
        order << qMakePair(calibration.models.at(m).images.size(), m);
    std::stable_sort(order.begin(), order.end(),
                     [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first > b.first; });
    Calibration sorted = calibration;
    sorted.models.clear();
    sorted.modelFolders.clear();
    for (const auto& entry : order) {
        sorted.models << calibration.models.at(entry.second);
        sorted.modelFolders << calibration.modelFolders.at(entry.second);
    }
    calibration = sorted;

    // A radial distortion the photos cannot tell from depth bends the model (a level ground
    // comes out bowed): where the largest model's moves the pictures' corners by pixels, the
    // photos are mapped again without distortion, and the model is taken so where it fits them
    // as closely.
    double shift = 0;
    if (!calibration.models.isEmpty())
        for (const SparseCamera& camera : calibration.models.first().cameras)
            shift = std::max(shift, CornerShift(camera));
    if (shift > kLeastCornerShift) {
        const QString plain = dir.filePath(QStringLiteral("plain"));
        QList<SparseModel> models;
        QStringList folders;
        if (QDir().mkpath(plain)
            && Run(QStringLiteral("mapper"),
                   QStringList(mapper) << "--output_path" << plain << "--Mapper.ba_refine_extra_params" << "0", settings, work)
            && textModels(plain, QStringLiteral("text-plain"), models, folders) && !models.isEmpty()) {
            int largest = 0;
            for (int m = 1; m < models.size(); ++m)
                largest = models.at(m).images.size() > models.at(largest).images.size() ? m : largest;
            SparseModel model;
            double rmsWith = -1, rmsWithout = -1;
            if (DistortionIsUnsupported(calibration.modelFolders.first(), folders.at(largest), kLeastCornerShift, &rmsWith,
                                        &rmsWithout)
                && WriteCamerasWithoutDistortion(folders.at(largest)) && model.Read(folders.at(largest))) {
                Log::Info(QStringLiteral("the lens distortion found moves the corners by %1 pixel(s) and fits the photos "
                                         "no better than none (%2 against %3 pixels): the model is mapped without distortion")
                              .arg(shift, 0, 'f', 1)
                              .arg(rmsWith, 0, 'f', 3)
                              .arg(rmsWithout, 0, 'f', 3));
                calibration.models.first() = model;
                calibration.modelFolders.first() = folders.at(largest);
            } else {
                Log::Info(QStringLiteral("the lens distortion found moves the corners by %1 pixel(s) and fits the photos "
                                         "better than none (%2 against %3 pixels)")
                              .arg(shift, 0, 'f', 1)
                              .arg(rmsWith, 0, 'f', 3)
                              .arg(rmsWithout, 0, 'f', 3));
            }
        }
    }

    // A point that two photos alone see is a match no third photo checks. Where the scene nearly
    // repeats (a tiled floor), wrong ones among them pull the photos that hold them off by a
    // share of their distance, and the model bends with them: it is adjusted once more without
    // such points, where every photo keeps enough of the others.
    if (!calibration.models.isEmpty()) {
        const QString adjusted = dir.filePath(QStringLiteral("text-checked"));
        SparseModel model;
        int kept = 0, all = 0;
        if (AdjustOnPointsThreePhotosSee(calibration.modelFolders.first(), dir.filePath(QStringLiteral("checking")), settings,
                                         adjusted, kLeastObservationsPerPhoto, &kept, &all)
            && model.Read(adjusted) && model.images.size() == calibration.models.first().images.size()) {
            // Where the points three photos see place the photos where all points did, within a
            // three-hundredth of their spread, nothing bent the model: it stays as it was.
            const double moved = CentresMoved(calibration.models.first(), model);
            Log::Info(QStringLiteral("the model adjusted again on the %1 of its %2 point(s) that three photos or more see: "
                                     "the photos moved by %3 % of their spread")
                          .arg(kept)
                          .arg(all)
                          .arg(100 * moved, 0, 'f', 3));
            if (moved > kLeastBend) {
                calibration.models.first() = model;
                calibration.modelFolders.first() = adjusted;
            }
        }
    }
    return true;
}

namespace {
// Lines that are not comments.
bool ReadModelLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (!line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return true;
}
} // namespace

bool SparseModel::Read(const QString& folder)
{
    const QDir dir(folder);
    QStringList lines;
    if (!ReadModelLines(dir.filePath(QStringLiteral("cameras.txt")), lines))
        return false;
    for (const QString& line : qAsConst(lines)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 5)
            continue;
        SparseCamera camera;
        camera.model = w.at(1);
        camera.width = w.at(2).toInt();
        camera.height = w.at(3).toInt();
        for (int k = 4; k < w.size(); ++k)
            camera.params << w.at(k).toDouble();
        cameras.insert(w.at(0).toInt(), camera);
    }
    lines.clear();
    if (!ReadModelLines(dir.filePath(QStringLiteral("images.txt")), lines))
        return false;
    // Two lines per image: its pose and name, then its observations (which may be empty).
    for (int i = 0; i + 1 <= lines.size(); i += 2) {
        const QString& line = lines.at(i);
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 10)
            continue;
        SparseImage image;
        for (int k = 0; k < 4; ++k)
            image.q[k] = w.at(1 + k).toDouble();
        for (int k = 0; k < 3; ++k)
            image.t[k] = w.at(5 + k).toDouble();
        image.camera = w.at(8).toInt();
        // The name is the rest of the line after the ninth field.
        QString rest = line.trimmed();
        for (int k = 0; k < 9; ++k)
            rest = rest.section(QLatin1Char(' '), 1).trimmed();
        image.name = rest;
        images << image;
    }
    lines.clear();
    if (!ReadModelLines(dir.filePath(QStringLiteral("points3D.txt")), lines))
        return false;
    for (const QString& line : qAsConst(lines)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 7)
            continue;
        SparsePoint point;
        for (int k = 0; k < 3; ++k) {
            point.xyz[k] = w.at(1 + k).toDouble();
            point.rgb[k] = static_cast<unsigned char>(qBound(0, w.at(4 + k).toInt(), 255));
        }
        points << point;
    }
    return true;
}

const SparseImage* SparseModel::Find(const QString& name) const
{
    for (const SparseImage& image : images)
        if (image.name == name)
            return &image;
    return nullptr;
}

namespace {

// How much a radial camera's distortion stretches a point `r2` (squared, in focal lengths) off
// its centre, less one; 0 for a camera of another model or too few parameters.
double RadialStretch(const SparseCamera& camera, double r2)
{
    const QVector<double>& p = camera.params;
    const bool simple = camera.model == QLatin1String("SIMPLE_RADIAL"), radial = camera.model == QLatin1String("RADIAL");
    if ((!simple && !radial) || p.size() < (simple ? 4 : 5))
        return 0;
    return p[3] * r2 + (radial ? p[4] * r2 * r2 : 0);
}

} // namespace

double CornerShift(const SparseCamera& camera)
{
    const QVector<double>& p = camera.params;
    if (p.isEmpty() || !(p[0] > 0))
        return 0;
    const double r2 = (0.25 * camera.width * camera.width + 0.25 * camera.height * camera.height) / (p[0] * p[0]);
    return p[0] * std::sqrt(r2) * std::abs(RadialStretch(camera, r2));
}

bool PinholeIntrinsics(const SparseCamera& camera, int width, int height, std::array<double, 4>& intrinsics)
{
    const QVector<double>& p = camera.params;
    const bool pinhole = camera.model == QLatin1String("PINHOLE");
    if ((!pinhole && camera.model != QLatin1String("SIMPLE_PINHOLE")) || p.size() < (pinhole ? 4 : 3) || camera.width <= 0
        || camera.height <= 0 || width <= 0 || height <= 0 || width > camera.width || height > camera.height)
        return false;
    const double sx = double(width) / camera.width, sy = double(height) / camera.height;
    if (std::abs(sx * camera.height - height) > 1)
        return false;
    intrinsics = pinhole ? std::array<double, 4>{sx * p[0], sy * p[1], sx * p[2], sy * p[3]}
                         : std::array<double, 4>{sx * p[0], sy * p[0], sx * p[1], sy * p[2]};
    return true;
}

double ReprojectionRms(const QString& folder)
{
    SparseModel model;
    if (!model.Read(folder))
        return -1;
    const QDir dir(folder);
    QStringList lines;
    QHash<qint64, Eigen::Vector3d> points;
    if (!ReadModelLines(dir.filePath(QStringLiteral("points3D.txt")), lines))
        return -1;
    for (const QString& line : qAsConst(lines)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() >= 4)
            points.insert(w.at(0).toLongLong(), Eigen::Vector3d(w.at(1).toDouble(), w.at(2).toDouble(), w.at(3).toDouble()));
    }
    lines.clear();
    if (!ReadModelLines(dir.filePath(QStringLiteral("images.txt")), lines))
        return -1;
    double squared = 0;
    long count = 0;
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        const QStringList pose = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (pose.size() < 10)
            continue;
        const Eigen::Quaterniond q(pose.at(1).toDouble(), pose.at(2).toDouble(), pose.at(3).toDouble(), pose.at(4).toDouble());
        const Eigen::Matrix3d R = q.normalized().toRotationMatrix();
        const Eigen::Vector3d t(pose.at(5).toDouble(), pose.at(6).toDouble(), pose.at(7).toDouble());
        const SparseCamera camera = model.cameras.value(pose.at(8).toInt());
        const QVector<double>& p = camera.params;
        const bool pinhole = camera.model == QLatin1String("PINHOLE");
        const bool radial = camera.model == QLatin1String("SIMPLE_RADIAL") || camera.model == QLatin1String("RADIAL");
        if ((!pinhole && !radial && camera.model != QLatin1String("SIMPLE_PINHOLE"))
            || p.size() < (pinhole ? 4 : camera.model == QLatin1String("RADIAL") ? 5 : radial ? 4 : 3))
            continue;
        const QStringList seen = lines.at(i + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int k = 0; k + 2 < seen.size(); k += 3) {
            const auto point = points.constFind(seen.at(k + 2).toLongLong());
            if (point == points.constEnd())
                continue;
            const Eigen::Vector3d c = R * point.value() + t;
            if (!(c.z() > 0))
                continue;
            double u = c.x() / c.z(), v = c.y() / c.z();
            if (radial) {
                const double r2 = u * u + v * v;
                const double d = 1 + RadialStretch(camera, r2);
                u *= d;
                v *= d;
            }
            const double x = pinhole ? p[0] * u + p[2] : p[0] * u + p[1], y = pinhole ? p[1] * v + p[3] : p[0] * v + p[2];
            squared += std::pow(x - seen.at(k).toDouble(), 2) + std::pow(y - seen.at(k + 1).toDouble(), 2);
            ++count;
        }
    }
    return count > 0 ? std::sqrt(squared / count) : -1;
}

bool DistortionIsUnsupported(const QString& with, const QString& without, double leastShift, double* rmsWith,
                              double* rmsWithout)
{
    const double distortedRms = ReprojectionRms(with), plainRms = ReprojectionRms(without);
    if (rmsWith)
        *rmsWith = distortedRms;
    if (rmsWithout)
        *rmsWithout = plainRms;
    SparseModel distorted, plain;
    if (!distorted.Read(with) || !plain.Read(without) || plain.images.size() < distorted.images.size())
        return false;
    double shift = 0;
    for (const SparseCamera& camera : distorted.cameras)
        shift = std::max(shift, CornerShift(camera));
    return shift > leastShift && distortedRms >= 0 && plainRms >= 0 && plainRms <= 1.05 * distortedRms;
}

bool WriteCamerasWithoutDistortion(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("cameras.txt"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::Error(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    QByteArray written;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> w = raw.trimmed().split(' ');
        const bool plain = w.size() > 1 && (w.at(1) == "PINHOLE" || w.at(1) == "SIMPLE_PINHOLE");
        if (raw.startsWith('#') || raw.trimmed().isEmpty() || plain) {
            written += raw + '\n';
            continue;
        }
        if (w.size() < 7 || (w.at(1) != "SIMPLE_RADIAL" && w.at(1) != "RADIAL")) {
            Log::Error(QStringLiteral("no camera without distortion for %1 in %2").arg(QString::fromUtf8(raw), path));
            return false;
        }
        written += w.at(0) + " SIMPLE_PINHOLE " + w.at(2) + ' ' + w.at(3) + ' ' + w.at(4) + ' ' + w.at(5) + ' ' + w.at(6) + '\n';
    }
    file.close();
    if (written.endsWith("\n\n"))
        written.chop(1);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(written) != written.size()) {
        Log::Error(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

double CentresMoved(const SparseModel& before, const SparseModel& after)
{
    auto centre = [](const SparseImage& image) {
        const Eigen::Quaterniond q(image.q[0], image.q[1], image.q[2], image.q[3]);
        return Eigen::Vector3d(-(q.normalized().toRotationMatrix().transpose() * Eigen::Vector3d(image.t[0], image.t[1], image.t[2])));
    };
    std::vector<Eigen::Vector3d> from, to;
    for (const SparseImage& image : after.images)
        if (const SparseImage* was = before.Find(image.name)) {
            from.push_back(centre(*was));
            to.push_back(centre(image));
        }
    if (from.size() < 3)
        return INFINITY;
    Eigen::Matrix3Xd a(3, from.size()), b(3, to.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        a.col(static_cast<Eigen::Index>(i)) = from[i];
        b.col(static_cast<Eigen::Index>(i)) = to[i];
    }
    if (!a.allFinite() || !b.allFinite())
        return INFINITY;
    const Eigen::Matrix4d similarity = Eigen::umeyama(a, b, true);
    const Eigen::Vector3d mean = b.rowwise().mean();
    double moved = 0, spread = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        moved += ((similarity * from[i].homogeneous()).head<3>() - to[i]).squaredNorm();
        spread += (to[i] - mean).squaredNorm();
    }
    return spread > 0 ? std::sqrt(moved / spread) : INFINITY;
}

bool WriteModelOfPointsThreePhotosSee(const QString& from, const QString& to, int leastPerPhoto, int* kept, int* all)
{
    const QDir source(from), target(to);
    auto read = [&](const QString& name, QStringList& lines) {
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        return true;
    };
    QStringList cameras, images, points;
    if (!read(QStringLiteral("cameras.txt"), cameras) || !read(QStringLiteral("images.txt"), images)
        || !read(QStringLiteral("points3D.txt"), points))
        return false;
    // A point's line: its id, place, colour and error, then its track of (image, observation) pairs.
    QSet<qint64> seenByThree;
    QStringList keptPoints;
    int pointCount = 0;
    for (const QString& line : qAsConst(points)) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1Char('#')) || w.size() < 8) {
            if (line.startsWith(QLatin1Char('#')))
                keptPoints << line;
            continue;
        }
        ++pointCount;
        QSet<QString> photos;
        for (int k = 8; k + 1 < w.size(); k += 2)
            photos.insert(w.at(k));
        if (photos.size() >= 3) {
            seenByThree.insert(w.at(0).toLongLong());
            keptPoints << line;
        }
    }
    // Two lines per image: its pose and name, then its observations (x, y, point id).
    int data = 0;
    bool posed = false;
    for (QString& line : images) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (data++ % 2 == 0) {
            posed = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 10;
            continue;
        }
        if (!posed)
            continue;
        QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int observations = 0;
        for (int k = 2; k < w.size(); k += 3) {
            if (w.at(k) == QLatin1String("-1"))
                continue;
            if (seenByThree.contains(w.at(k).toLongLong()))
                ++observations;
            else
                w[k] = QStringLiteral("-1");
        }
        if (observations < leastPerPhoto)
            return false;
        line = w.join(QLatin1Char(' '));
    }
    if (kept)
        *kept = seenByThree.size();
    if (all)
        *all = pointCount;
    auto write = [&](const QString& name, const QStringList& lines) {
        QFile file(target.filePath(name));
        const QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
    };
    if (!QDir().mkpath(to) || !write(QStringLiteral("cameras.txt"), cameras) || !write(QStringLiteral("images.txt"), images)
        || !write(QStringLiteral("points3D.txt"), keptPoints)) {
        Log::Error(QStringLiteral("cannot write the model into %1").arg(to));
        return false;
    }
    return true;
}

bool Colmap::AdjustOnPointsThreePhotosSee(const QString& folder, const QString& work, const Settings& settings,
                                          const QString& adjusted, int leastPerPhoto, int* kept, int* all)
{
    const QDir dir(work);
    const QString checked = dir.filePath(QStringLiteral("checked")), binary = dir.filePath(QStringLiteral("adjusted"));
    return WriteModelOfPointsThreePhotosSee(folder, checked, leastPerPhoto, kept, all) && QDir().mkpath(binary)
           && QDir().mkpath(adjusted)
           && Run(QStringLiteral("bundle_adjuster"), {"--input_path", checked, "--output_path", binary}, settings, work)
           && Run(QStringLiteral("model_converter"), {"--input_path", binary, "--output_path", adjusted, "--output_type", "TXT"},
                  settings, work);
}

void AddShot(CtkmlProject* project, const QString& imagePath, const SparseModel* model, const QString& modelName)
{
    CtkmlShot* shot = project->CreateShot();
    shot->SetName(QFileInfo(imagePath).fileName().toStdWString());
    shot->CreateImagePlane()->SetImagePath(imagePath.toStdWString());
    CtkmlCameraFrame* frame = shot->CreateCameraFrame();
    const SparseImage* image = model ? model->Find(modelName) : nullptr;
    frame->SetCalibrationFlag(image != nullptr);
    if (!image)
        return;
    // World-to-camera rotation from the quaternion; the shot holds the camera's centre and its
    // camera-to-world rotation as x-y-z angles in degrees.
    const double w = image->q[0], x = image->q[1], y = image->q[2], z = image->q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double C[3];
    for (int r = 0; r < 3; ++r)
        C[r] = -(R[0][r] * image->t[0] + R[1][r] * image->t[1] + R[2][r] * image->t[2]);
    // M = R transposed.
    auto M = [&](int r, int c) { return R[c][r]; };
    const double toDegrees = 180.0 / M_PI;
    CtkmlTranslation* translation = frame->CreateTranslation();
    translation->SetX(C[0]);
    translation->SetY(C[1]);
    translation->SetZ(C[2]);
    CtkmlRotation* rotation = frame->CreateRotation();
    rotation->SetX(std::atan2(M(2, 1), M(2, 2)) * toDegrees);
    rotation->SetY(std::asin(std::max(-1.0, std::min(1.0, -M(2, 0)))) * toDegrees);
    rotation->SetZ(std::atan2(M(1, 0), M(0, 0)) * toDegrees);
    const SparseCamera camera = model->cameras.value(image->camera);
    if (camera.Focal() > 0 && camera.width > 0) {
        frame->SetViewField(2 * std::atan(camera.width / (2 * camera.Focal())) * toDegrees);
        frame->SetPixelRatio(1.0);
        shot->SetWidth(static_cast<std::uint32_t>(camera.width));
        shot->SetHeight(static_cast<std::uint32_t>(camera.height));
    }
}

namespace {

using Matrix3 = Eigen::Matrix3d;
using Vector3 = Eigen::Vector3d;

Matrix3 RotationOf(const double (&q)[4])
{
    return Eigen::Quaterniond(q[0], q[1], q[2], q[3]).normalized().toRotationMatrix();
}

Matrix3 MatrixOf(const Rotation& rotation)
{
    Matrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = rotation[static_cast<std::size_t>(r * 3 + c)];
    return m;
}

// The direction most square to the given ones: the least eigenvector of the sum of their outer
// products; `spread` gets how much less they lie along it than along the next (0: sharply).
Vector3 MostSquareTo(const std::vector<Vector3>& directions, double& spread)
{
    Matrix3 sum = Matrix3::Zero();
    for (const Vector3& d : directions)
        sum += d * d.transpose();
    const Eigen::SelfAdjointEigenSolver<Matrix3> solver(sum);
    const Eigen::Vector3d values = solver.eigenvalues();
    spread = values[1] > 1e-9 * values[2] ? values[0] / values[1] : 1;
    return solver.eigenvectors().col(0);
}

// The plane through the points with the most of them within `near`, its normal within the
// angle of `up` (cos given): its unit normal and how many lie on it, found by trying planes
// through triples of points drawn in a fixed order, the normal then fitted to those on it.
Vector3 GroundOf(const std::vector<Vector3>& points, const Vector3& up, double cosine, double near, std::size_t& support,
                 Vector3& onIt)
{
    support = 0;
    Vector3 best = up;
    if (points.size() < 3)
        return best;
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    for (int trial = 0; trial < 600; ++trial) {
        const Vector3 &a = points[pick(random)], &b = points[pick(random)], &c = points[pick(random)];
        Vector3 n = (b - a).cross(c - a);
        if (!(n.norm() > 0))
            continue;
        n.normalize();
        if (std::abs(n.dot(up)) < cosine)
            continue;
        std::size_t count = 0;
        for (const Vector3& p : points)
            count += std::abs(n.dot(p - a)) <= near;
        if (count > support) {
            support = count;
            best = n;
            onIt = a;
        }
    }
    if (support < 3)
        return best;
    // Fitted to the points on it.
    Vector3 mean = Vector3::Zero();
    std::vector<Vector3> on;
    for (const Vector3& p : points)
        if (std::abs(best.dot(p - onIt)) <= near)
            on.push_back(p);
    for (const Vector3& p : on)
        mean += p / static_cast<double>(on.size());
    Matrix3 scatter = Matrix3::Zero();
    for (const Vector3& p : on)
        scatter += (p - mean) * (p - mean).transpose();
    const Vector3 fitted = Eigen::SelfAdjointEigenSolver<Matrix3>(scatter).eigenvectors().col(0);
    onIt = mean;
    return fitted.dot(best) < 0 ? Vector3(-fitted) : fitted;
}

} // namespace

Rotation UprightRotation(const SparseModel& model)
{
    Rotation identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::vector<Vector3> centres, rights, downs;
    for (const SparseImage& image : model.images) {
        const Matrix3 R = RotationOf(image.q);
        centres.push_back(-R.transpose() * Vector3(image.t[0], image.t[1], image.t[2]));
        rights.push_back(R.row(0).transpose());
        downs.push_back(R.row(1).transpose());
    }
    if (centres.size() < 2)
        return identity;
    // Level: square to each picture's rows, or to its columns where it was taken on its side,
    // as the pictures' up mostly points to begin with.
    Vector3 up = Vector3::Zero();
    for (const Vector3& d : downs)
        up -= d;
    if (!(up.norm() > 0))
        return identity;
    up.normalize();
    double spread = 1;
    std::vector<bool> onItsSide(downs.size(), false);
    for (int round = 0; round < 3; ++round) {
        std::vector<Vector3> level;
        for (std::size_t i = 0; i < rights.size(); ++i) {
            onItsSide[i] = std::abs(downs[i].dot(up)) < std::abs(rights[i].dot(up));
            level.push_back(onItsSide[i] ? downs[i] : rights[i]);
        }
        up = MostSquareTo(level, spread);
        double pointing = 0;
        for (std::size_t i = 0; i < downs.size(); ++i)
            if (!onItsSide[i])
                pointing -= downs[i].dot(up);
        if (pointing < 0)
            up = -up;
    }
    // Cameras all turned alike hold no level direction.
    if (!(spread < 0.5))
        return identity;
    std::vector<Vector3> points;
    for (const SparsePoint& p : model.points)
        points.emplace_back(p.xyz[0], p.xyz[1], p.xyz[2]);
    std::vector<double> distances;
    for (const Vector3& c : centres)
        for (std::size_t k = 0; k < points.size(); k += std::max<std::size_t>(1, points.size() / 200))
            distances.push_back((points[k] - c).norm());
    if (!distances.empty()) {
        std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2), distances.end());
        const double near = 0.005 * distances[distances.size() / 2];
        std::size_t support = 0;
        Vector3 onIt = Vector3::Zero();
        Vector3 ground = GroundOf(points, up, std::cos(30 * M_PI / 180), near, support, onIt);
        std::size_t above = 0;
        for (const Vector3& c : centres)
            above += ground.dot(c - onIt) > 0;
        if (2 * above < centres.size())
            ground = -ground, above = centres.size() - above;
        if (support >= 50 && 5 * support >= points.size() && 5 * above >= 4 * centres.size())
            up = ground;
    }
    // The least turn that takes up onto +z.
    const Eigen::Quaterniond turn = Eigen::Quaterniond::FromTwoVectors(up, Vector3::UnitZ());
    const Matrix3 m = turn.toRotationMatrix();
    Rotation rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[static_cast<std::size_t>(r * 3 + c)] = m(r, c);
    return rotation;
}

void TurnModel(SparseModel& model, const Rotation& rotation)
{
    const Matrix3 A = MatrixOf(rotation);
    for (SparseImage& image : model.images) {
        // x_camera = R x + t = (R A^T) (A x) + t.
        const Eigen::Quaterniond q(RotationOf(image.q) * A.transpose());
        image.q[0] = q.w();
        image.q[1] = q.x();
        image.q[2] = q.y();
        image.q[3] = q.z();
    }
    for (SparsePoint& p : model.points) {
        const Vector3 x = A * Vector3(p.xyz[0], p.xyz[1], p.xyz[2]);
        for (int k = 0; k < 3; ++k)
            p.xyz[k] = x[k];
    }
}

bool TurnModelFiles(const QString& folder, const Rotation& rotation)
{
    const Matrix3 A = MatrixOf(rotation);
    auto rewrite = [&](const QString& name, const std::function<QString(const QString&, int)>& turned) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            Log::Error(QStringLiteral("cannot read %1").arg(file.fileName()));
            return false;
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        file.close();
        int data = 0;
        for (QString& line : lines)
            if (!line.startsWith(QLatin1Char('#')))
                line = turned(line, data++);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0
            || !file.flush()) {
            Log::Error(QStringLiteral("cannot write %1").arg(file.fileName()));
            return false;
        }
        return true;
    };
    auto number = [](double v) { return QString::number(v, 'g', 17); };
    // Two lines per image: its pose and name, then its observations.
    const bool images = rewrite(QStringLiteral("images.txt"), [&](const QString& line, int data) {
        QStringList w = line.split(QLatin1Char(' '));
        if (data % 2 != 0 || w.size() < 10)
            return line;
        const double q[4] = {w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble()};
        const Eigen::Quaterniond turned(RotationOf(q) * A.transpose());
        w[1] = number(turned.w());
        w[2] = number(turned.x());
        w[3] = number(turned.y());
        w[4] = number(turned.z());
        return w.join(QLatin1Char(' '));
    });
    return images && rewrite(QStringLiteral("points3D.txt"), [&](const QString& line, int) {
        QStringList w = line.split(QLatin1Char(' '));
        if (w.size() < 8)
            return line;
        const Vector3 x = A * Vector3(w[1].toDouble(), w[2].toDouble(), w[3].toDouble());
        for (int k = 0; k < 3; ++k)
            w[1 + k] = number(x[k]);
        return w.join(QLatin1Char(' '));
    });
}

bool WriteRotation(const QString& path, const Rotation& rotation)
{
    QStringList numbers;
    for (double v : rotation)
        numbers << QString::number(v, 'g', 17);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write((numbers.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8()) > 0
           && file.flush();
}

bool ReadRotation(const QString& path, Rotation& rotation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::Error(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const QStringList words = QString::fromUtf8(file.read(4096)).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool read = words.size() == 9;
    for (std::size_t i = 0; read && i < 9; ++i)
        rotation[i] = words.at(static_cast<int>(i)).toDouble(&read);
    const Matrix3 m = read ? MatrixOf(rotation) : Matrix3::Zero();
    if (!read || !std::isfinite(m.sum()) || !((m * m.transpose() - Matrix3::Identity()).cwiseAbs().maxCoeff() < 1e-9)
        || !(m.determinant() > 0)) {
        Log::Error(QStringLiteral("no rotation in %1").arg(path));
        return false;
    }
    return true;
}

void AddPoints(CtkmlProject* project, const SparseModel& model)
{
    std::uint32_t id = 1;
    for (const SparsePoint& point : model.points) {
        CtkmlLocator* locator = project->CreateLocator();
        locator->SetId(id++);
        CtkmlPosition* position = locator->CreatePosition();
        position->SetX(point.xyz[0]);
        position->SetY(point.xyz[1]);
        position->SetZ(point.xyz[2]);
        CtkmlColor* color = locator->CreateColor();
        color->SetRed(point.rgb[0]);
        color->SetGreen(point.rgb[1]);
        color->SetBlue(point.rgb[2]);
    }
}

bool WriteDocument(const QString& path, const CtkmlDocument& document)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    {
        CxmlFormatter formatter(out, true);
        formatter.WriteDocument(document);
    }
    out.flush();
    return static_cast<bool>(out);
}

bool ReadLines(const QString& path, QStringList& lines)
{
    // A pipe there would hold the program until someone writes to it.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        Log::Warning(QStringLiteral("%1: not a regular file").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (!line.isEmpty())
            lines << line;
    }
    return true;
}

QString WorkFolderBeside(const QString& output)
{
    return QDir(QFileInfo(output).absolutePath()).filePath(QStringLiteral("%1-XXXXXX").arg(QCoreApplication::applicationName()));
}

} // namespace LocalEngines
