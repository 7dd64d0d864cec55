#include "link/RadioState.h"

#include "app/core/App.h"
#include "app/core/Globals.h"
#include "link/DataIO.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"
#include "app/core/ModuleReset.h"

namespace RadioState {
namespace {
const ModuleReset::Registration g_reset(QStringLiteral("RadioState"), [] {
    strResult.clear();
    dwRevisionResult = 0;
    strRevisionResult.clear();
    m_strOptionModules.clear();
});

bool statusIs(const char* word)
{
    return Globals::m_FirmwareStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

const int kRates[] = {38400, 19200, 9600, 4800};

QString speedCommand(int rate)
{
    switch (rate) {
    case 38400: return QStringLiteral("BR3;");
    case 19200: return QStringLiteral("BR2;");
    case 9600: return QStringLiteral("BR1;");
    case 4800: return QStringLiteral("BR0;");
    default: return QString();
    }
}
} // namespace

bool Refresh(int count)
{
    RadioBusy::Guard guard(QStringLiteral("Refresh"));
    if (!guard)
        return false;
    if (!SenseStatus(count < 1 ? 1 : count))
        return false;
    if (statusIs("BootLoader"))
        return true;
    if (statusIs("Main"))
        return ReadFirmWareRevisions();
    return false;
}

bool SenseStatus(int passes)
{
    RadioBusy::Guard guard(QStringLiteral("Sense"));
    if (!guard)
        return false;
    setStatus(QStringLiteral("Unknown"));
    DataIO& io = DataIO::instance();

    double speed = Globals::m_Networked ? 38400 : SenseBaudRate(passes);
    if (speed == 0)
        return false;
    if (speed != 38400) {
        setStatus(QStringLiteral("Main"));
        return true;
    }

    io.Write(QByteArray("I;"));
    const qint64 start = App::Ticks();
    QByteArray reply;
    do {
        App::DoEvents(5);
        reply += io.ReadAll();
    } while (reply.isEmpty() && App::Ticks() - start <= 20);

    if (reply.contains("ZN7")) {
        setStatus(QStringLiteral("BootLoader"));
    } else {
        setStatus(QStringLiteral("Main"));
        io.Write(QByteArray(";"));
        io.Flush();
    }
    return true;
}

double SenseBaudRate(int passes)
{
    Globals::m_dwBaudRate = 0;
    if (passes < 1)
        passes = 1;
    for (int pass = 0; pass < passes; ++pass) {
        bool found = false;
        for (int rate : kRates) {
            if (TestBaudRate(rate, found))
                return Globals::m_dwBaudRate;
        }
        App::SleepCurrentThread(30);
    }
    return Globals::m_dwBaudRate;
}

bool TestBaudRate(int rate, bool& found)
{
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Baud = DataIO::codeFor(rate);
    io.Reset();
    io.Write(QByteArray(";;"));
    const qint64 start = App::Ticks();
    QByteArray got;
    do {
        io.Sleep(5);
        got += io.ReadAll();
    } while (got.isEmpty() && App::Ticks() - start <= 30);
    io.Flush();
    if (got.contains(';')) {
        Globals::m_dwBaudRate = rate;
        found = true;
        return true;
    }
    return false;
}

bool setStatus(const QString& status)
{
    Globals::m_FirmwareStatus = status;
    if (statusIs("Main") || statusIs("BootLoader"))
        return true;
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuRevision = 0;
    Globals::m_dwDspRevision = 0;
    Globals::m_strMcuRevision = QStringLiteral("--");
    Globals::m_strDspRevision = QStringLiteral("--");
    return false;
}

bool ReadFirmWareRevisions()
{
    if (SendReadRevisionCommand(QStringLiteral("RVM;"))) {
        Globals::m_dwMcuRevision = dwRevisionResult;
        Globals::m_strMcuRevision =
            strRevisionResult == QLatin1String("99.99") ? QStringLiteral("N/A") : strRevisionResult;
    }
    if (SendReadRevisionCommand(QStringLiteral("RVD;"))) {
        Globals::m_dwDspRevision = dwRevisionResult;
        Globals::m_strDspRevision =
            strRevisionResult == QLatin1String("99.99") ? QStringLiteral("N/A") : strRevisionResult;
    }
    m_strOptionModules = SaveRestoreZN7Config::SendCommandGetResponse(QStringLiteral("OM;"));
    return SaveRestoreZN7Config::GetSerialNumber();
}

bool SendReadCommand(int minLength, const QString& command)
{
    DataIO& io = DataIO::instance();
    if (!statusIs("Main")) {
        io.Flush();
        return false;
    }
    io.Write(command);
    strResult.clear();
    const qint64 start = App::Ticks();
    do {
        io.Sleep(5);
        strResult += QString::fromUtf8(io.ReadAll());
    } while (strResult.size() < minLength && App::Ticks() - start <= 120);

    if (strResult.startsWith(';'))
        strResult.remove(0, 1);
    const int semi = command.indexOf(';');
    const int echoLength = semi < 0 ? command.size() : semi;
    const int end = strResult.indexOf(';');
    strResult = (end < 0 ? strResult : strResult.left(end)).trimmed();
    strResult = strResult.size() > echoLength ? strResult.mid(echoLength) : QString();
    io.Flush();
    return true;
}

int ParseRevisionText(const QString& s)
{
    if (s.size() != 5 || s.at(2) != '.')
        return -1;
    // Digits only: toInt() would also take a sign or a blank ("3 .45").
    for (int i : {0, 1, 3, 4}) {
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
            return -1;
    }
    return s.left(2).toInt() * 100 + s.right(2).toInt();
}

QString RevisionText(double value)
{
    const int v = int(value);
    return QStringLiteral("%1.%2")
        .arg(v / 100, 2, 10, QLatin1Char('0'))
        .arg(v % 100, 2, 10, QLatin1Char('0'));
}

bool SendReadRevisionCommand(const QString& command)
{
    const bool ok = SendReadCommand(9, command);
    const int rev = ok ? ParseRevisionText(strResult) : -1;
    if (rev >= 0) {
        dwRevisionResult = rev;
        strRevisionResult = RevisionText(rev);
    } else {
        dwRevisionResult = 9999;
        strRevisionResult = QStringLiteral("99.99");
    }
    return ok;
}

bool SetBaudRate(int rate)
{
    if (rate == Globals::m_dwBaudRate)
        return false;
    const QString cmd = speedCommand(rate);
    if (cmd.isEmpty())
        return false;
    if (!statusIs("Main"))
        return false;
    RadioBusy::Guard guard(QStringLiteral("SetBaudRate"));
    if (!guard)
        return false;
    Globals::SetStatusText(QStringLiteral("Setting Baud Rate to ") + QString::number(rate), true);
    DataIO& io = DataIO::instance();
    io.Write(cmd);
    io.Sleep(0);
    io.XmitWait();
    App::SleepCurrentThread(50);
    io.Flush();
    io.Baud = DataIO::codeFor(rate);
    io.Reset();
    Globals::m_dwBaudRate = rate;
    return true;
}

} // namespace RadioState
