// What every test program shares: a private HOME and preferences folder, the
// offscreen platform, and the paths of the build and source trees.
#pragma once
#include <QString>
#include <functional>

namespace TestEnv {
// The temporary folder that stands in for the user's home during this run.
QString home();
QString configHome();
QString buildDir();
QString sourceDir();
// Runs the event loop until pred() holds or ms pass; returns pred().
bool waitUntil(const std::function<bool()>& pred, int ms);
}

#include <QByteArray>
#include <ostream>
// Readable failure messages for Qt strings in EXPECT_EQ.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << "\" (hex " << b.toHex().toStdString() << ')';
}
