// Start-up benchmark: how long the program takes from launch until its main
// window is shown (the start-up probe prints "shown:" at that moment, then
// quits through File > Quit), against a bare Qt program showing an empty
// window. Both run offscreen in a fresh temporary home, several times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

static double timeToShown(const QString& program, const QByteArray& marker)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    while (!out.contains(marker) && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(30000);
    return out.contains(marker) ? ms : -1;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 7;
    std::vector<double> program, bound;
    for (int i = 0; i < runs; ++i) {
        bound.push_back(timeToShown(EMPTY_WINDOW, "shown"));
        program.push_back(timeToShown(ZN7_BUILD_DIR "/zn7startup_probe", "shown:"));
    }
    if (*std::min_element(program.begin(), program.end()) < 0
        || *std::min_element(bound.begin(), bound.end()) < 0) {
        std::printf("start-up: a run did not show its window\n");
        return 1;
    }
    const double p = median(program), b = median(bound);
    std::printf("start-up to shown window (median of %d, offscreen, first run, no radio)\n", runs);
    std::printf("program %.0f ms  empty Qt window %.0f ms  ratio %.2f\n", p, b, p / b);
    return 0;
}
