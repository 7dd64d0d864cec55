// What the halves of the FTP transfer benchmark share: a pyftpdlib server
// on loopback serving a temporary folder with a writing user, a generated
// file of the asked size, one timed transfer by our client and one by curl,
// and the report. A half registers itself with a static Registration.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class FTPSessionClass;

namespace FtpBench {

struct Context {
    QString work;     // temporary folder for local files
    QString root;     // the folder the server serves
    quint16 port = 0;
    QString user, password;
    qint64 bytes = 0; // size of the generated file
    int runs = 5;
};

using Half = std::function<bool(const Context&)>;
struct Registration {
    Registration(const char* name, Half half);
};
struct Named {
    const char* name;
    Half half;
};
std::vector<Named>& halves();

// Writes size bytes of varied content to path, streamed.
bool makeFile(const QString& path, qint64 size);
// Byte-for-byte comparison, streamed.
bool sameFile(const QString& a, const QString& b);
// Runs curl with a configuration file holding the log-in (so the password
// stays off the command line); seconds taken, or -1 when it failed.
double curl(const Context& c, const QStringList& args);
// Runs one operation of a whole FTP session with our client, set up by
// prepare(session); seconds taken, or -1 when it failed.
double client(const Context& c, const std::function<void(FTPSessionClass&)>& prepare,
              const std::function<void(FTPSessionClass&)>& start);
double median(std::vector<double> v);
// Runs ours and theirs alternately c.runs times, each copy compared with
// original, prints every run and then the report line; false when a
// transfer failed or a copy differs.
bool alternate(const Context& c, const char* what, const QString& original,
               const QString& oursCopy, const QString& theirsCopy,
               const std::function<double()>& ours, const std::function<double()>& theirs);
// One line of the report: both medians and their ratio.
void report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
            qint64 bytes);

} // namespace FtpBench
